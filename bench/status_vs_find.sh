#!/usr/bin/env bash
# The whole `quillory status` command side by side with GNU find over the same tree, in one run.
#
#   bench/status_vs_find.sh QUILLORY [BASELINE] [FILES] [RUNS]
#
# QUILLORY is the binary to measure (a Release build: build-rel/quillory); BASELINE, when given
# and not "-", is another build of it (say main's, built into /tmp/scan-base) measured in the
# same rounds. The tree of FILES files (default 200000) is made once by quillory_make_tree under
# /tmp and kept. Two homes are measured, each with a data directory of its own:
#   few new: the tree, whose files all lie before the look-back time, and a folder of 300 new
#            files made for this run (what a daily sweep meets);
#   all new: the same tree with the look-back time before it, so that every file passing the
#            cheap tests is waiting (an unpacked archive, the first sweep after a big copy).
# The look-back time is set through the last sweep's time in state.json (72 hours later than
# the wanted look-back); the minimum age is 0, so no file is too new.
# Each round runs every command once, interleaved: find ROOT -printf '%T@ %s %p\n', then
# `status` of each binary in each home. Prints the median wall time and peak resident memory of
# each, the waiting count each reported, and the ratios to find.
# Needs GNU time (/usr/bin/time; Debian package "time").
set -euo pipefail
cd "$(dirname "$0")/.."

QUILLORY=$(realpath "${1:?usage: bench/status_vs_find.sh QUILLORY [BASELINE] [FILES] [RUNS]}")
BASELINE=${2:--}
[ "$BASELINE" = - ] || BASELINE=$(realpath "$BASELINE")
FILES=${3:-200000}
RUNS=${4:-7}
ROOT=${QUILLORY_BENCH_TREE:-/tmp/quillory-bench-tree-$FILES}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 1; }

if [ ! -d "$ROOT" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
  cmake --build build-bench --target quillory_make_tree >/dev/null
  build-bench/bench/quillory_make_tree "$ROOT.partial" "$FILES" >&2
  mv "$ROOT.partial" "$ROOT"
fi

WORK=$(mktemp -d /tmp/quillory-bench-status-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
sleep 2.1  # the new files are made strictly after every file of the tree
NEW=$WORK/new
mkdir "$NEW"
for i in $(seq 1 300); do
  case $((i % 3)) in
    0) echo "notes $i" >"$NEW/Meeting notes $i.txt" ;;
    1) echo "photo $i" >"$NEW/IMG_$((4000 + i)).jpg" ;;
    *) echo "draft $i" >"$NEW/Draft letter $i.odt" ;;
  esac
done

# lastRun such that lastRun - 72 hours is `since` (seconds since the epoch, may be fractional).
last_run_for() { date -u -d "@$(awk -v s="$1" 'BEGIN {printf "%.3f", s + 259200}')" +%Y-%m-%dT%H:%M:%SZ; }
make_home() {  # NAME SINCE FOLDER...
  local data=$WORK/$1 since=$2
  shift 2
  mkdir -p "$data"
  printf '{"folders": [%s], "minAgeHours": 0}\n' "$(printf '"%s",' "$@" | sed 's/,$//')" >"$data/settings.json"
  printf '{"seen": [], "lastRun": "%s"}\n' "$(last_run_for "$since")" >"$data/state.json"
}
tree_made=$(stat -c %W "$ROOT")
new_made=$(stat -c %W "$NEW")
make_home few $((new_made - 1)) "$ROOT" "$NEW"
make_home all $((tree_made - 60)) "$ROOT"

NAMES=(find status-few status-all)
[ "$BASELINE" = - ] || NAMES+=(base-few base-all)
command_of() {
  case $1 in
    find) CMDLINE=(find "$ROOT" "$NEW" -printf '%T@ %s %p\n') ;;
    status-few) CMDLINE=(env QUILLORY_DATA="$WORK/few" "$QUILLORY" status) ;;
    status-all) CMDLINE=(env QUILLORY_DATA="$WORK/all" "$QUILLORY" status) ;;
    base-few) CMDLINE=(env QUILLORY_DATA="$WORK/few" "$BASELINE" status) ;;
    base-all) CMDLINE=(env QUILLORY_DATA="$WORK/all" "$BASELINE" status) ;;
  esac
}

echo "tree: $ROOT ($(find "$ROOT" -type f | wc -l) files), 300 new files; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for n in "${NAMES[@]}"; do  # warm-up, and what each reports
  command_of "$n"
  [ "$n" = find ] || echo "$n: $("${CMDLINE[@]}" | grep '^Waiting')"
  [ "$n" != find ] || "${CMDLINE[@]}" >/dev/null
done

declare -A TIMES MEMS
for ((r = 0; r < RUNS; r++)); do
  for n in "${NAMES[@]}"; do
    command_of "$n"
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$WORK/mem" "${CMDLINE[@]}" >/dev/null
    end=$(date +%s%N)
    TIMES[$n]+="$(((end - start) / 1000)) "
    MEMS[$n]+="$(tail -n 1 "$WORK/mem") "
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A MT MM
printf '\n%-12s %14s %14s %12s   (%d interleaved rounds)\n' "" "median wall" "peak memory" "vs find" "$RUNS"
for n in "${NAMES[@]}"; do
  MT[$n]=$(echo "${TIMES[$n]}" | median)
  MM[$n]=$(echo "${MEMS[$n]}" | median)
done
for n in "${NAMES[@]}"; do
  awk -v n="$n" -v t="${MT[$n]}" -v m="${MM[$n]}" -v ft="${MT[find]}" \
    'BEGIN {printf "%-12s %11.1f ms %11d KB %11.2fx\n", n, t / 1000, m, t / ft}'
done
