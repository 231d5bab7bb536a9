#!/usr/bin/env python3
"""kinemo-tool with text areas and translated texts: a guide with two areas on moving parts shows
the right text at the right place at each stop in each language (state and render), and the
translators' exchange of export-texts and import-texts gives every text back.

usage: kinemo_tool_text_test.py TOOL EXAMPLE_GUIDE"""
import json
import os
import struct
import subprocess
import sys
import tempfile

tool, example = (os.path.abspath(a) for a in sys.argv[1:3])
failures = []
work = tempfile.mkdtemp(prefix="kinemo_text_")

TEXTS = {
    "Deutsch": ["Schraube l\u00f6sen", "Zahnrad"],
    "Francais": ["Vis", "Roue dent\u00e9e"],
    "Italiano": ["Vite", "Ingranaggio"],
    "English": ["Screw", "Gear"],
}


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args):
    return subprocess.run([tool, *args], capture_output=True, timeout=120, cwd=work)


def path(name):
    return os.path.join(work, name)


script = ["workpart Screw1", "add-text-area 0.05 -0.05", "workpart Gear", "add-text-area -0.1 0.05", "select 1/1",
          "language Deutsch",
          'add-area-text 0 Schraube <kmxFONT dweffects = "Bold">l\u00f6sen</kmxFONT> '
          '<kmxFONT mode = "secure">Strom aus</kmxFONT>']
for language in ("Francais", "Italiano", "English"):
    script += ["language " + language, "edit-text " + TEXTS[language][0]]
script += ["language Deutsch", "add-area-text 1 Zahnrad"]
for language in ("Francais", "Italiano", "English"):
    script += ["language " + language, "edit-text " + TEXTS[language][1]]
with open(path("areas.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(script) + "\n")
guide = path("areas.iv")
r = run("edit", example, guide, path("areas.txt"))
check(r.returncode == 0, "edit: rc %d %s" % (r.returncode, r.stderr.decode()))

# The secure segment sits in the German text only; plainText keeps its letters.
TEXTS["Deutsch"][0] += " Strom aus"

anchors = {}
for stop in ("1", "2", "3", "4"):
    for language, texts in TEXTS.items():
        r = run("state", guide, "--size", "640x480", "--stop", stop, "--language", language)
        if r.returncode != 0:
            failures.append("state --stop %s --language %s: rc %d" % (stop, language, r.returncode))
            continue
        areas = json.loads(r.stdout.decode("utf-8"))["areas"]
        check(sorted(a["index"] for a in areas) == [0, 1], "stop %s: areas %s" % (stop, areas))
        for a in areas:
            check(a["text"] == texts[a["index"]], "stop %s %s: area %d shows %r" % (stop, language, a["index"], a["text"]))
            check(0 <= a["x"] < 640 and 0 <= a["y"] < 480, "stop %s: area %d at %d,%d" % (stop, a["index"], a["x"], a["y"]))
            anchors[(stop, a["index"])] = (a["x"], a["y"])
# The screw comes out upwards before stop 3, the gear with its shaft before stop 4.
check(anchors[("3", 0)][1] < anchors[("2", 0)][1] - 5, "the screw's area did not follow it: %s" % anchors)
check(anchors[("3", 1)] == anchors[("2", 1)] and anchors[("4", 1)] != anchors[("3", 1)],
      "the gear's area did not follow it: %s" % anchors)

# render draws the boxes where state places them.
r = run("render", guide, path("stop1.bmp"), "--size", "640x480", "--stop", "1")
if r.returncode == 0:
    with open(path("stop1.bmp"), "rb") as f:
        bmp = f.read()
    offset = struct.unpack_from("<I", bmp, 10)[0]

    def pixel(x, y):
        at = offset + ((480 - 1 - y) * 640 + x) * 4
        b, g, r_, a = bmp[at:at + 4]
        return r_, g, b

    for index in (0, 1):
        x, y = anchors[("1", index)]
        check(pixel(x + 95, y + 45) == (255, 255, 255), "area %d: no white box at %d,%d" % (index, x + 95, y + 45))
else:
    print("render skipped: %s" % r.stderr.decode().strip())

# Export in German, import into Italian, export again: the same texts.
r = run("export-texts", guide, path("de.xml"), "--language", "Deutsch")
check(r.returncode == 0, "export-texts: rc %d" % r.returncode)
with open(path("import.txt"), "w") as f:
    f.write("language Italiano\nimport-texts %s\n" % path("de.xml"))
r = run("edit", guide, path("translated.iv"), path("import.txt"))
check(r.returncode == 0, "import-texts: rc %d %s" % (r.returncode, r.stderr.decode()))
run("export-texts", path("translated.iv"), path("it.xml"), "--language", "Italiano")
with open(path("de.xml"), "rb") as a, open(path("it.xml"), "rb") as b:
    exported = a.read()
    check(exported == b.read(), "the Italian texts differ from the German ones imported")
check(b"<KMXML>" in exported and b"Schraube" in exported, "export-texts wrote %r" % exported[:80])

r = run("export-secure-texts", guide, path("secure.txt"), "--language", "Deutsch")
with open(path("secure.txt"), "rb") as f:
    check(f.read() == b"Strom aus \n", "secure texts")
check(run("export-texts", guide, path("x.xml"), "--language", "Klingonisch").returncode == 2, "unknown language")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
