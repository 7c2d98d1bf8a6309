#!/usr/bin/env bash
# Side-by-side benchmark of the one-minute refresh's log read (Engine::readLists:
# the History, needs and review, existence checks included) against `grep -c renamed` over the
# same log.
#
#   bench/refresh_vs_grep.sh [ROWS] [RUNS]
#
# Builds quillory_refresh_bench (Release, -DQUILLORY_BENCH=ON) in build-bench/, generates a log
# of ROWS rows (default 100000) under /tmp once, warms the cache, then runs, RUNS times each
# (default 11) and interleaved: grep -c renamed LOG; a process doing one refresh; and a process
# timing, inside it, its first refresh (the whole log parsed), the one-minute refresh of an
# unchanged log (what the running app does between sweeps) and of a log a sweep just added 20
# rows to. Prints the medians and their ratios to grep.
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

GREP_T=() PROC_T=() FIRST_T=() AGAIN_T=() GROWN_T=()
for ((r = 0; r < RUNS; r++)); do
  t0=$(now_ms); grep -c renamed "$LOG" >/dev/null; t1=$(now_ms)
  GREP_T+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  t0=$(now_ms); "$BENCH" "$LOG" "$HOME_DIR" 1 >/dev/null; t1=$(now_ms)
  PROC_T+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  read -r first again grown < <("$BENCH" "$LOG" "$HOME_DIR" 5 | tail -n 1)
  FIRST_T+=("$first") AGAIN_T+=("$again") GROWN_T+=("$grown")
done
g=$(printf '%s\n' "${GREP_T[@]}" | median)
ratio() { awk -v a="$1" -v b="$g" 'BEGIN { printf "%.2fx grep", a / b }'; }
row() { local m; m=$(printf '%s\n' "${@:2}" | median); printf '  %-52s %8.1f   %s\n' "$1" "$m" "$(ratio "$m")"; }
printf 'median of %d runs (ms):\n' "$RUNS"
printf '  %-52s %8.1f\n' "grep -c renamed (process)" "$g"
row "one-minute refresh, log unchanged since the last" "${AGAIN_T[@]}"
row "one-minute refresh after a sweep added 20 rows" "${GROWN_T[@]}"
row "first refresh of a process (whole log parsed)" "${FIRST_T[@]}"
row "a process doing one first refresh (with start-up)" "${PROC_T[@]}"
