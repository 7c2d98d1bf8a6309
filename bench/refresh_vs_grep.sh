#!/usr/bin/env bash
# Side-by-side benchmark of the one-minute refresh's log read (Engine::readLists:
# the History, needs and review, existence checks included) against `grep -c renamed` over the
# same log.
#
#   bench/refresh_vs_grep.sh [ROWS] [RUNS]
#
# Builds quillory_refresh_bench (Release, -DQUILLORY_BENCH=ON) in build-bench/, generates a log
# of ROWS rows (default 100000) under /tmp once, warms the cache, then runs, RUNS times each
# (default 11) and interleaved: grep -c renamed LOG, and the refresh in a process of its own
# (one read per process). Prints the median wall time of each process, the median time the
# read itself took inside its process, and their ratios to grep.
set -euo pipefail
cd "$(dirname "$0")/.."

ROWS=${1:-100000}
RUNS=${2:-11}
DIR=${QUILLORY_BENCH_LOG:-/tmp/quillory-bench-log-$ROWS}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quillory_refresh_bench >/dev/null
BENCH=build-bench/bench/quillory_refresh_bench

# Generated in place (the log names files under DIR/home); "complete" marks a finished one.
if [ ! -f "$DIR/complete" ]; then
  rm -rf "$DIR"
  "$BENCH" generate "$DIR" "$ROWS"
  touch "$DIR/complete"
fi
LOG=$DIR/log.csv
HOME_DIR=$DIR/home
echo "log: $LOG ($(($(wc -l <"$LOG") - 1)) rows, $(du -h "$LOG" | cut -f1))"
echo "grep: $(grep -c renamed "$LOG") lines"
echo "refresh: $("$BENCH" "$LOG" "$HOME_DIR" 1 | head -n 1)"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now_ms() { echo "${EPOCHREALTIME/./}" | awk '{ printf "%.3f", $1 / 1000 }'; }

GREP_T=() PROC_T=() INNER_T=()
for ((r = 0; r < RUNS; r++)); do
  t0=$(now_ms); grep -c renamed "$LOG" >/dev/null; t1=$(now_ms)
  GREP_T+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  t0=$(now_ms); inner=$("$BENCH" "$LOG" "$HOME_DIR" 1 | tail -n 1); t1=$(now_ms)
  PROC_T+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  INNER_T+=("$inner")
done
g=$(printf '%s\n' "${GREP_T[@]}" | median)
p=$(printf '%s\n' "${PROC_T[@]}" | median)
i=$(printf '%s\n' "${INNER_T[@]}" | median)
printf 'median of %d runs (ms):\n' "$RUNS"
printf '  grep -c renamed (process)      %8.1f\n' "$g"
printf '  refresh read (process)         %8.1f   %.2fx grep\n' "$p" "$(awk -v a="$p" -v b="$g" 'BEGIN { print a / b }')"
printf '  refresh read (inside process)  %8.1f   %.2fx grep\n' "$i" "$(awk -v a="$i" -v b="$g" 'BEGIN { print a / b }')"
