#!/usr/bin/env bash
# Fuzzes the targets in fuzz/ with libFuzzer for a bounded time each, then merges what was
# found into the kept corpus fuzz/corpus/<target>/ (minimised: only inputs that add coverage
# stay), and prints per target the runs, speed, coverage, corpus size and crashes.
#
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 300 s; all targets)
#
# Builds build-fuzz/ with Debian's clang 14 (packages clang-14, libclang-rt-14-dev), AddressSanitizer
# and UBSan. One fuzzing process at a time. Crash, leak and time-out inputs are written to
# $QUILLORY_FUZZ_WORK (default /tmp/quillory-fuzz/<target>/crashes/<time>/), outside the source tree;
# one that shows a fault belongs, once fixed, in fuzz/regressions/<target>/, which the test
# build replays with the corpus (CTest: fuzz_<target>). Exits with 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
work=${QUILLORY_FUZZ_WORK:-${TMPDIR:-/tmp}/quillory-fuzz}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=/usr/bin/clang CXX=/usr/bin/clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLORY_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j2

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

export TZ=UTC LC_ALL=C.UTF-8
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

summary=()
failed=0
for t in "${targets[@]}"; do
  binary=build-fuzz/fuzz/${t}_fuzz
  [ -x "$binary" ] || { echo "no fuzz target $t" >&2; exit 2; }
  corpus=fuzz/corpus/$t
  found=$work/$t/found
  crashes=$work/$t/crashes/$(date -u +%Y%m%dT%H%M%S)
  merged=$work/$t/merged
  rm -rf "$found" "$merged"
  mkdir -p "$corpus" "$found" "$crashes" "$merged"
  # The document converter starts catdoc, which has its own 30-second limit.
  timeout=20
  [ "$t" = document_text ] && timeout=70
  echo "== $t: ${seconds}s"
  status=0
  start=$SECONDS
  "$binary" "$found" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$crashes/" >"$work/$t/fuzz.log" 2>&1 || status=$?
  elapsed=$((SECONDS - start))
  last=$(grep -E '^#[0-9]+' "$work/$t/fuzz.log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/fuzz.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$t/fuzz.log")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | tail -n 1 || true)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | tail -n 1 || true)
  ncrash=$(find "$crashes" -type f | wc -l)
  [ "$ncrash" -eq 0 ] || failed=1
  if [ "$status" -ne 0 ]; then
    echo "   stopped with status $status; see $work/$t/fuzz.log"
    grep -E 'ERROR|SUMMARY|check failed' "$work/$t/fuzz.log" | head -n 5 || true
  fi
  # Keep only what adds coverage, from the old corpus and the new finds together.
  "$binary" -merge=1 -timeout="$timeout" -rss_limit_mb=2048 "$merged" "$corpus" "$found" \
    >"$work/$t/merge.log" 2>&1
  find "$corpus" -type f -delete
  cp "$merged"/* "$corpus"/ 2>/dev/null || true
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  line=$(printf '%-15s %4ss runs %-9s exec/s %-6s %-10s %-10s corpus %4s files %8s bytes  crashes %s' \
    "$t" "$elapsed" "${runs:-?}" "${speed:-?}" "${cov:-cov: ?}" "${ft:-ft: ?}" "$files" "$bytes" "$ncrash")
  echo "$line"
  summary+=("$line")
done
echo
printf '%s\n' "${summary[@]}"
exit "$failed"
