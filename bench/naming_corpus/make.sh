#!/usr/bin/env bash
# Assembles the naming corpus in OUT: real files from Debian packages (and the screenshots
# of real programs kept beside this script), each under the machine-made name a user would
# get, as listed in manifest.tsv. Installs the packages of packages.txt that are missing.
#
#   bench/naming_corpus/make.sh OUT
#
# OUT must not exist yet or be empty. Ways of making a file (column "how" of the manifest):
#   copy     the source file as it is
#   gunzip   the source decompressed
#   shot     a screenshot from screenshots/ (taken by shoot.sh)
#   jpeg     the picture re-encoded as JPEG (as a camera or phone stores it)
#   rot90, rot180, rot270
#            a JPEG turned by that many degrees counter-clockwise, with no orientation tag
#            (a photo that shows sideways or upside down everywhere)
#   exif6, exif3, exif8
#            a JPEG stored turned, with the EXIF orientation tag (6, 3 or 8) that makes
#            viewers show it upright, as phones store photos taken sideways
#   mkv      the video or sound remuxed into Matroska, as it is (ffmpeg -c copy)
#   webm     re-encoded as VP8 WebM (video) or Opus WebM (sound), with its length in the header
#   webm-stream
#            the same written through a pipe, as a browser's or a live recorder's WebM is: no
#            length in its header, no index
#   opus     the sound re-encoded as Opus in Ogg, as sound and voice recorders store it
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make.sh OUT}
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
    echo "make.sh: $out is not empty" >&2
    exit 2
fi
mkdir -p "$out"
[ -n "${CORPUS_NO_INSTALL:-}" ] || "$here/install.sh"

# Debian's own Python with Pillow (python3-pil), whichever python3 comes first in PATH.
/usr/bin/python3 - "$here" "$out" <<'EOF'
import csv, gzip, os, shutil, subprocess, sys
from PIL import Image

here, out = sys.argv[1], sys.argv[2]
TURN = {"rot90": (90, None), "rot180": (180, None), "rot270": (270, None),
        "exif6": (90, 6), "exif3": (180, 3), "exif8": (270, 8)}

FFMPEG = {
    "mkv": ["-c", "copy", "-f", "matroska"],
    "webm": ["-c:v", "libvpx", "-b:v", "1M", "-deadline", "realtime", "-cpu-used", "8",
             "-c:a", "libopus", "-f", "webm"],
    "opus": ["-vn", "-c:a", "libopus", "-b:a", "32k", "-f", "ogg"],
}

def recode(how, src, dst):
    args = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", src, "-map_metadata", "-1", "-fflags", "+bitexact"]
    if how == "webm-stream":
        with open(dst, "wb") as out:
            subprocess.run(args + FFMPEG["webm"] + ["pipe:1"], stdout=out, check=True)
    else:
        subprocess.run(args + FFMPEG[how] + [dst], check=True)

def jpeg(src, dst, turn=0, tag=None):
    with Image.open(src) as im:
        im = im.convert("RGB")
        if turn:
            im = im.rotate(turn, expand=True)
        exif = Image.Exif()
        if tag:
            exif[0x0112] = tag
        im.save(dst, "JPEG", quality=90, exif=exif.tobytes())

made = 0
with open(os.path.join(here, "manifest.tsv"), newline="") as f:
    for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
        dst = os.path.join(out, row["path"])
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        how, src = row["how"], row["source"]
        if how == "shot":
            src = os.path.join(here, src)
        if not os.path.exists(src):
            sys.exit(f"make.sh: missing {src} (package {row['package']})")
        if how in ("copy", "shot"):
            shutil.copyfile(src, dst)
        elif how == "gunzip":
            with gzip.open(src, "rb") as i, open(dst, "wb") as o:
                shutil.copyfileobj(i, o)
        elif how == "jpeg":
            jpeg(src, dst)
        elif how in TURN:
            jpeg(src, dst, *TURN[how])
        elif how in FFMPEG or how == "webm-stream":
            recode(how, src, dst)
        else:
            sys.exit(f"make.sh: unknown way of making {row['path']}: {how}")
        made += 1
print(f"{made} files in {out}")
EOF
