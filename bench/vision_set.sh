#!/usr/bin/env bash
# Assembles the labelled photo set of bench/vision_set.tsv from installed Debian packages
# (installing those of bench/vision_packages.txt first when missing) into DEST:
#   DEST/photos/NAME.EXT          each photo as its package ships it (SciPy's arrays as PNG)
#   DEST/photos/NAME-turnN.jpg    rows marked "turned": the pixels turned N degrees clockwise,
#                                 no orientation tag (stored sideways or upside down)
#   DEST/photos/NAME-turnN-tagged.jpg  the same pixels with the Exif orientation that shows
#                                 them upright, as a camera stores them
#   DEST/truth.tsv                file, subject, labels that are right, people, variant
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
printf 'file\tsubject\tlabels\tpeople\tvariant\n' >"$dest/truth.tsv"
declare -A taken=()
while IFS=$'\t' read -r pkg path subject labels people turned; do
  [[ -z $pkg || $pkg == \#* ]] && continue
  base=$(basename "$path")
  name=${base%.*}
  # A wallpaper is named by its folder, not by its size.
  [[ $path == /usr/share/wallpapers/* ]] && name=$(cut -d/ -f5 <<<"$path")
  ext=${base##*.}
  [[ -n ${taken[$name]:-} ]] && name="$name-$(basename "$(dirname "$path")")"
  taken[$name]=1
  out="$dest/photos/$name.$ext"
  case "$path" in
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
  printf '%s\t%s\t%s\t%s\tupright\n' "$(basename "$out")" "$subject" "$labels" "$people" >>"$dest/truth.tsv"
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
    printf '%s\t%s\t%s\t%s\tturned\n' "$(basename "$plain")" "$subject" "$labels" "$people" >>"$dest/truth.tsv"
    printf '%s\t%s\t%s\t%s\ttagged\n' "$(basename "$tagged")" "$subject" "$labels" "$people" >>"$dest/truth.tsv"
  done
done <bench/vision_set.tsv
echo "$(($(wc -l <"$dest/truth.tsv") - 1)) photos in $dest/photos"
