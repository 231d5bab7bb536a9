#!/usr/bin/env python3
"""Colours of CAD exports against an independent reader (view3dscene's tovrmlx3d).

Every file is read by tovrmlx3d as it is, and read and saved by kinemo-tool, whose save is read by
tovrmlx3d again. Every shape of the original that has geometry must come back in the same order
with the same diffuse colour (DEF/USE resolved). Our save may hold fewer triangles, never more:
zero-area triangles are dropped, and a shape left with none is saved without geometry. A file
whose original tovrmlx3d refuses is left out; one whose save it refuses is a failure.

usage: cad_colours_check.py KINEMO_TOOL (FILE | FOLDER)... [--limit N]
A folder is searched for .wrl files (sorted; with --limit, every k-th so that about N remain).
Exit 77 (skipped) when tovrmlx3d is missing or no file is found.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

GEOMETRY = {"IndexedFaceSet", "IndexedLineSet", "Box", "Cone", "Cylinder", "Sphere", "Extrusion",
            "ElevationGrid", "IndexedTriangleSet", "TriangleSet", "PointSet", "LineSet"}
DEFAULT_DIFFUSE = (0.8, 0.8, 0.8)


def tag(e):
    return e.tag.split("}")[-1]


def triangles(face_set):
    count = 0
    face = 0
    for v in face_set.get("coordIndex", "").replace(",", " ").split():
        if v == "-1":
            count += max(0, face - 2)
            face = 0
        else:
            face += 1
    return count + max(0, face - 2)


def drawn_shapes(x3d_text, with_empty=False):
    """(diffuse colour, triangle count or None) of every shape with geometry (with_empty: every
    shape), in file order."""
    root = ET.fromstring(x3d_text)
    defined = {}
    shapes = []

    def resolve(e):
        if e.get("USE"):
            return defined.get(e.get("USE"), e)
        if e.get("DEF"):
            defined[e.get("DEF")] = e
        return e

    def walk(e):
        t = tag(e)
        if t == "Shape":
            e = resolve(e)
            colour = DEFAULT_DIFFUSE
            geometry = None
            for child in e:
                ct = tag(child)
                if ct == "Appearance":
                    look = resolve(child)
                    for m in look:
                        if tag(m) == "Material":
                            m = resolve(m)
                            values = m.get("diffuseColor")
                            if values:
                                colour = tuple(float(v) for v in values.replace(",", " ").split()[:3])
                elif ct in GEOMETRY:
                    geometry = resolve(child)
                    for sub in geometry.iter():
                        if sub is not geometry and (sub.get("DEF") or sub.get("USE")):
                            resolve(sub)
            if geometry is not None or with_empty:
                count = triangles(geometry) if geometry is not None and tag(geometry) == "IndexedFaceSet" else None
                shapes.append((colour, count))
            return
        resolve(e)
        for child in e:
            walk(child)

    walk(root)
    return shapes


def independent_read(path, with_empty=False):
    result = subprocess.run(["tovrmlx3d", path, "--encoding", "xml"], capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr
    return drawn_shapes(result.stdout, with_empty), result.stderr


def same_colour(a, b):
    # Our save writes colours with three decimals.
    return all(abs(x - y) <= 0.0006 for x, y in zip(a, b))


def check(tool, path, work):
    original, _ = independent_read(path)
    if original is None:
        return "skipped"
    saved_iv = os.path.join(work, "saved.iv")
    saved = os.path.join(work, "saved.wrl")
    if os.path.exists(saved_iv):
        os.remove(saved_iv)
    result = subprocess.run([tool, "convert", path, saved_iv], capture_output=True, text=True)
    if result.returncode != 0:
        return "kinemo-tool convert failed: " + result.stderr.strip()
    shutil.copyfile(saved_iv, saved)
    ours, warnings = independent_read(saved, with_empty=True)
    if ours is None:
        return "tovrmlx3d refuses our save: " + warnings.strip()
    if len(ours) != len(original):
        return "%d drawn shapes, ours %d" % (len(original), len(ours))
    for i, ((c0, t0), (c1, t1)) in enumerate(zip(original, ours)):
        if not same_colour(c0, c1):
            return "shape %d: colour %s, ours %s" % (i, c0, c1)
        if t0 is not None and t1 is not None and t1 > t0:
            return "shape %d: %d triangles, ours %d" % (i, t0, t1)
    return None


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    if shutil.which("tovrmlx3d") is None:
        print("tovrmlx3d is not installed")
        return 77
    tool = argv[1]
    limit = None
    inputs = []
    rest = argv[2:]
    while rest:
        a = rest.pop(0)
        if a == "--limit":
            limit = int(rest.pop(0))
        else:
            inputs.append(a)
    files = []
    for a in inputs:
        if os.path.isdir(a):
            found = []
            for folder, _, names in os.walk(a):
                found += [os.path.join(folder, n) for n in names if n.lower().endswith(".wrl")]
            found.sort()
            if limit and len(found) > limit:
                step = len(found) / limit
                found = [found[int(i * step)] for i in range(limit)]
            files += found
        elif os.path.isfile(a):
            files.append(a)
    if not files:
        print("no CAD files found")
        return 77
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            problem = check(tool, path, work)
            if problem == "skipped":
                continue
            checked += 1
            if problem:
                failures += 1
                print("FAIL: %s: %s" % (path, problem))
    print("%d files checked, %d failed, %d left out" % (checked, failures, len(files) - checked))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
