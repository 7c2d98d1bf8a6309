#!/usr/bin/env bash
# Takes the corpus' screenshots of real programs under a virtual display (Xvfb + openbox)
# and writes them, under the machine-made names screenshot tools give, into DEST
# (default: the screenshots/ folder beside this script); pictures already there are kept
# unless FORCE=1 or SHOT-NAME-PATTERN names them. Each program shows a real file
# from a Debian package. Rerun only to refresh the pictures: they differ slightly between
# runs (clocks, cursor, font hinting), so the grades of changed names need a new look.
#
#   bench/naming_corpus/shoot.sh [DEST] [SHOT-NAME-PATTERN]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dest=${1:-$here/screenshots}
only=${2:-}
mkdir -p "$dest"
[ -n "${CORPUS_NO_INSTALL:-}" ] || "$here/install.sh"

work=$(mktemp -d /tmp/corpus-shoot.XXXXXX)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
display=:$((70 + RANDOM % 20))
pids=()

stop_display() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'stop_display; rm -rf "$work"' EXIT

# start_display WIDTHxHEIGHT: a fresh X server with a window manager.
start_display() {
    stop_display
    Xvfb "$display" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

# fill CLASS [W H]: waits for the program's window and gives it the whole screen (or W x H).
fill() {
    local win
    win=$(timeout 60 xdotool search --sync --onlyvisible --class "$1" | tail -1) || return 0
    if [ $# -ge 3 ]; then
        xdotool windowmove "$win" 40 30 windowsize "$win" "$2" "$3" || true
    else
        xdotool windowmove "$win" 0 0 windowsize "$win" 100% 100% || true
    fi
    xdotool windowactivate "$win" 2>/dev/null || true
}

# skip NAME: true when NAME is not asked for, or already taken (without FORCE=1).
skip() {
    if [ -n "$only" ]; then
        [[ "$1" != *$only* ]]
        return
    fi
    [ -z "${FORCE:-}" ] && [ -e "$dest/$1" ]
}

# shot SIZE NAME SETTLE CLASS [W H] -- COMMAND...: runs COMMAND on a fresh display, waits
# SETTLE seconds after its window shows, and grabs the whole screen as DEST/NAME.
shot() {
    local size=$1 name=$2 settle=$3 class=$4
    shift 4
    local geom=()
    while [ "$1" != "--" ]; do geom+=("$1"); shift; done
    shift
    skip "$name" && return 0
    echo "shot: $name ($size): $*" >&2
    start_display "$size"
    "$@" >/dev/null 2>&1 &
    pids+=($!)
    fill "$class" "${geom[@]}"
    sleep "$settle"
    import -window root "$dest/$name"
    stop_display
}

# chrome SIZE NAME URL: a page drawn by headless Chromium at SIZE.
chrome() {
    local size=$1 name=$2 url=$3
    skip "$name" && return 0
    echo "shot: $name ($size): chromium $url" >&2
    local profile
    profile=$(mktemp -d "$work/chrome.XXXXXX")
    (cd "$work" && timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
        --disable-component-update --no-first-run --user-data-dir="$profile" --hide-scrollbars \
        --window-size="${size/x/,}" --screenshot="$dest/$name" "$url" >/dev/null 2>&1)
}

doc=/usr/share/doc
lotpl=/usr/lib/libreoffice/share/template/common
skdata=/usr/lib/python3/dist-packages/skimage/data
cp "$lotpl/personal/CV.ott" "$work/CV.ott"
cp "$lotpl/officorr/Modern_business_letter_serif.ott" "$work/letter.ott"
cp /usr/share/common-licenses/GPL-3 "$work/GPL-3.txt"
zcat /usr/share/doc/gnu-standards/standards.text.gz > "$work/standards.txt"

# Office documents
shot 1920x1080 "Screenshot from 2026-12-10 10-02-11.png" 12 libreoffice -- \
    libreoffice --nologo --norestore --writer "$work/letter.ott"
shot 1366x768 "Screenshot 2026-12-09 at 14.31.07.png" 12 libreoffice -- \
    libreoffice --nologo --norestore --writer "$work/CV.ott"
shot 1440x900 "Screenshot_20261208_091544.png" 12 libreoffice -- \
    libreoffice --nologo --norestore --writer "$work/GPL-3.txt"
shot 1600x900 "Screenshot (14).png" 10 libreoffice -- libreoffice --nologo --norestore

# A text editor with real files
shot 1920x1080 "Screenshot from 2026-12-11 16-40-02.png" 4 mousepad -- mousepad /usr/share/common-licenses/Apache-2.0
shot 1280x800 "Screen Shot 2026-12-07 at 11.12.45 AM.png" 4 mousepad -- mousepad /usr/include/stdio.h
shot 1440x900 "image.png" 4 mousepad 900 700 -- mousepad "$work/standards.txt"

# Terminals: man pages, a listing, a process monitor
shot 1366x768 "Screenshot from 2026-12-12 09-05-33.png" 3 xterm -- xterm -fa Monospace -fs 11 -e man ls
shot 1920x1080 "Screenshot 2026-12-08 at 17.03.59.png" 3 xterm -- \
    xterm -fa Monospace -fs 12 -rv -e man tar
shot 1280x800 "Screenshot_20261206-221408.png" 3 xterm 1000 650 -- xterm -fa Monospace -fs 10 -e man bash
shot 1440x900 "Screenshot 2026-12-05 at 08.47.20.png" 3 xterm -- \
    xterm -fa Monospace -fs 11 -e sh -c 'ls -l /usr/share/doc | head -60; sleep 60'
shot 1600x900 "Untitled.png" 4 xterm -- xterm -fa Monospace -fs 11 -rv -e top

# A PDF viewer with PDFs from /usr/share/doc
shot 1920x1080 "Screenshot from 2026-12-13 13-22-48.png" 5 zathura -- zathura "$doc/r-doc-pdf/manual/R-intro.pdf"
shot 1440x900 "Screenshot 2026-12-04 at 10.00.00.png" 5 zathura -- zathura "$doc/shared-mime-info/shared-mime-info-spec.pdf"
shot 1366x768 "Screenshot_20261203_154210.png" 5 zathura -- zathura "$doc/ghostscript/GS9_Color_Management.pdf"
shot 1600x1000 "Screenshot (15).png" 5 zathura -- zathura "$doc/libtasn1-doc/libtasn1.pdf"

# Web pages: documentation in HTML
chrome 1280x900 "Screenshot 2026-12-02 at 19.45.12.png" "file://$doc/python3.11/html/tutorial/index.html"
chrome 1920x1080 "Screenshot from 2026-12-14 11-18-30.png" "file://$doc/debian-reference-en/docs/ch01.en.html"
chrome 1440x900 "screencapture-file-usr-share-doc-ghostscript-2026-12-01-12_30_10.png" \
    "file://$doc/ghostscript/html/Use.html"
chrome 1366x768 "CleanShot 2026-12-03 at 16.20.44@2x.png" "file://$doc/valgrind/html/quick-start.html"
chrome 1600x900 "Screenshot_20261211-083015.png" "file://$doc/ffmpeg/manual/ffmpeg.html"
chrome 1280x800 "image2.png" "file://$doc/python3.11/html/library/json.html"
shot 1440x900 "Screenshot from 2026-12-15 15-55-05.png" 8 chromium -- \
    chromium --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --no-first-run --no-default-browser-check --user-data-dir="$work/chrome-ui" \
    "file://$doc/python3.11/html/howto/regex.html"

# An image editor, a file manager, settings dialogs, a calculator
shot 1920x1080 "Screenshot 2026-12-06 at 12.14.09.png" 40 gimp -- gimp --no-splash "$skdata/coffee.png"
shot 1440x900 "Screenshot from 2026-12-09 18-01-44.png" 4 pcmanfm -- pcmanfm "$doc"
shot 1366x768 "Screenshot_20261210_174502.png" 4 pcmanfm -- pcmanfm /usr/share/wallpapers
shot 1280x800 "Screenshot 2026-12-11 at 09.30.00.png" 4 lxappearance -- lxappearance
shot 1280x800 "Screenshot (16).png" 3 xcalc -- xcalc
