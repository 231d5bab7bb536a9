#!/bin/sh
# kinemo-tool edit composes move, colour, blink and viewpoint steps; the saved guide plays them
# at its stops as composed, and a wrong motion line leaves OUT alone.
set -u
tool=$1
parts=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat >"$work/compose.txt" <<'SCRIPT'
select
new-chapter Assembly
workpart Tilted
compose
add-move 0 0 10 1
add-turn 0 1 0 90 2
add-screw 1 2 2 720 10 3 -1 4 4
commit
add-stop
add-colour 255 0 0 1
add-blink 0 255 0 3 0.2 0.3
add-stop
camera 10 20 150 0 1 0 10
add-viewpoint Detail
add-flight Detail 2
add-stop
save
SCRIPT
"$tool" edit "$parts" "$work/guide.iv" "$work/compose.txt" 2>"$work/err.txt" || fail "composing: $(cat "$work/err.txt")"
"$tool" state "$work/guide.iv" --stop 1 >"$work/stop1.json" || fail "stop 1 does not play"
grep -q '"time": 7\.' "$work/stop1.json" || fail "the move step does not last 7 s: $(head -1 "$work/stop1.json")"
"$tool" state "$work/guide.iv" --stop 2 | grep -q '"name": "Tilted".*"diffuseColor": \[1, 0, 0\]' ||
  fail "Tilted is not red after the blink"
"$tool" state "$work/guide.iv" --stop 3 | grep -q '"camera": {"position": \[10, 20, 150\]' ||
  fail "the flight does not end at the viewpoint"

printf 'the earlier OUT\n' >"$work/keep.iv"
printf 'workpart Tilted\nadd-turn 0 0 0 90\nsave\n' >"$work/bad.txt"
"$tool" edit "$parts" "$work/keep.iv" "$work/bad.txt" 2>"$work/err.txt"
[ $? -eq 2 ] || fail "a turn about no axis is not the script's fault"
grep -q "bad.txt:2: " "$work/err.txt" || fail "no line named: $(cat "$work/err.txt")"
[ "$(cat "$work/keep.iv")" = "the earlier OUT" ] || fail "OUT was changed"

"$tool" edit --help | grep -q "add-screw AX AY AZ DEGREES DISTANCE \[CX CY CZ\] \[SECONDS\]" || fail "--help lacks add-screw"
echo ok
