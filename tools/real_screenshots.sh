#!/usr/bin/env bash
# Screenshots of real programs for judging descriptions: each program runs in a virtual X
# display (Xvfb, 1600 x 1000, Openbox as window manager) on a file Debian installs, and the
# whole screen is grabbed, as a screenshot tool would. Also a few pages drawn by headless
# Chromium, which have no window around them. Installs what tools/real_screenshots_packages.txt
# lists when it is missing. Writes "Screenshot <date> at <time>.png" files and an index.tsv
# (file, what it shows) to OUT.
#
#   tools/real_screenshots.sh OUT
set -euo pipefail
out=${1:?usage: tools/real_screenshots.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Desktop programs (the document viewer among them) expect a session bus.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi

missing=()
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done <"$here/real_screenshots_packages.txt"
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/real-screenshots-XXXXXX")
display=:$((90 + RANDOM % 100))
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
sleep 2
# Every window maximised, as most people keep an editor, a viewer or a browser.
cat >"$tmp/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application class="*"><maximized>yes</maximized></application></applications>
</openbox_config>
EOF
openbox --config-file "$tmp/openbox.xml" >/dev/null 2>&1 &
pids+=($!)
sleep 1

count=0
# shot WHAT SECONDS COMMAND...: runs COMMAND, waits, grabs the screen, ends COMMAND.
shot() {
  local what=$1 wait=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$wait"
  count=$((count + 1))
  local name
  name="Screenshot 2026-12-16 at 10.$(printf %02d $((count / 60))).$(printf %02d $((count % 60))).png"
  import -window root "$out/$name"
  # A program that starts slowly leaves the screen black: give it more time.
  local tries=0
  while [ "$(convert "$out/$name" -format '%[max]' info:)" = 0 ] && ((tries < 4)); do
    sleep "$wait"
    import -window root "$out/$name"
    tries=$((tries + 1))
  done
  printf '%s\t%s\n' "$name" "$what" >>"$out/index.tsv"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

: >"$out/index.tsv"
first() { zcat -f "$1" 2>/dev/null | head -c 20000 >"$tmp/$2"; echo "$tmp/$2"; }

# Terminals: manual pages and a listing.
for page in tar grep gzip; do
  shot "xterm: man $page" 4 xterm -geometry 180x52+0+0 -fa Monospace -fs 11 -e man "$page"
done
shot "xterm: a folder listing" 3 xterm -geometry 180x52+0+0 -fa Monospace -fs 11 -e sh -c 'ls -l /usr/share/doc | head -60; sleep 30'

# A text editor on real text files.
shot "mousepad: gzip README" 5 mousepad "$(first /usr/share/doc/gzip/README.gz gzip-README.txt)"
shot "mousepad: zstd README" 5 mousepad "$(first /usr/share/doc/zstd/README.md.gz zstd-README.md)"
shot "mousepad: GNU GPL text" 5 mousepad /usr/share/common-licenses/GPL-3

# A document viewer on PDFs Debian ships.
for pdf in /usr/share/doc/ghostscript/GS9_Color_Management.pdf /usr/share/doc/bzip2/manual.pdf.gz \
  /usr/share/doc/valgrind/valgrind_manual.pdf.gz /usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz; do
  [ -e "$pdf" ] || continue
  local_pdf=$tmp/$(basename "$pdf" .gz)
  zcat -f "$pdf" >"$local_pdf"
  shot "atril: $(basename "$local_pdf")" 7 atril "$local_pdf"
done

# A browser window (tab strip, address bar) on HTML documentation.
chrome=(chromium --no-sandbox --disable-gpu --disable-background-networking --disable-component-update
        --no-first-run --no-default-browser-check --password-store=basic --window-position=0,0
        --window-size=1600,1000)
for page in /usr/share/doc/python3/html/tutorial/index.html /usr/share/doc/ghostscript/html/Use.html \
  /usr/share/doc/ffmpeg/manual/ffmpeg.html /usr/share/doc/python3/html/library/json.html; do
  [ -e "$page" ] || continue
  shot "chromium window: $page" 15 "${chrome[@]}" --user-data-dir="$(mktemp -d "$tmp/chrome-XXXX")" "file://$page"
done

# Pages alone, as headless Chromium draws them.
for page in /usr/share/doc/ffmpeg/manual/faq.html /usr/share/doc/ghostscript/html/Install.html \
  /usr/share/doc/python3/html/howto/sorting.html; do
  [ -e "$page" ] || continue
  count=$((count + 1))
  name="Screenshot 2026-12-16 at 11.00.$(printf %02d "$count").png"
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --no-first-run --user-data-dir="$(mktemp -d "$tmp/chrome-XXXX")" \
    --window-size=1600,1000 --screenshot="$out/$name" "file://$page" >/dev/null 2>&1 || continue
  printf '%s\t%s\n' "$name" "headless chromium: $page" >>"$out/index.tsv"
done

echo "$count screenshots in $out"
