#!/bin/sh
# kinemo-tool pick against kinemo-tool render: on a grid of pixels, the part whose colour render
# drew there is the part pick names (scaled, rotated and nested parts in front of each other), and
# the background picks nothing. Then measure's answer and its refusals. Exits 77 (skipped) where
# no OpenGL drawing is possible.
set -u
tool=$1
scene=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if ! "$tool" render "$scene" "$work/parts.png" --size 96x72 2>"$work/err.txt"; then
  grep -q "no OpenGL" "$work/err.txt" && exit 77
  cat "$work/err.txt"
  fail "render"
fi
python3 - "$tool" "$scene" "$work/parts.png" <<'PY' || fail "pick against render"
import json, struct, subprocess, sys, zlib
tool, scene, png = sys.argv[1:4]
data = open(png, "rb").read()
w, h = struct.unpack(">II", data[16:24])
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
stride = w * 4
rows, prev = [], bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line

def part(x, y):
    r, g, b = rows[y][4 * x:4 * x + 3]
    if max(r, g, b) < 24:
        return None
    names = ["Red", "Green", "Blue"]
    k = max(range(3), key=lambda i: (r, g, b)[i])
    return names[k] if (r, g, b)[k] > 2 * sorted((r, g, b))[1] else "?"

def pick(x, y):
    out = subprocess.run([tool, "pick", scene, str(x), str(y), "--size", "%dx%d" % (w, h)],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)

checked = seen = 0
names = set()
for y in range(1, h - 1, 4):
    for x in range(1, w - 1, 4):
        drawn = part(x, y)
        # Pixels on an outline may mix two parts: only those inside one colour count.
        if drawn == "?" or any(part(x + dx, y + dy) != drawn for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            continue
        got = pick(x, y)
        checked += 1
        if drawn is None:
            if got["node"] != -1 or got["point"] is not None:
                sys.exit("background at %d %d picked %s" % (x, y, got))
            continue
        seen += 1
        names.add(drawn)
        if got["name"] != drawn:
            sys.exit("pixel %d %d shows %s, pick names %s" % (x, y, drawn, got["name"]))
        if abs(sum(c * c for c in got["normal"]) - 1) > 1e-4 or got["distance"] <= 0:
            sys.exit("pixel %d %d: bad normal or distance %s" % (x, y, got))
if names != {"Red", "Green", "Blue"} or seen < 20 or checked - seen < 20:
    sys.exit("too few pixels checked: %d parts %s, %d background" % (seen, sorted(names), checked - seen))
PY

out=$("$tool" measure "$scene" 48 36 48 36 --size 96x72) || fail "measure one point"
[ "$out" = '{"distance": 0, "direction": null, "vector": [0, 0, 0]}' ] || fail "measure equal points: $out"
out=$("$tool" measure "$scene" 40 36 50 36 --size 96x72) || fail "measure"
python3 - "$out" <<'PY' || fail "measure across the green part: $out"
import json, math, sys
m = json.loads(sys.argv[1])
d, v = m["direction"], m["vector"]
assert abs(math.sqrt(sum(c * c for c in v)) - m["distance"]) < 1e-6
assert all(abs(d[i] * m["distance"] - v[i]) < 1e-6 for i in range(3))
assert abs(m["distance"] - 1.630542) < 1e-4 and abs(v[2]) < 1e-5 and d[0] > 0.9999
PY
"$tool" measure "$scene" 0 0 48 36 --size 96x72 2>/dev/null && fail "measure from the background"
"$tool" pick "$scene" 96 10 --size 96x72 2>/dev/null; [ $? -eq 2 ] || fail "pixel outside the picture"
"$tool" pick "$scene" 1 2 --bogus 2>/dev/null; [ $? -eq 2 ] || fail "unknown option"
"$tool" pick "$work/none.wrl" 1 2 2>/dev/null; [ $? -eq 1 ] || fail "missing file"
exit 0
