#!/bin/sh
# kinemo-tool detect-circle on a plate with a hole, moved away from the origin: the plate's face
# near the hole gives the hole, its wall the cylinder inside, a point far from it null; all in
# world coordinates, the axis towards the viewer.
set -u
tool=$1
plate=$2
fail() { echo "FAIL: $*"; exit 1; }
expect() {
  out=$("$tool" detect-circle "$plate" "$1" "$2" "$3" "$4" 2>/dev/null) || fail "detect-circle $* failed"
  [ "$out" = "$5" ] || fail "detect-circle $*: $out, expected $5"
}
expect Plate 103.5 50.3 0 '{"kind": "hole", "centre": [100, 50, 0], "axis": [0, 0, 1], "radius": 2.49999833, "match": 0.71}'
expect 0 103.5 50.3 -3 '{"kind": "hole", "centre": [100, 50, -3], "axis": [0, 0, -1], "radius": 2.49999833, "match": 0.71}'
out=$("$tool" detect-circle "$plate" Plate 102.45 50.2 -1.5 2>/dev/null)
case $out in
  '{"kind": "cylinder inside", "centre": [100, 50, -1.5], "axis": [0, 0, '*'], "radius": 2.49999833, "match": 1.00}') ;;
  *) fail "hole wall: $out" ;;
esac
expect Plate 109 58 0 null
"$tool" detect-circle "$plate" Nowhere 1 2 3 >/dev/null 2>&1 && fail "an unknown node was accepted"
"$tool" detect-circle "$plate" Plate 1 2 >/dev/null 2>&1 && fail "a missing coordinate was accepted"
exit 0
