#!/bin/sh
# kinemo-tool export-moves and the edit line import-moves: a table written, corrected outside
# and read back ends up in the guide written; a table that does not match fails the script.
set -u
tool=$1
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
tab=$(printf '\t')

"$tool" export-moves "$guide" "$work/table.txt" || fail "export-moves"
grep -q "^T${tab}0${tab}Part${tab}1${tab}  2.00${tab}" "$work/table.txt" || fail "no translation line: $(cat "$work/table.txt")"
"$tool" export-moves "$guide" /no/such/folder/table.txt 2>/dev/null && fail "export-moves to a missing folder succeeded"
"$tool" export-moves 2>/dev/null && fail "export-moves without arguments succeeded"

# The translation made twice as long in the same time.
sed "1s/10\.000\$/20.000/" "$work/table.txt" >"$work/edited.txt"
printf 'import-moves %s\nsave\n' "$work/edited.txt" >"$work/script.txt"
"$tool" edit "$guide" "$work/out.iv" "$work/script.txt" 2>"$work/err.txt" || fail "import-moves: $(cat "$work/err.txt")"
"$tool" export-moves "$work/out.iv" "$work/again.txt" || fail "export-moves of the edited guide"
cmp -s "$work/edited.txt" "$work/again.txt" || fail "the saved guide does not hold the table: $(diff "$work/edited.txt" "$work/again.txt")"

# Undone, the guide writes the first table again.
printf 'import-moves %s\nundo\n' "$work/edited.txt" >"$work/undo.txt"
"$tool" edit "$guide" "$work/undone.iv" "$work/undo.txt" 2>"$work/err.txt" || fail "import and undo: $(cat "$work/err.txt")"
"$tool" export-moves "$work/undone.iv" "$work/undone.txt" || fail "export-moves of the undone guide"
cmp -s "$work/table.txt" "$work/undone.txt" || fail "undo left: $(diff "$work/table.txt" "$work/undone.txt")"

# A renamed part: status 1, the line of the script named, OUT untouched.
sed "1s/Part/Bolt/" "$work/table.txt" >"$work/renamed.txt"
printf 'the earlier OUT\n' >"$work/keep.iv"
printf 'undo\nimport-moves %s\n' "$work/renamed.txt" >"$work/bad.txt"
"$tool" edit "$guide" "$work/keep.iv" "$work/bad.txt" 2>"$work/err.txt"
got=$?
[ "$got" -eq 1 ] || fail "renamed part: exit $got ($(cat "$work/err.txt"))"
grep -q "^$work/bad.txt:2: " "$work/err.txt" || fail "renamed part: no line 2 in: $(cat "$work/err.txt")"
[ "$(cat "$work/keep.iv")" = "the earlier OUT" ] || fail "renamed part: OUT was changed"
# A table that is not there is the script's fault.
printf 'import-moves %s\n' "$work/none.txt" >"$work/missing.txt"
"$tool" edit "$guide" "$work/keep.iv" "$work/missing.txt" 2>/dev/null
[ $? -eq 2 ] || fail "missing table: not status 2"
exit 0
