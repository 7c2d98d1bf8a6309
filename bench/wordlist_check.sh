#!/usr/bin/env bash
# Which word list the line test should use: titles people wrote against junk, per candidate.
#
#   bench/wordlist_check.sh [BUILD_DIR] [--show]
#
# Titles: the titles and first lines of the PDFs under /usr/share/doc, the <title> and <h1> of
# the HTML pages there (FFmpeg, Ghostscript, Python and the rest installed), and the NAME line
# of the manual pages in section 1. Junk: the lines Tesseract reads on Debian's sample photos
# and desktop wallpapers (not the pictures of text among them),
# and strings of random letters shaped like titles (a fixed seed). Candidates: the wamerican
# lists from small to insane, Hunspell's en_US expanded with its affix rules, and unions.
# Installs what bench/wordlist_packages.txt lists when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
shift || true
tool=$build/bench/quillory_wordlist_check
[ -x "$tool" ] || { echo "build $tool first (-DQUILLORY_BENCH=ON)" >&2; exit 2; }

missing=()
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done <bench/wordlist_packages.txt
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wordlist-check-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# PDFs (many are compressed) through the project's own reader.
mkdir -p "$tmp/pdf"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  case "$f" in
    *.gz) gzip -dc "$f" >"$tmp/pdf/$n.pdf" 2>/dev/null || true ;;
    *) cp "$f" "$tmp/pdf/$n.pdf" ;;
  esac
done < <(find /usr/share/doc -name '*.pdf' -print0 -o -name '*.pdf.gz' -print0 | sort -z)
"$tool" lines "$tmp"/pdf/*.pdf | cut -f2 | sort -u >"$tmp/titles-pdf"

python3 - "$tmp/titles-html" "$tmp/titles-man" <<'EOF'
import glob, gzip, html, os, re, sys
out = open(sys.argv[1], "w")
seen = set()
def emit(s):
    s = " ".join(html.unescape(re.sub(r"<[^>]+>", " ", s)).split())
    if s and s not in seen:
        seen.add(s)
        out.write(s + "\n")
pages = [p for ext in ("html", "htm", "html.gz")
         for p in glob.glob("/usr/share/doc/**/*." + ext, recursive=True)]
for path in sorted(pages):
    try:
        raw = (gzip.open if path.endswith(".gz") else open)(path, "rb").read().decode("utf-8", "replace")
    except OSError:
        continue
    for tag in ("title", "h1"):
        m = re.search(r"<%s[^>]*>(.*?)</%s>" % (tag, tag), raw, re.S | re.I)
        if m:
            emit(m.group(1))
# Manual pages: the words after the dash of the NAME line ("tar \- an archiving utility").
out = open(sys.argv[2], "w")
for path in sorted(glob.glob("/usr/share/man/man1/*.gz")):
    try:
        text = gzip.open(path, "rb").read().decode("utf-8", "replace")
    except OSError:
        continue
    m = re.search(r"^\.S[Hh]\s+\"?NAME\"?\s*\n(.*?)\n\.", text, re.S | re.M)
    if m:
        line = " ".join(m.group(1).split())
        if "\\-" in line:
            emit(line.split("\\-", 1)[1].replace("\\", ""))
EOF

mapfile -d '' photos < <(find /usr/lib/python3/dist-packages/skimage/data /usr/share/matplotlib/mpl-data/sample_data \
  /usr/share/backgrounds -type f \( -name '*.png' -o -name '*.jpg' \) \
  ! -name text.png ! -name bw_text.png ! -name page.png -print0 | sort -z)
"$tool" lines "${photos[@]}" | cut -f2 >"$tmp/junk-ocr"
python3 - "$tmp/junk-random" <<'EOF'
import random, string, sys
rng = random.Random(15)
with open(sys.argv[1], "w") as out:
    for _ in range(2000):
        words = ["".join(rng.choice(string.ascii_lowercase) for _ in range(rng.randint(3, 9)))
                 for _ in range(rng.randint(3, 6))]
        words[0] = words[0].capitalize()
        out.write(" ".join(words) + "\n")
EOF

unmunch /usr/share/hunspell/en_US.dic /usr/share/hunspell/en_US.aff 2>/dev/null >"$tmp/hunspell-en-us"
cat "$tmp"/titles-* >"$tmp/titles-all"
d=/usr/share/dict
lists=($d/american-english $d/american-english-large $d/american-english-huge $d/american-english-insane
       "$tmp/hunspell-en-us" "$d/american-english+$tmp/hunspell-en-us" "$d/american-english-huge+$tmp/hunspell-en-us")
for titles in pdf html man all; do
  echo "== titles from $titles ($(wc -l <"$tmp/titles-$titles") lines), junk read on photos ($(wc -l <"$tmp/junk-ocr") lines)"
  "$tool" score "$tmp/titles-$titles" "$tmp/junk-ocr" "${lists[@]}" "$@"
done
echo "== all titles, random letters ($(wc -l <"$tmp/junk-random") lines)"
"$tool" score "$tmp/titles-all" "$tmp/junk-random" "${lists[@]}"
