#!/bin/sh
# kinemo-tool convert writes U3D by the name OUT.u3d and reads it back; export-xml writes the
# description alone, which parses and names the chapters.
set -u
tool=$1
guide=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work" || fail "no work folder"
"$tool" convert "$guide" guide.u3d >/dev/null 2>&1 || fail "convert to U3D failed"
[ "$(head -c 3 guide.u3d)" = "U3D" ] || fail "guide.u3d does not begin as U3D"
"$tool" convert guide.u3d back.iv >/dev/null 2>&1 || fail "convert from U3D failed"
[ -s U3D_log.txt ] || fail "reading U3D wrote no log"
grep -q "^BlockType: FileHeader" U3D_log.txt || fail "the log names no file header"
"$tool" info back.iv | grep -q '"shapes": [1-9]' || fail "the assembly read back holds no shape"
"$tool" export-xml "$guide" guide.xml >/dev/null 2>&1 || fail "export-xml failed"
xmllint --noout guide.xml || fail "the description does not parse"
grep -q "<u3dChapterName>" guide.xml || fail "the description names no chapter"
"$tool" export-xml "$guide" >/dev/null 2>&1 && fail "export-xml without OUT succeeded"
exit 0
