#!/bin/sh
# Installs the pinned npm packages into the build folder (again only when the lockfile changed)
# and runs the player check on each guide with the A4 template; the first guide also on the
# LibreOffice template in English, and once with the text output switched off.
# run_player_test.sh SRC DEPS TOOL A4SCRIPT LIBREOFFICE GUIDE...
set -u
src=$1
deps=$2
tool=$3
a4script=$4
libreoffice=$5
shift 5
guide=$1
fail() { echo "FAIL: $*"; exit 1; }
command -v node >/dev/null || fail "node is not installed (scripts/install-deps)"
command -v npm >/dev/null || fail "npm is not installed (scripts/install-deps)"
mkdir -p "$deps" || fail "no folder for the npm packages"
if ! cmp -s "$src/package-lock.json" "$deps/package-lock.json" || [ ! -d "$deps/node_modules/pdfjs-dist" ]; then
  cp "$src/package.json" "$src/package-lock.json" "$deps/" || fail "cannot copy the package files"
  (cd "$deps" && npm ci --omit=optional --no-audit --no-fund >npm.log 2>&1) || { cat "$deps/npm.log"; fail "npm ci"; }
fi
cp "$src/fake_viewer.mjs" "$src/player_test.mjs" "$deps/" || fail "cannot copy the check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$a4script" "$work/a4.pdf" || fail "the template script failed"
status=0
n=0
for g in "$@"; do
  n=$((n + 1))
  node "$deps/player_test.mjs" "$tool" "$g" "$work/a4.pdf" "$work/a4-$n" || status=1
done
node "$deps/player_test.mjs" "$tool" "$guide" "$libreoffice" "$work/libreoffice" --language English || status=1
node "$deps/player_test.mjs" "$tool" "$guide" "$work/a4.pdf" "$work/quiet" --quiet-text || status=1
exit $status
