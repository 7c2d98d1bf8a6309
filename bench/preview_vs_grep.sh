#!/usr/bin/env bash
# The whole `quillory preview` command with 1 and with 2,000 files to rename, side by side
# with grep -r -F -i -l -f over the same text with the same search strings, in one run.
#
#   bench/preview_vs_grep.sh QUILLORY [BASELINE] [RENAMES] [RUNS]
#
# QUILLORY is the binary to measure (a Release build: build-rel/quillory); BASELINE, when given
# and not "-", is another build (say main's, built into /tmp/scan-base) measured in the same
# rounds. The text is the tree of references_bench (220 MB of notes, kept under /tmp as
# /tmp/quillory-bench-tree; TREE= chooses another). Each run makes a folder of RENAMES files
# (default 2000) with names a user chose ("Trip report 17.jpg", "Café menü 18.pdf"), copies of
# real photos and PDF documents from Debian packages (their dates are read from the files),
# and a folder with one such file. Two data directories tidy the text tree and one of the two
# folders each, with default settings but for a minimum age of 0 and a look-back time that
# leaves the text tree's own files out.
# grep gets the three search strings of each of the RENAMES names (lower-cased, with %20 and
# with "+" for spaces). Each round runs every command once, interleaved; prints the median
# wall time, processor time (user + system) and peak resident memory of each, the rows each
# preview printed, and the ratios.
# Needs GNU time (/usr/bin/time; Debian package "time") and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

QUILLORY=$(realpath "${1:?usage: bench/preview_vs_grep.sh QUILLORY [BASELINE] [RENAMES] [RUNS]}")
BASELINE=${2:--}
[ "$BASELINE" = - ] || BASELINE=$(realpath "$BASELINE")
RENAMES=${3:-2000}
RUNS=${4:-5}
TREE=${TREE:-/tmp/quillory-bench-tree}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 1; }

if [ ! -d "$TREE" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
  cmake --build build-bench --target references_bench >/dev/null
  build-bench/bench/references_bench generate "$TREE" 220 >&2
fi

WORK=$(mktemp -d /tmp/quillory-bench-preview-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export LC_ALL=C.UTF-8

# Real files to copy: small photos and PDF documents of installed packages.
mapfile -t SOURCES < <(find /usr/share/doc /usr/share/matplotlib /usr/share/pixmaps /usr/share/backgrounds \
  -type f \( -iname '*.jpg' -o -iname '*.png' -o -iname '*.pdf' \) -size -400k 2>/dev/null | sort | head -n 60)
[ "${#SOURCES[@]}" -gt 0 ] || { echo "no photos or PDF documents found under /usr/share" >&2; exit 1; }
TOPICS=("Trip report" "Kitchen plan" "Café menü" "Budget draft" "Garden photo" "Tax letter" "Übersicht Projekt")

sleep 2.1  # the files to rename are made strictly after every file of the text tree
make_folder() {  # DIR COUNT
  mkdir -p "$1"
  for ((i = 0; i < $2; i++)); do
    local src=${SOURCES[i % ${#SOURCES[@]}]}
    cp "$src" "$1/${TOPICS[i % ${#TOPICS[@]}]} $i.${src##*.}"
  done
}
make_folder "$WORK/many" "$RENAMES"
make_folder "$WORK/one" 1
(cd "$WORK/many" && ls) | python3 -c '
import sys, urllib.parse, unicodedata
out = set()
for name in sys.stdin.read().splitlines():
    enc = urllib.parse.quote(name, safe="!$&'"'"'()*+,-./:=_~@")
    for s in (name, enc, name.replace(" ", "+")):
        s = unicodedata.normalize("NFC", s.lower())
        if s not in out:
            out.add(s)
            print(s)
' >"$WORK/patterns"

since=$(($(stat -c %W "$WORK/many") - 1))
last_run=$(date -u -d "@$((since + 259200))" +%Y-%m-%dT%H:%M:%SZ)
for n in many one; do
  mkdir -p "$WORK/data-$n"
  printf '{"folders": ["%s", "%s"], "minAgeHours": 0}\n' "$TREE" "$WORK/$n" >"$WORK/data-$n/settings.json"
  printf '{"seen": [], "lastRun": "%s"}\n' "$last_run" >"$WORK/data-$n/state.json"
done

NAMES=(grep preview-1 preview-$RENAMES)
[ "$BASELINE" = - ] || NAMES+=(base-1 base-$RENAMES)
command_of() {
  case $1 in
    grep) CMDLINE=(grep -r -F -i -l -f "$WORK/patterns" "$TREE") ;;
    preview-1) CMDLINE=(env QUILLORY_DATA="$WORK/data-one" "$QUILLORY" preview) ;;
    preview-*) CMDLINE=(env QUILLORY_DATA="$WORK/data-many" "$QUILLORY" preview) ;;
    base-1) CMDLINE=(env QUILLORY_DATA="$WORK/data-one" "$BASELINE" preview) ;;
    base-*) CMDLINE=(env QUILLORY_DATA="$WORK/data-many" "$BASELINE" preview) ;;
  esac
}

echo "text: $(du -sh --apparent-size "$TREE" | cut -f1) in $(find "$TREE" -type f | wc -l) files;" \
  "$(wc -l <"$WORK/patterns") grep patterns; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
find "$TREE" -type f -exec cat {} + >/dev/null  # the page cache holds the text for every run alike
for n in "${NAMES[@]}"; do  # warm-up, and what each reports
  command_of "$n"
  "${CMDLINE[@]}" >"$WORK/out" || true
  echo "$n: $(wc -l <"$WORK/out") lines, $(grep -c $'^renamed\t' "$WORK/out" || true) would be renamed"
done

declare -A TIMES CPU MEMS
for ((r = 0; r < RUNS; r++)); do
  for n in "${NAMES[@]}"; do
    command_of "$n"
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$WORK/time" "${CMDLINE[@]}" >/dev/null || true
    end=$(date +%s%N)
    read -r user sys mem < <(tail -n 1 "$WORK/time")
    TIMES[$n]+="$(((end - start) / 1000)) "
    CPU[$n]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%d", (u + s) * 1000}') "
    MEMS[$n]+="$mem "
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A MT MC MM
printf '\n%-14s %12s %12s %12s %9s   (%d interleaved rounds)\n' "" "median wall" "processor" "peak memory" "vs grep" "$RUNS"
for n in "${NAMES[@]}"; do
  MT[$n]=$(echo "${TIMES[$n]}" | median)
  MC[$n]=$(echo "${CPU[$n]}" | median)
  MM[$n]=$(echo "${MEMS[$n]}" | median)
  awk -v n="$n" -v t="${MT[$n]}" -v c="${MC[$n]}" -v m="${MM[$n]}" -v g="${MT[grep]}" \
    'BEGIN {printf "%-14s %9.1f ms %9d ms %9d KB %8.2fx\n", n, t / 1000, c, m, t / g}'
done
for p in preview base; do
  [ -n "${MT[$p-1]:-}" ] || continue
  awk -v p="$p" -v a="${MT[$p-1]}" -v b="${MT[$p-$RENAMES]}" -v n="$RENAMES" \
    'BEGIN {printf "%s: %s renames take %.2fx the 1-rename preview\n", p, n, b / a}'
done
