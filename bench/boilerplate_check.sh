#!/usr/bin/env bash
# How often the boilerplate the descriptions pass over (describe/text/boilerplate.h) hits real
# titles, and how much of real licence text it catches.
#
#   bench/boilerplate_check.sh [BUILD_DIR]
#
# Titles: the one-line summaries of the installed packages, the <title> of the HTML pages
# under /usr/share/doc and the one-line descriptions of the manual pages (apropos), each
# distinct line once. Licences: the lines of the texts in /usr/share/common-licenses. Prints
# the titles taken as boilerplate that the line test accepts (each would be lost as a name),
# then the counts for both sets.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
tool=$build/bench/quillory_boilerplate_check
[ -x "$tool" ] || { echo "build $tool first (-DQUILLORY_BENCH=ON)" >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/boilerplate-check-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

{
  dpkg-query -W -f='${binary:Summary}\n'
  grep -rhoi --include='*.htm*' '<title>[^<]*</title>' /usr/share/doc 2>/dev/null | sed 's/<[^>]*>//g' || true
  apropos -l . 2>/dev/null | sed 's/^.* - //' || true
} | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -v '^$' | sort -u >"$tmp/titles"
sed 's/^[[:space:]]*//; s/[[:space:]]*$//' /usr/share/common-licenses/* | grep -v '^$' | sort -u >"$tmp/licences"

echo "== titles taken as boilerplate"
"$tool" <"$tmp/titles"
echo "== licence lines taken as boilerplate: counts only"
"$tool" <"$tmp/licences" >/dev/null
