#!/usr/bin/env bash
# Analysis of 20 screenshots (1600 and 2560 pixels wide) side by side with the tesseract
# command-line tool at its best setting here (English, OMP_THREAD_LIMIT=1), in one run; then
# the time per photo on Debian's sample photos. Prints each side's median per image.
#
#   bench/ocr_speed.sh [BUILD_DIR]     (BUILD_DIR configured with -DQUILLORY_BENCH=ON,
#                                       default build-bench; installs bench/ocr_packages.txt)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
timing="$build/bench/quillory_analyze_timing"
[ -x "$timing" ] || { echo "build $timing first (cmake -DQUILLORY_BENCH=ON)" >&2; exit 2; }
scripts/install-packages bench/ocr_packages.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools/make_ocr_corpus.sh "$work/corpus" >/dev/null
mkdir -p "$work/shots"
for f in "$work"/corpus/*-1x.png; do cp "$f" "$work/shots/"; done
# The 2x pictures as a 2560-pixel-wide screen.
for f in "$work"/corpus/*-2x.png; do /usr/bin/convert "$f" -resize 2560x "$work/shots/$(basename "$f")"; done
shots=("$work"/shots/*.png)

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "== tesseract $(tesseract --version 2>/dev/null | head -1 | cut -d' ' -f2), -l eng, OMP_THREAD_LIMIT=1, ${#shots[@]} screenshots"
: >"$work/cli.txt"
for f in "${shots[@]}"; do
  start=$(date +%s%N)
  OMP_THREAD_LIMIT=1 tesseract "$f" - -l eng >/dev/null 2>&1
  echo $(( ($(date +%s%N) - start) / 1000000 )) >>"$work/cli.txt"
done
cli=$(median <"$work/cli.txt")
peak=$( { OMP_THREAD_LIMIT=1 /usr/bin/time -f "%M" tesseract "${shots[0]}" - -l eng >/dev/null; } 2>&1 | tail -1)
echo "median ${cli} ms per image; peak resident memory $((peak / 1024)) MB (one image)"

echo "== quillory analysis (thumbnail, recognition, labels), same screenshots"
"$timing" "${shots[@]}" | tee "$work/ours.txt" | tail -1
ours=$(grep -v median "$work/ours.txt" | awk '{print $1}' | median)
awk -v o="$ours" -v c="$cli" 'BEGIN {printf "ratio of medians: %.2f (target <= 0.80)\n", o / c}'

photos=(/usr/lib/python3/dist-packages/skimage/data/{astronaut,camera,chelsea,coffee,rocket,motorcycle_left}.png
        /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg)
echo "== quillory analysis of ${#photos[@]} photos"
"$timing" "${photos[@]}" | tail -1
