#!/bin/sh
# kinemo-tool edit: scripts of the commands in the table run, and each kind of error gives its
# exit status, names the script's line and leaves OUT as it was.
set -u
tool=$1
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A working script writes OUT; a saved copy and the final one are alike.
printf '# switch the texts\n\nlanguage Deutsch\nundo\nredo\nsave\nlanguage "English"\n' >"$work/ok.txt"
"$tool" edit "$guide" "$work/out.iv" "$work/ok.txt" 2>"$work/err.txt" || fail "working script: $(cat "$work/err.txt")"
[ -s "$work/out.iv" ] || fail "OUT not written"
"$tool" state "$work/out.iv" >/dev/null || fail "OUT does not read back"
# Standard input serves when no script is named.
printf 'undo\n' | "$tool" edit "$guide" "$work/stdin.iv" 2>"$work/err.txt" || fail "script from stdin: $(cat "$work/err.txt")"
[ -s "$work/stdin.iv" ] || fail "OUT not written from stdin script"

# An author adds a chapter of steps, rearranges and translates them, and the saved guide plays.
printf 'select\nnew-chapter Fitting the lid\nadd-appear Part Lid\nadd-pause 500\nadd-text Lift the lid\nadd-stop\nadd-disappear Lid\nselect 3/3\nmove-down\nlanguage Deutsch\nselect 3/3\nedit-text Deckel anheben\nlanguage English\nundo\nredo\nsave\n' >"$work/author.txt"
"$tool" edit "$guide" "$work/author.iv" "$work/author.txt" 2>"$work/err.txt" || fail "authoring script: $(cat "$work/err.txt")"
"$tool" state "$work/author.iv" --chapter 3 --stop 1 --language Deutsch >"$work/stop.json" || fail "authored guide does not play"
grep -q '"chapter": "Fitting the lid".*"text": "Deckel anheben"' "$work/stop.json" || fail "authored stop: $(head -1 "$work/stop.json")"
"$tool" state "$work/author.iv" --chapter 3 --end | grep -q '"name": "Lid", "visible": false' || fail "Lid still shown at the end"
# check STATUS LINE SCRIPT-TEXT: the run fails with STATUS, says SCRIPT:LINE:, OUT untouched.
check() {
  status=$1 line=$2 text=$3
  printf 'the earlier OUT\n' >"$work/keep.iv"
  printf "$text" >"$work/bad.txt"
  "$tool" edit "$guide" "$work/keep.iv" "$work/bad.txt" 2>"$work/err.txt"
  got=$?
  [ "$got" -eq "$status" ] || fail "'$text': exit $got, wanted $status ($(cat "$work/err.txt"))"
  grep -q "^$work/bad.txt:$line: " "$work/err.txt" || fail "'$text': no line $line in: $(cat "$work/err.txt")"
  [ "$(cat "$work/keep.iv")" = "the earlier OUT" ] || fail "'$text': OUT was changed"
}
check 2 3 'undo\n\nbogus\n'
check 2 2 '# comment\nundo too many\n'
check 2 1 'language Klingon\n'
check 2 4 'save\nundo\n\nlanguage\n'
# A "save" before a failing line does not leave its OUT behind either.
check 2 2 'save\nlanguage Klingon\n'
# A pause that is not a number of milliseconds is the script's fault.
check 2 2 'select 1/2\nadd-pause -5\n'

# A file that does not read is status 1; OUT untouched.
printf 'the earlier OUT\n' >"$work/keep.iv"
printf 'undo\n' >"$work/one.txt"
"$tool" edit "$work/missing.iv" "$work/keep.iv" "$work/one.txt" 2>"$work/err.txt"
[ $? -eq 1 ] || fail "unreadable FILE: not status 1"
grep -q "one.txt:0: " "$work/err.txt" || fail "unreadable FILE: $(cat "$work/err.txt")"
[ "$(cat "$work/keep.iv")" = "the earlier OUT" ] || fail "unreadable FILE: OUT was changed"
# An OUT that cannot be written is status 1, named at the save that failed.
printf 'undo\nsave\n' >"$work/save.txt"
"$tool" edit "$guide" "$work/no/such/dir/out.iv" "$work/save.txt" 2>"$work/err.txt"
[ $? -eq 1 ] || fail "unwritable OUT: not status 1"
grep -q "save.txt:2: " "$work/err.txt" || fail "unwritable OUT: $(cat "$work/err.txt")"

# --help lists every script command of the table.
"$tool" edit --help >"$work/help.txt" || fail "edit --help failed"
for c in undo redo save "language NAME" "select \\[ITEMS\\]" "add-appear NODE..." cut paste; do
  grep -q "^  $c" "$work/help.txt" || fail "edit --help lacks '$c'"
done
exit 0
