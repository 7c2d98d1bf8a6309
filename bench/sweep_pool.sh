#!/usr/bin/env bash
# A sweep's planning over 100 generated screenshots with text: local analysis on one worker
# thread against a pool of WORKERS (default 2), side by side in one run, ROUNDS times each
# (default 3), alternating. Prints each round and the medians.
#
#   bench/sweep_pool.sh [BUILD_DIR] [ROUNDS] [WORKERS]
#       BUILD_DIR configured with -DQUILLORY_BENCH=ON (default build-bench); needs imagemagick
#       and the DejaVu fonts. The screenshots are made in a temporary folder and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rounds=${2:-3}
workers=${3:-2}
bench="$build/bench/quillory_sweep_pool"
[ -x "$bench" ] || { echo "build $bench first (cmake -DQUILLORY_BENCH=ON)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shots" "$work/data"

subjects=("Quarterly budget review summary" "Customer onboarding checklist draft" "Weekly team meeting agenda"
          "Project timeline and milestones" "Invoice payment reminder notice" "Travel booking confirmation details"
          "Product launch marketing plan" "Annual performance review form" "Server migration status report"
          "Holiday schedule for the office")
words=(account settings billing profile security notifications privacy storage devices language
       reports archive members calendar messages documents projects invoices support overview)
echo "making 100 screenshots in $work/shots"
for i in $(seq 1 100); do
  s=${subjects[$(( i % ${#subjects[@]} ))]}
  args=(-size 1440x900 xc:white -font DejaVu-Sans -fill black -pointsize 34 -annotate +60+90 "$s $i")
  y=170
  for j in 1 2 3 4 5 6 7 8; do
    w1=${words[$(( (i * 7 + j * 3) % ${#words[@]} ))]}
    w2=${words[$(( (i * 3 + j * 5) % ${#words[@]} ))]}
    args+=(-pointsize 22 -annotate +60+$y "Open the $w1 page and review the $w2 section for item $j")
    y=$(( y + 70 ))
  done
  /usr/bin/convert "${args[@]}" "$work/shots/Screenshot $i.png"
done

echo "== $(nproc) cores; planning step of a sweep (scan, analysis, descriptions, numbering)"
QUILLORY_DATA="$work/data" HOME="$work" "$bench" "$work/shots" "$rounds" "$workers"
