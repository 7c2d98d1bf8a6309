#!/usr/bin/env bash
# Pictures of the panel for people to look at. Starts Quillory under a virtual X display
# (Xvfb) on a sample home folder and data directory, and writes a PNG of each tab and of the
# fly-in to build/screenshots/; then 10-17, a walk through the panel with the keyboard alone
# (Tab, arrows) showing the focus mark at each step, and 20-24, each tab on an 800 x 500
# screen with a 12 pt font, scrolled to its last control. Builds build/quillory first when it
# is missing.
#
#   tools/screenshots.sh            # uses build/quillory
#   QUILLORY_BINARY=build-tests/quillory tools/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${QUILLORY_BINARY:-build/quillory}
[ -x "$binary" ] || scripts/setup
out=$PWD/build/screenshots
rm -rf "$out"
mkdir -p "$out"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillory-screenshots-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
data=$tmp/data
mkdir -p "$home/Desktop" "$home/Documents/Projects" "$home/Downloads" "$data" "$tmp/config"
mkdir -m 700 "$tmp/run"

day() { date -d "$1 days ago" +%F; }
log=$data/"Rename log.csv"
echo "status,old_path,new_path,old_name,new_name,run_date" >"$log"
# row STATUS FOLDER OLD NEW DAY: one log row; a renamed file is created under its new name.
row() {
  local status=$1 folder=$home/$2 old=$3 new=$4 when=$5 newPath=""
  [ -n "$new" ] && newPath=$folder/$new
  echo "$status,$folder/$old,$newPath,$old,$new,$when" >>"$log"
  if [ "$status" = renamed ]; then echo sample >"$folder/$new"; else echo sample >"$folder/$old"; fi
}

d0=$(day 0) d2=$(day 2) d5=$(day 5) d9=$(day 9)
row renamed Documents "Quarterly budget.xlsx" "$d9 Quarterly budget.xlsx" "$d9"
row renamed Downloads "IMG_2210.JPG" "$d9 Harbour at dusk.jpg" "$d9"
row renamed Desktop "Screenshot 1.png" "$d5 Login page error message.png" "$d5"
row renamed Documents "Document3.docx" "$d5 Lease renewal letter.docx" "$d5"
row renamed Downloads "download.pdf" "$d5 Train tickets Lisbon.pdf" "$d5"
row "skipped: name too long" Downloads "5f3a9c2e7b1d4e6f8a0b2c4d6e8f0a1b.pdf" "" "$d5"
row renamed Desktop "Screen Shot 2.png" "$d2 Flight booking confirmation.png" "$d2"
row renamed Documents "Untitled.txt" "$d2 Packing list for Porto.txt" "$d2"
row "needs a name from you (not enough to describe)" Desktop "DSC_0193.JPG" "" "$d2"
row renamed Desktop "Screenshot 2.png" "$d0 Checkout screen prototype.png" "$d0"
row renamed Desktop "Screenshot 3.png" "$d0 Analytics dashboard weekly signups.png" "$d0"
row renamed Downloads "IMG_4410.HEIC" "$d0 Whiteboard sprint plan.heic" "$d0"
row renamed Downloads "invoice_88213.pdf" "$d0 Invoice Acme hosting March.pdf" "$d0"
row renamed Documents "Document1.docx" "$d0 Meeting notes product review.docx" "$d0"
row renamed Downloads "image.png" "$d0 Floor plan second floor.png" "$d0"
row renamed Documents/Projects "New Text Document.txt" "$d0 Projects API rate limits.txt" "$d0"
row "skipped: a file with that name already exists" Documents "Scan 4.pdf" "" "$d0"
row "skipped: referenced by ~/Documents/Projects/index.md" Documents/Projects "Untitled 2.png" "" "$d0"
row "needs a name from you (not enough to describe)" Downloads "IMG_4821.HEIC" "" "$d0"
row "needs a name from you (not enough to describe)" Documents "Untitled 4.png" "" "$d0"
row "needs a name from you (not enough to describe)" Downloads "download (3).jpg" "" "$d0"

last=$(date -u -d '2 hours ago' +%FT%TZ)
printf '{"seen":[],"lastRun":"%s","lastResult":"Renamed 7 files. 2 skipped for safety. 3 need a name from you."}' \
  "$last" >"$data/state.json"
printf '{\n  "welcomed" : false\n}\n' >"$data/settings.json"

# A display of its own, no session bus (so no keyring and no notifications are touched), and
# an instance lock of its own.
env HOME="$home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/share" XDG_RUNTIME_DIR="$tmp/run" \
  QUILLORY_DATA="$data" QUILLORY_SCREENSHOT_DIR="$out" QUILLORY_API_KEY= LANG=en_US.UTF-8 \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quillory-bus \
  xvfb-run -a -s "-screen 0 1280x800x24" "$binary"
ls "$out"
