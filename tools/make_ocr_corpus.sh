#!/usr/bin/env bash
# Draws a small corpus of screenshot-like pictures with ImageMagick, each NAME.png with the
# lines it shows in NAME.txt (one line each, as a reader would take them). Light and dark
# themes, dialogs, web pages, terminals, documents, tables and chats, at 1x (1600 px wide)
# and 2x (2560 px wide) scale.
#
#   tools/make_ocr_corpus.sh OUT_DIR
#
# Needs Debian's imagemagick and fonts-dejavu-core.
set -euo pipefail
out=${1:?usage: make_ocr_corpus.sh OUT_DIR}
mkdir -p "$out"
IM=/usr/bin/convert
SANS=DejaVu-Sans
BOLD=DejaVu-Sans-Bold
MONO=DejaVu-Sans-Mono
SERIF=DejaVu-Serif

# shot NAME SCALE WIDTH HEIGHT BACKGROUND then drawing items, each "KIND|ARGS":
#   rect|x0,y0,x1,y1|colour          a filled rectangle
#   text|x,y|size|font|colour|words  a line of text (recorded in NAME.txt)
#   mark|x,y|size|font|colour|words  text not recorded (icons, decorations)
shot() {
  local name=$1 scale=$2 w=$3 h=$4 bg=$5
  shift 5
  local args=(-size "$((w * scale))x$((h * scale))" "xc:$bg")
  : >"$out/$name.txt"
  local item kind a b c d e
  for item in "$@"; do
    IFS='|' read -r kind a b c d e <<<"$item"
    case $kind in
      rect)
        IFS=, read -r x0 y0 x1 y1 <<<"$a"
        args+=(-fill "$b" -draw "rectangle $((x0 * scale)),$((y0 * scale)) $((x1 * scale)),$((y1 * scale))")
        ;;
      text | mark)
        IFS=, read -r x y <<<"$a"
        args+=(-font "$c" -pointsize "$((b * scale))" -fill "$d" -annotate "+$((x * scale))+$((y * scale))" "$e")
        [ "$kind" = text ] && printf '%s\n' "$e" >>"$out/$name.txt"
        ;;
    esac
  done
  # 8-bit RGB, as screen-capture tools write.
  "$IM" "${args[@]}" -depth 8 "PNG24:$out/$name.png"
}

for s in 1 2; do
  # Settings window, light: a side bar beside the content (two columns side by side).
  shot "settings-light-${s}x" $s 1600 1000 '#ffffff' \
    'rect|0,0,1600,40|#e8e8e8' 'text|16,27|15|'$BOLD'|#202020|System Preferences' \
    'rect|0,40,280,1000|#f3f3f3' \
    'text|24,90|15|'$SANS'|#202020|General' 'text|24,130|15|'$SANS'|#202020|Appearance' \
    'text|24,170|15|'$SANS'|#202020|Accounts' 'text|24,210|15|'$SANS'|#202020|Notifications' \
    'text|24,250|15|'$SANS'|#202020|Privacy and security' \
    'text|320,100|22|'$BOLD'|#202020|Notifications' \
    'text|320,150|15|'$SANS'|#303030|Show previews when the screen is unlocked' \
    'text|320,190|15|'$SANS'|#303030|Allow notifications from calendar events' \
    'text|320,230|15|'$SANS'|#303030|Play a sound for new messages' \
    'text|320,270|15|'$SANS'|#606060|Quiet hours start at ten in the evening'
  # The same, dark.
  shot "settings-dark-${s}x" $s 1600 1000 '#1e1e1e' \
    'rect|0,0,1600,40|#323233' 'text|16,27|15|'$BOLD'|#e0e0e0|Display Settings' \
    'rect|0,40,280,1000|#252526' \
    'text|24,90|15|'$SANS'|#cccccc|Displays' 'text|24,130|15|'$SANS'|#cccccc|Night light' \
    'text|24,170|15|'$SANS'|#cccccc|Power and battery' 'text|24,210|15|'$SANS'|#cccccc|Keyboard shortcuts' \
    'text|320,100|22|'$BOLD'|#f0f0f0|Night light' \
    'text|320,150|15|'$SANS'|#d4d4d4|Warmer colours after sunset reduce eye strain' \
    'text|320,190|15|'$SANS'|#d4d4d4|Schedule from sunset to sunrise' \
    'text|320,230|15|'$SANS'|#a0a0a0|Colour temperature is set to medium'
  # Dialog: white title on a dark title bar, message, buttons.
  shot "dialog-${s}x" $s 1600 1000 '#d8d8d8' \
    'rect|500,300,1100,620|#ffffff' 'rect|500,300,1100,340|#2b5797' \
    'text|520,328|16|'$BOLD'|#ffffff|Save changes to Budget review' \
    'text|530,400|15|'$SANS'|#202020|Your changes will be lost if you close without saving' \
    'text|530,440|15|'$SANS'|#202020|The document was last saved two hours ago' \
    'rect|820,550,940,590|#e0e0e0' 'text|845,577|15|'$SANS'|#202020|Cancel' \
    'rect|960,550,1080,590|#2b5797' 'text|1000,577|15|'$SANS'|#ffffff|Save'
  # Web page: navigation bar, title, paragraphs, a right column.
  shot "web-${s}x" $s 1600 1000 '#ffffff' \
    'rect|0,0,1600,60|#f6f8fa' 'text|30,38|16|'$BOLD'|#24292f|Garden Journal' \
    'text|700,38|15|'$SANS'|#24292f|Articles' 'text|820,38|15|'$SANS'|#24292f|Recipes' \
    'text|940,38|15|'$SANS'|#24292f|About us' \
    'text|80,140|30|'$BOLD'|#111111|Growing tomatoes on a small balcony' \
    'text|80,200|16|'$SERIF'|#333333|Tomatoes need at least six hours of sunlight every day.' \
    'text|80,230|16|'$SERIF'|#333333|Choose a deep pot and water the soil in the morning.' \
    'text|80,260|16|'$SERIF'|#333333|Feed the plants every two weeks once flowers appear.' \
    'rect|1150,100,1550,600|#f0f4f8' 'text|1170,140|17|'$BOLD'|#111111|Popular this week' \
    'text|1170,180|15|'$SANS'|#0645ad|Winter herbs indoors' 'text|1170,215|15|'$SANS'|#0645ad|Saving seeds from squash'
  # Terminal, dark.
  shot "terminal-dark-${s}x" $s 1600 1000 '#000000' \
    'rect|0,0,1600,34|#2d2d2d' 'text|700,23|14|'$SANS'|#dddddd|user@host: ~/projects' \
    'text|10,70|15|'$MONO'|#00d000|user@host:~/projects$ git status' \
    'text|10,95|15|'$MONO'|#e0e0e0|On branch main' \
    'text|10,120|15|'$MONO'|#e0e0e0|Your branch is up to date with origin/main.' \
    'text|10,170|15|'$MONO'|#e0e0e0|Changes not staged for commit:' \
    'text|10,195|15|'$MONO'|#ff5050|modified: src/report/summary.cpp' \
    'text|10,245|15|'$MONO'|#00d000|user@host:~/projects$ make test'
  # Terminal, light.
  shot "terminal-light-${s}x" $s 1600 1000 '#fdf6e3' \
    'text|10,40|15|'$MONO'|#073642|$ ls -l reports' \
    'text|10,65|15|'$MONO'|#073642|total 24' \
    'text|10,90|15|'$MONO'|#073642|-rw-r--r-- 1 ann staff 4096 May 2 budget.csv' \
    'text|10,115|15|'$MONO'|#073642|-rw-r--r-- 1 ann staff 8192 May 3 minutes.txt' \
    'text|10,140|15|'$MONO'|#073642|$ wc -l minutes.txt'
  # Document in a word processor: page on grey, toolbar.
  shot "document-${s}x" $s 1600 1000 '#e6e6e6' \
    'rect|0,0,1600,70|#f8f8f8' 'mark|20,45|15|'$SANS'|#333333|B  I  U' \
    'rect|300,90,1300,1000|#ffffff' \
    'text|380,170|24|'$BOLD'|#000000|Minutes of the annual meeting' \
    'text|380,230|15|'$SERIF'|#000000|The meeting opened at nine with twelve members present.' \
    'text|380,260|15|'$SERIF'|#000000|The treasurer presented the accounts for the past year.' \
    'text|380,290|15|'$SERIF'|#000000|Members agreed to raise the yearly fee by five pounds.' \
    'text|380,320|15|'$SERIF'|#000000|The next meeting will be held in the village hall.'
  # Table: columns of cells.
  shot "table-${s}x" $s 1600 1000 '#ffffff' \
    'rect|0,0,1600,40|#217346' 'text|20,27|15|'$BOLD'|#ffffff|Expenses' \
    'text|40,100|15|'$BOLD'|#000000|Item' 'text|400,100|15|'$BOLD'|#000000|Month' 'text|700,100|15|'$BOLD'|#000000|Amount' \
    'text|40,140|15|'$SANS'|#000000|Office rent' 'text|400,140|15|'$SANS'|#000000|March' 'text|700,140|15|'$SANS'|#000000|1200.00' \
    'text|40,180|15|'$SANS'|#000000|Printer paper' 'text|400,180|15|'$SANS'|#000000|April' 'text|700,180|15|'$SANS'|#000000|45.90'
  # Chat: bubbles left and right.
  shot "chat-${s}x" $s 1600 1000 '#ffffff' \
    'rect|0,0,1600,50|#075e54' 'text|20,33|17|'$BOLD'|#ffffff|Family group' \
    'rect|40,100,700,150|#f0f0f0' 'text|60,132|15|'$SANS'|#111111|Are we still meeting for lunch on Sunday?' \
    'rect|900,180,1560,230|#dcf8c6' 'text|920,212|15|'$SANS'|#111111|Yes, the table is booked for one o clock' \
    'rect|40,260,700,310|#f0f0f0' 'text|60,292|15|'$SANS'|#111111|Great, I will bring the dessert'
  # Mail: message list beside the reading pane.
  shot "mail-${s}x" $s 1600 1000 '#ffffff' \
    'rect|0,0,500,1000|#f5f5f5' \
    'text|20,60|15|'$BOLD'|#111111|Invoice for March' 'text|20,85|13|'$SANS'|#666666|Accounts team' \
    'text|20,140|15|'$BOLD'|#111111|Team lunch on Friday' 'text|20,165|13|'$SANS'|#666666|Office manager' \
    'text|540,70|22|'$BOLD'|#111111|Invoice for March' \
    'text|540,120|15|'$SANS'|#333333|Please find the invoice for March attached.' \
    'text|540,150|15|'$SANS'|#333333|Payment is due within thirty days.'
done
