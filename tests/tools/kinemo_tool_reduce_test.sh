#!/bin/sh
# kinemo-tool reduce: every face set below the node keeps about the asked share of its triangles,
# the others stay as they were, and a fraction outside (0, 1) or an unknown node is refused.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Two tori of 80 x 40 squares (6400 triangles each) under the groups "left" and "right".
python3 - "$work/tori.wrl" <<'PY'
import math, sys
def torus(dx):
    pts, idx = [], []
    n, m = 80, 40
    for i in range(n):
        for j in range(m):
            u, v = 2 * math.pi * i / n, 2 * math.pi * j / m
            r = 1 + 0.35 * math.cos(v)
            pts.append("%.6f %.6f %.6f" % (dx + r * math.cos(u), r * math.sin(u), 0.35 * math.sin(v)))
    at = lambda i, j: (i % n) * m + (j % m)
    for i in range(n):
        for j in range(m):
            idx += [at(i, j), at(i + 1, j), at(i + 1, j + 1), -1, at(i, j), at(i + 1, j + 1), at(i, j + 1), -1]
    return ("Shape { geometry IndexedFaceSet { coord Coordinate { point [ %s ] } coordIndex [ %s ] } }"
            % (", ".join(pts), " ".join(map(str, idx))))
with open(sys.argv[1], "w") as f:
    f.write("#VRML V2.0 utf8\n")
    f.write("DEF left Transform { children [ %s ] }\n" % torus(0))
    f.write("DEF right Transform { children [ %s ] }\n" % torus(3))
PY

triangles() { "$tool" info "$1" 2>/dev/null | python3 -c 'import json, sys; print(json.load(sys.stdin)["triangles"])'; }
[ "$(triangles "$work/tori.wrl")" = 12800 ] || fail "the fixture has $(triangles "$work/tori.wrl") triangles"

"$tool" reduce "$work/tori.wrl" "$work/all.iv" 0.25 >/dev/null 2>&1 || fail "reduce all"
n=$(triangles "$work/all.iv")
[ "$n" -ge 3136 ] && [ "$n" -le 3264 ] || fail "reduced to $n triangles, not 3200 +- 2 %"

"$tool" reduce "$work/tori.wrl" "$work/left.iv" 0.25 --node left >/dev/null 2>&1 || fail "reduce left"
n=$(triangles "$work/left.iv")
[ "$n" -ge 7968 ] && [ "$n" -le 8032 ] || fail "reducing left gave $n triangles, not 1600 + 6400"

for f in 1 1.5; do
  "$tool" reduce "$work/tori.wrl" "$work/x.iv" $f >/dev/null 2>"$work/err.txt" && fail "fraction $f accepted"
  grep -q "Fraction value must be < 1!" "$work/err.txt" || fail "fraction $f: $(cat "$work/err.txt")"
done
for f in 0 -0.5; do
  "$tool" reduce "$work/tori.wrl" "$work/x.iv" $f >/dev/null 2>"$work/err.txt" && fail "fraction $f accepted"
  grep -q "Fraction value must be > 0!" "$work/err.txt" || fail "fraction $f: $(cat "$work/err.txt")"
done
"$tool" reduce "$work/tori.wrl" "$work/x.iv" 0.5 --node nowhere >/dev/null 2>&1 && fail "an unknown node was accepted"
"$tool" reduce "$work/missing.wrl" "$work/x.iv" 0.5 >/dev/null 2>&1 && fail "a missing file was reduced"
exit 0
