#!/bin/sh
# Remakes the OpenDocument fixtures of the analysis tests with LibreOffice:
#   tests/fixtures/describe/memo.odt      from memo.rtf
#   tests/fixtures/describe/features.odt  from features.fodt (flat XML written by hand)
#   tests/fixtures/describe/budget.ods    from budget.csv
#   tests/fixtures/describe/slides.odp    from slides.fodp (flat XML written by hand)
# Installs the packages in packages.txt when soffice is missing (root or sudo).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dest="$here/../../tests/fixtures/describe"
if ! command -v soffice >/dev/null; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends $(grep -v '^#' "$here/packages.txt")
fi
work=$(mktemp -d /tmp/odf-fixtures-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$dest/memo.rtf" "$here/features.fodt" "$here/slides.fodp" "$here/budget.csv" "$work/"
cd "$work"
# A profile of its own, so that a running LibreOffice of the user is left alone.
run() { timeout 300 soffice -env:UserInstallation="file://$work/profile" --headless "$@" >/dev/null; }
run --convert-to odt memo.rtf
run --convert-to odt features.fodt
run --convert-to ods --infilter=CSV:44,34,76,1 budget.csv
run --convert-to odp slides.fodp
cp memo.odt features.odt budget.ods slides.odp "$dest/"
