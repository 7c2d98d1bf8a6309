#!/usr/bin/env bash
# Side-by-side benchmark of the candidate scan against GNU find over the same generated tree.
#
#   bench/scan_vs_find.sh [FILES] [RUNS]
#
# Builds the benchmark programs (Release, -DQUILLORY_BENCH=ON) in build-bench/, generates a
# tree of FILES files (default 200000) under /tmp once, warms the cache, then runs, RUNS
# times each (default 7) and interleaved:
#   find ROOT -printf '%T@ %s %p\n' > /dev/null
#   the scan as an ordinary sweep meets old files (every file passing the cheap tests)
#   the scan with every such file a candidate (name pattern and date, metadata included)
# and prints the median wall time and peak resident memory of each process, the median time
# Engine::scan itself took inside its process, the ratios to find, and
# the peak memory of a scan over an empty folder (what the loaded libraries take by
# themselves, before any file is seen).
# Needs GNU time (/usr/bin/time; Debian package "time": apt-get install time).
set -euo pipefail
cd "$(dirname "$0")/.."

FILES=${1:-200000}
RUNS=${2:-7}
ROOT=${QUILLORY_BENCH_TREE:-/tmp/quillory-bench-tree-$FILES}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 1; }

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
cmake --build build-bench --target quillory_make_tree quillory_scan_bench >/dev/null

if [ ! -d "$ROOT" ]; then
  build-bench/bench/quillory_make_tree "$ROOT.partial" "$FILES" >&2
  mv "$ROOT.partial" "$ROOT"
fi

# An empty data directory: the scan reads no sweep state of the person running this.
DATA=$(mktemp -d /tmp/quillory-bench-data-XXXXXX)
trap 'rm -rf "$DATA"' EXIT
export QUILLORY_DATA=$DATA

SCAN=build-bench/bench/quillory_scan_bench
NAMES=(find scan scan-all)
command_of() {
  case $1 in
    find) CMDLINE=(find "$ROOT" -printf '%T@ %s %p\n') ;;
    scan) CMDLINE=("$SCAN" "$ROOT") ;;
    scan-all) CMDLINE=("$SCAN" "$ROOT" --all-candidates) ;;
  esac
}

echo "tree: $ROOT ($(find "$ROOT" -type f | wc -l) files, $(find "$ROOT" -type d | wc -l) folders)"
for n in "${NAMES[@]}"; do  # warm-up, and what each reports
  command_of "$n"
  echo "$n: $("${CMDLINE[@]}" | tail -n 1 | cut -c1-100)"
done

MEMFILE=$DATA/mem
OUTFILE=$DATA/out
declare -A TIMES MEMS INNER
for ((r = 0; r < RUNS; r++)); do
  for n in "${NAMES[@]}"; do
    command_of "$n"
    out=$OUTFILE
    [ "$n" != find ] || out=/dev/null  # find's listing is thrown away; the scan prints one line
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$MEMFILE" "${CMDLINE[@]}" > "$out"
    end=$(date +%s%N)
    TIMES[$n]+="$(( (end - start) / 1000 )) "
    MEMS[$n]+="$(tail -n 1 "$MEMFILE") "
    if [ "$n" != find ]; then INNER[$n]+="$(sed -n 's/.*scanMicroseconds \([0-9]*\).*/\1/p' "$OUTFILE") "; fi
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A MT MM MI
printf '\n%-10s %14s %14s %22s   (%d runs each)\n' "" "median wall" "peak memory" "in-process scan time" "$RUNS"
for n in "${NAMES[@]}"; do
  MT[$n]=$(echo "${TIMES[$n]}" | median)
  MM[$n]=$(echo "${MEMS[$n]}" | median)
  MI[$n]=$(echo "${INNER[$n]:-0}" | median)
  awk -v n="$n" -v t="${MT[$n]}" -v m="${MM[$n]}" -v i="${MI[$n]}" \
    'BEGIN {printf "%-10s %11.1f ms %11d KB", n, t / 1000, m; if (i > 0) printf " %19.1f ms", i / 1000; print ""}'
done
echo
EMPTY=$DATA/empty-folder
mkdir "$EMPTY"
/usr/bin/time -f '%M' -o "$MEMFILE" "$SCAN" "$EMPTY" > /dev/null
echo "scan of an empty folder: $(tail -n 1 "$MEMFILE") KB peak memory (the loaded libraries' share)"
for n in scan scan-all; do
  awk -v n="$n" -v t="${MT[$n]}" -v ft="${MT[find]}" -v m="${MM[$n]}" -v fm="${MM[find]}" \
    -v i="${MI[$n]}" 'BEGIN {printf "%-10s wall time ratio to find %.2f (in-process scan time %.2f)   peak memory ratio %.2f\n",
                             n, t / ft, i / ft, m / fm}'
done
