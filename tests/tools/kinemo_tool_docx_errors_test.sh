#!/bin/sh
# kinemo-tool export-docx refuses what it cannot use and leaves the output file alone: a binary
# Word template, a template that is no Word document, an unknown language, a bad size.
set -u
tool=$1
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo earlier >"$work/out.docx"
printf 'binary' >"$work/template.dot"
printf 'not a zip' >"$work/template.docx"
check() {
  expected=$1
  shift
  (cd "$work" && "$tool" export-docx "$guide" "$work/out.docx" "$@" >"$work/stdout" 2>"$work/err.txt")
  rc=$?
  [ "$rc" -eq "$expected" ] || fail "export-docx $*: exit $rc, not $expected: $(cat "$work/err.txt")"
  [ "$(cat "$work/out.docx")" = earlier ] || fail "export-docx $*: the output was changed"
}
check 1 --template "$work/template.dot"
grep -q '\.dot' "$work/err.txt" || fail "no word about the binary format: $(cat "$work/err.txt")"
check 1 --template "$work/template.docx"
check 1 --language Klingon
check 2 --size 10
check 2 --bogus
# Nothing but the output, the two templates and the captured streams is left in the folder.
[ "$(ls -A "$work" | wc -l)" -eq 5 ] || fail "left behind: $(ls -A "$work")"
# And a good run replaces it.
"$tool" export-docx "$guide" "$work/out.docx" --size 64x48 >/dev/null 2>&1 || fail "export-docx failed"
[ "$(head -c 2 "$work/out.docx")" = PK ] || fail "no package written"
exit 0
