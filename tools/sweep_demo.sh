#!/usr/bin/env bash
# One real sweep of a home folder of mixed files, two days on (libfaketime), then its history,
# the status, and the undo of the day. Everything happens in a temporary HOME and data
# directory, removed afterwards (KEEP=1 keeps them).
#
#   tools/sweep_demo.sh [QUILLORY_BINARY]     (default build/quillory; needs imagemagick,
#                                              faketime and python3)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/quillory}")
[ -x "$bin" ] || { echo "no binary at $bin" >&2; exit 2; }

work=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
export HOME="$work/home" QUILLORY_DATA="$work/data"
unset QUILLORY_API_KEY
mkdir -p "$HOME"/{Desktop,Documents,Downloads} "$QUILLORY_DATA"

shot() {  # shot FILE LINE...
  local out=$1; shift
  local args=(-size 1280x720 xc:white -font DejaVu-Sans -fill black) y=80
  for line in "$@"; do args+=(-pointsize 30 -annotate +50+$y "$line"); y=$((y + 60)); done
  /usr/bin/convert "${args[@]}" "$out"
}
pdf() {  # pdf FILE TITLE BODY
  python3 - "$@" <<'PY'
import sys
out, title, body = sys.argv[1:4]
objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>"]
stream = f"BT /F1 14 Tf 72 720 Td ({body}) Tj ET"
objs.append(f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream")
objs.append(f"<< /Title ({title}) >>")
data, offs = "%PDF-1.4\n", []
for i, o in enumerate(objs, 1):
    offs.append(len(data)); data += f"{i} 0 obj\n{o}\nendobj\n"
x = len(data)
data += f"xref\n0 {len(objs)+1}\n0000000000 65535 f \n" + "".join(f"{o:010d} 00000 n \n" for o in offs)
data += f"trailer\n<< /Size {len(objs)+1} /Root 1 0 R /Info 6 0 R >>\nstartxref\n{x}\n%%EOF\n"
open(out, "w").write(data)
PY
}
docx() {  # docx FILE TEXT
  python3 - "$@" <<'PY'
import sys, zipfile
out, text = sys.argv[1:3]
with zipfile.ZipFile(out, "w") as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", f'<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>{text}</w:t></w:r></w:p></w:body></w:document>')
PY
}

# Screenshots with text, three of one folder alike (numbered), one in another folder.
shot "$HOME/Desktop/Screenshot 2026-12-10 at 09.14.03.png" "Quarterly budget review summary" "Revenue 1,204 Expenses 880"
shot "$HOME/Desktop/Screenshot 2026-12-10 at 09.15.11.png" "Quarterly budget review summary" "Revenue 1,310 Expenses 902"
shot "$HOME/Desktop/Screen Shot 2026-12-11 at 16.02.45.png" "Customer onboarding checklist draft" "Step 1 create the account"
shot "$HOME/Downloads/Screenshot_20261212_101500.png" "Quarterly budget review summary" "Draft for the board"
shot "$HOME/Desktop/Screenshot 2026-12-12 at 11.00.00.png" "x7 #" ""
# PDFs with a title, a docx, photos, user-named documents.
pdf "$HOME/Downloads/download.pdf" "Travel plans for the summer" "Flights and hotels for the trip"
pdf "$HOME/Documents/Untitled.pdf" "Annual performance review form" "Employee name and goals"
docx "$HOME/Documents/Document1.docx" "Weekly team meeting agenda. Items to discuss."
cp /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg "$HOME/Downloads/IMG_2041.jpg" 2>/dev/null || \
  /usr/bin/convert -size 800x600 gradient:skyblue-green "$HOME/Downloads/IMG_2041.jpg"
/usr/bin/convert -size 800x600 plasma:fractal "$HOME/Downloads/DSC_0007.jpg"
echo "Notes on the garden fence" > "$HOME/Documents/Garden fence notes.txt"
echo "Rent 900" > "$HOME/Documents/Household budget.csv"
# A code tree: its node_modules and .git are never touched.
mkdir -p "$HOME/Documents/webapp/node_modules/left-pad" "$HOME/Documents/webapp/.git/objects"
echo "module.exports = 1" > "$HOME/Documents/webapp/node_modules/left-pad/index.js"
cp "$HOME/Desktop/Screenshot 2026-12-10 at 09.14.03.png" "$HOME/Documents/webapp/node_modules/left-pad/Screenshot 1.png"
echo "ref" > "$HOME/Documents/webapp/.git/objects/Untitled"
echo "print('hi')" > "$HOME/Documents/webapp/main.py"

before=$(cd "$HOME" && find . -type f | sort)
echo "== files before"; echo "$before"

faked() { NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" faketime -f '+2d' "$@"; }

echo; echo "== faketime -f '+2d' quillory sweep"
start=$(date +%s%N)
faked "$bin" sweep
echo "(took $(( ($(date +%s%N) - start) / 1000000 )) ms)"
echo; echo "== files after"; (cd "$HOME" && find . -type f | sort)
echo; echo "== quillory history"; faked "$bin" history
echo; echo "== quillory status"; faked "$bin" status
day=$(faked date -u +%F)
echo; echo "== quillory undo $day"; "$bin" undo "$day"
after=$(cd "$HOME" && find . -type f | sort)
if [ "$before" = "$after" ]; then echo "every file is back under its old name"; else echo "files differ after undo:"; diff <(echo "$before") <(echo "$after") || true; fi
