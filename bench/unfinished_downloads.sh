#!/usr/bin/env bash
# `quillory preview` over files a user named that are 50 GiB long and all but their first bytes
# a hole, as a download still being written into space set aside for it leaves them.
#
#   bench/unfinished_downloads.sh QUILLORY [BASELINE] [TIMEOUT]
#
# QUILLORY is the binary to measure (a Release build); BASELINE, when given and not "-", is
# another build (say main's) measured on the same files. Each file is previewed on its own, in a
# home of its own, then all together; each run is stopped after TIMEOUT seconds (default 120)
# and then shows as "timeout". The files, under /tmp (which must keep holes: tmpfs, ext4,
# xfs, btrfs), take a few KiB of disk:
#   Quarterly report.pdf  nothing written             Minutes.pdf   a small PDF document, then the hole
#   Holiday.jpg           a photo's first 3,000 bytes Diagram.png   a PNG file's header chunk only
#   Floor plan.tiff       nothing written             Photo.jpg     a whole photo, then the hole
# The photo is a Debian sample (opencv-doc) when installed, else a JPEG file made by Python.
set -euo pipefail
QUILLORY=$(realpath "${1:?usage: bench/unfinished_downloads.sh QUILLORY [BASELINE] [TIMEOUT]}")
BASELINE=${2:--}
[ "$BASELINE" = - ] || BASELINE=$(realpath "$BASELINE")
TIMEOUT=${3:-120}

WORK=$(mktemp -d /tmp/quillory-bench-unfinished-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FILES=$WORK/files
mkdir "$FILES"
PHOTO=/usr/share/doc/opencv-doc/examples/data/leuvenA.jpg
if [ ! -f "$PHOTO" ]; then
  PHOTO=$WORK/photo.jpg
  python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffd9"))' >"$PHOTO"
fi
: >"$FILES/Quarterly report.pdf"
: >"$FILES/Floor plan.tiff"
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n3 0 obj<</CreationDate(D:20190302120000Z)>>endobj\ntrailer<</Root 1 0 R/Info 3 0 R>>\n' >"$FILES/Minutes.pdf"
head -c 3000 "$PHOTO" >"$FILES/Holiday.jpg"
cp "$PHOTO" "$FILES/Photo.jpg"
python3 -c '
import struct, sys, zlib
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)))' >"$FILES/Diagram.png"
for f in "$FILES"/*; do truncate -s 50G "$f"; done
echo "files: $(du -sh "$FILES" | cut -f1) on disk for $(ls "$FILES" | wc -l) files of 50 GiB; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# A home whose one folder is FOLDER, looking back to before its files were made, no minimum age.
make_home() {  # DATA FOLDER
  mkdir -p "$1"
  printf '{"folders": ["%s"], "minAgeHours": 0}\n' "$2" >"$1/settings.json"
  printf '{"seen": [], "lastRun": "%s"}\n' "$(date -u -d "+71 hours" +%Y-%m-%dT%H:%M:%SZ)" >"$1/state.json"
}
run() {  # BINARY FOLDER
  local data=$WORK/data-$RANDOM$RANDOM start end out
  make_home "$data" "$2"
  start=$(date +%s%N)
  if out=$(QUILLORY_DATA=$data QUILLORY_API_KEY= timeout "$TIMEOUT" "$1" preview 2>/dev/null); then
    end=$(date +%s%N)
    printf '%9.2f s  %s\n' "$(awk -v t=$((end - start)) 'BEGIN {print t / 1e9}')" "$(echo "$out" | cut -f1,3 | tr '\t' ' ' | paste -sd';')"
  else
    printf '%9s    (stopped after %s s)\n' timeout "$TIMEOUT"
  fi
}
sleep 1  # the files are older than the look-back time's second
BINARIES=(QUILLORY)
[ "$BASELINE" = - ] || BINARIES+=(BASELINE)
for f in "$FILES"/*; do
  one=$WORK/one-$(basename "$f" | tr ' .' '__')
  mkdir "$one"
  cp --sparse=always "$f" "$one/"
  for b in "${BINARIES[@]}"; do printf '%-22s %-9s' "$(basename "$f")" "$b"; run "${!b}" "$one"; done
done
for b in "${BINARIES[@]}"; do printf '%-22s %-9s' "all six together" "$b"; run "${!b}" "$FILES"; done
