#!/usr/bin/env bash
# Assembles the labelled photo set of bench/vision_set.tsv from installed Debian packages
# (installing those of bench/vision_packages.txt first when missing) into DEST:
#   DEST/photos/NAME.EXT          each photo as its package ships it (SciPy's arrays as PNG; a
#                                 picture inside a Qt resource bundle, written RCC:/PATH, and
#                                 a WebP picture, as PNG)
#   DEST/photos/NAME-turnN.jpg    rows marked "turned": the pixels turned N degrees clockwise,
#                                 no orientation tag (stored sideways or upside down)
#   DEST/photos/NAME-turnN-tagged.jpg  the same pixels with the Exif orientation that shows
#                                 them upright, as a camera stores them
#   DEST/truth.tsv                file, subject, accept (the labels that are right), people,
#                                 variant, nameable
#
#   bench/vision_set.sh DEST     then: bench/vision_precision.py BUILD_DIR DEST
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:?usage: bench/vision_set.sh DEST}
missing=()
while read -r pkg; do
  [[ -z $pkg || $pkg == \#* ]] && continue
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done <bench/vision_packages.txt
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

mkdir -p "$dest/photos"
printf 'file\tsubject\taccept\tpeople\tvariant\tnameable\n' >"$dest/truth.tsv"
declare -A taken=()
while IFS=$'\t' read -r pkg path subject accept people turned nameable; do
  [[ -z $pkg || $pkg == \#* ]] && continue
  # RCC:/PATH is the picture at PATH inside the Qt resource bundle RCC.
  inner=
  if [[ $path == *.rcc:* ]]; then inner=${path#*.rcc:}; fi
  base=$(basename "${inner:-$path}")
  name=${base%.*}
  # A wallpaper is named by its folder, not by its size.
  [[ $path == /usr/share/wallpapers/* ]] && name=$(cut -d/ -f5 <<<"$path")
  ext=${base##*.}
  if [[ -n ${taken[$name]:-} ]]; then
    if [[ -n $inner ]]; then name="$name-$(basename "${path%%:*}" .rcc)"
    else name="$name-$(basename "$(dirname "$path")")"; fi
  fi
  taken[$name]=1
  out="$dest/photos/$name.$ext"
  case "$path" in
    *.rcc:*)
      out="$dest/photos/$name.png"
      python3 - "${path%%:*}" "$inner" "$out.$ext" <<'PY'
import struct, sys, zlib
# Qt's resource bundle: a tree of names over a blob of (maybe zlib-packed) files.
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"qres", sys.argv[1]
version, tree, data, names = struct.unpack(">IIII", b[4:20])
size = 22 if version >= 2 else 14
def name(off):
    n, = struct.unpack(">H", b[names + off:names + off + 2])
    return b[names + off + 6:names + off + 6 + 2 * n].decode("utf-16-be")
def find(node, parts):
    p = tree + node * size
    off, flags = struct.unpack(">IH", b[p:p + 6])
    if not parts:
        assert not flags & 2
        at, = struct.unpack(">I", b[p + 10:p + 14])
        n, = struct.unpack(">I", b[data + at:data + at + 4])
        raw = b[data + at + 4:data + at + 4 + n]
        assert not flags & 4, "zstd"
        return zlib.decompress(raw[4:]) if flags & 1 else raw
    count, first = struct.unpack(">II", b[p + 6:p + 14])
    for child in range(first, first + count):
        if name(struct.unpack(">I", b[tree + child * size:tree + child * size + 4])[0]) == parts[0]:
            return find(child, parts[1:])
    sys.exit(f"{sys.argv[2]} not in {sys.argv[1]}")
open(sys.argv[3], "wb").write(find(0, sys.argv[2].strip("/").split("/")))
PY
      vips copy "$out.$ext" "$out" && rm "$out.$ext" ;;
    *.webp)
      out="$dest/photos/$name.png"
      vips copy "$path" "$out" ;;
    */scipy/misc/ascent.dat)
      out="$dest/photos/$name.png"
      python3 - "$path" "$out.pgm" <<'PY'
import pickle, sys
a = pickle.load(open(sys.argv[1], "rb"))
open(sys.argv[2], "wb").write(b"P5 512 512 255\n" + bytes(bytearray(int(v) for r in a for v in r)))
PY
      vips copy "$out.pgm" "$out" && rm "$out.pgm" ;;
    */scipy/misc/face.dat)
      out="$dest/photos/$name.png"
      python3 - "$path" "$out.ppm" <<'PY'
import bz2, sys
open(sys.argv[2], "wb").write(b"P6 1024 768 255\n" + bz2.decompress(open(sys.argv[1], "rb").read()))
PY
      vips copy "$out.ppm" "$out" && rm "$out.ppm" ;;
    *) cp "$path" "$out" ;;
  esac
  printf '%s\t%s\t%s\t%s\tupright\t%s\n' "$(basename "$out")" "$subject" "$accept" "$people" "$nameable" >>"$dest/truth.tsv"
  [[ $turned == yes ]] || continue
  # Exif orientation that shows pixels turned N degrees clockwise upright again.
  for turn in 90 180 270; do
    case $turn in 90) tag=8 ;; 180) tag=3 ;; 270) tag=6 ;; esac
    plain="$dest/photos/$name-turn$turn.jpg"
    tagged="$dest/photos/$name-turn$turn-tagged.jpg"
    # Flattened on white first when it has transparency: JPEG has none.
    case $(vipsheader -f bands "$out") in
      2 | 4) vips flatten "$out" "$plain.v" --background 255 ;;
      *) vips copy "$out" "$plain.v" ;;
    esac
    vips rot "$plain.v" "$plain[Q=90,strip]" "d$turn" && rm "$plain.v"
    exiftool -q -n -Orientation=$tag -o "$tagged" "$plain"
    printf '%s\t%s\t%s\t%s\tturned\t%s\n' "$(basename "$plain")" "$subject" "$accept" "$people" "$nameable" >>"$dest/truth.tsv"
    printf '%s\t%s\t%s\t%s\ttagged\t%s\n' "$(basename "$tagged")" "$subject" "$accept" "$people" "$nameable" >>"$dest/truth.tsv"
  done
done <bench/vision_set.tsv
echo "$(($(wc -l <"$dest/truth.tsv") - 1)) photos in $dest/photos"
