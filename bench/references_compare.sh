#!/bin/sh
# The reference check of renaming side by side with grep, in one run:
#   (a) our one-pass check with 1 and with 2,000 names to look for,
#   (b) grep -r -F -i -l -f PATTERNS with the same 2,000 names' search strings,
# over one generated tree of text files (220 MB by default, under /tmp, kept between runs).
# Prints wall time, processor time (user + system) and peak memory of each, for ROUNDS rounds
# (3 by default) so that noise from other work on the machine shows.
#
#   bench/references_compare.sh   # TREE=/tmp/quillory-bench-tree MB=220 ROUNDS=3 BUILD=build-bench
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
tree=${TREE:-/tmp/quillory-bench-tree}
mb=${MB:-220}
rounds=${ROUNDS:-3}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=ON >/dev/null
cmake --build "$build" --target references_bench >/dev/null
bench=$build/bench/references_bench
[ -d "$tree" ] || "$bench" generate "$tree" "$mb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUILLORY_DATA="$work/data"  # the data directory lies outside the tree
export LC_ALL=C.UTF-8
"$bench" patterns 2000 >"$work/patterns"
echo "tree: $(du -sh --apparent-size "$tree" | cut -f1) in $(find "$tree" -type f | wc -l) files; $(wc -l <"$work/patterns") grep patterns"
find "$tree" -type f -exec cat {} + >/dev/null  # warm the page cache for every run alike

measure() {
    label=$1
    shift
    /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>&1 || true
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    user=$(sed -n 's/.*User time (seconds): //p' "$work/time")
    sys=$(sed -n 's/.*System time (seconds): //p' "$work/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    printf '%-34s %8s %8.2f s %6d MB   %s\n' "$label" "$wall" "$(awk "BEGIN { print $user + $sys }")" $((rss / 1024)) \
        "$(tail -n 1 "$work/out" | cut -c1-50)"
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-34s %8s %10s %9s\n' "run" "wall" "processor" "peak RSS"
i=0
while [ "$i" -lt "$rounds" ]; do
    measure "quillory, 1 name" "$bench" run "$tree" 1
    measure "quillory, 2,000 names" "$bench" run "$tree" 2000
    measure "grep -r -F -i -l -f (2,000 names)" grep -r -F -i -l -f "$work/patterns" "$tree"
    i=$((i + 1))
done
