#!/usr/bin/env bash
# The on-device description of each screenshot that tools/real_screenshots.sh took, beside
# what it shows, for judging by eye (a description a person would keep, or not).
#
#   bench/describe_screenshots.sh SHOTS_DIR [QUILLORY_BINARY]
set -euo pipefail
shots=${1:?usage: bench/describe_screenshots.sh SHOTS_DIR [QUILLORY_BINARY]}
binary=${2:-build-rel/quillory}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/describe-shots-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
while IFS=$'\t' read -r name what; do
  HOME=$tmp QUILLORY_DATA=$tmp "$binary" describe --json "$shots/$name" |
    python3 -c 'import json,sys; d=json.load(sys.stdin)[0]; print("%s\t%s\t%s" % (sys.argv[1], d["local"], d["ocr"][:150]))' "$what"
done <"$shots/index.tsv"
