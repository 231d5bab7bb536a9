#!/usr/bin/env python3
"""kinemo-tool export-docx writes a package that unzip tests, whose XML parts xmllint accepts and
that LibreOffice converts to PDF with every chapter heading and every panel text of the guide in
order, the texts of text areas somewhere, and one picture per stop, per text after a chapter's
last stop, per secure text and per enclosed character. The expectations come from reading the
guide file here, not from the tool.

usage: kinemo_tool_docx_test.py TOOL GUIDE LANGUAGE   (exit 77: a needed program is missing)"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

tool, guide, language = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
failures = []
for program in ("unzip", "xmllint", "soffice", "pdftotext", "pdfimages"):
    if shutil.which(program) is None:
        print("skipped: no " + program)
        sys.exit(77)


def plain(markup):
    return re.sub(r"<[^>]*>", "", markup)


def read_guide(path):
    """Chapters in file order: (titles by language, steps), a step being ("stop",) or
    ("text", area, texts by language)."""
    lines = open(path, "rb").read().decode("cp1252").split("\n")
    languages = {}
    chapters = []
    pending = None  # what the next text block belongs to
    area = -1
    texts = None
    for line in lines:
        m = re.search(r'<kmxLANGUAGEDEF id = "(\d+)" name = "([^"]*)"', line)
        if m:
            languages[m.group(1)] = m.group(2)
        elif "[ACTION>>NEWGROUP]" in line:
            pending = "chapter"
        elif "[ACTION>>TEXT]" in line:
            pending, area = "text", -1
        elif pending == "text" and re.match(r"# id (-?\d+)", line):
            area = int(line.split()[2])
        elif "[ACTION>>STOP]" in line and chapters:
            chapters[-1][1].append(("stop",))
        elif "<kmxTEXT" in line and pending:
            texts = {}
        elif texts is not None and "<kmxLANGUAGE" in line:
            m = re.search(r'<kmxLANGUAGE id = "(\d+)"[^>]*>(.*)</kmxLANGUAGE>', line)
            if m:
                texts[languages.get(m.group(1), m.group(1))] = m.group(2)
        elif texts is not None and "</kmxTEXT>" in line:
            if pending == "chapter":
                chapters.append((texts, []))
            elif chapters:
                chapters[-1][1].append(("text", area, texts))
            texts, pending = None, None
    order = [languages[k] for k in sorted(languages, key=int)]
    return order, chapters


def shown(texts, order):
    if language in texts:
        return texts[language]
    for name in order:
        if name in texts:
            return texts[name]
    return ""


def normal(text):
    return " ".join(unicodedata.normalize("NFKC", text).split())


order, chapters = read_guide(guide)
headings, panel, boxed, pictures, enclosed = [], [], [], 0, 0
secure = 0
for titles, steps in chapters:
    if not steps:
        continue
    headings.append(plain(shown(titles, order)))
    panel.append(headings[-1])
    pending_text = False
    for step in steps:
        if step[0] == "stop":
            pictures += 1
            pending_text = False
            continue
        text = shown(step[2], order)
        enclosed += len(re.findall(r"<kmxMETA_(CIRCLE|SQUARE)", text))
        if 'mode = "secure"' in text:
            secure += 1
            enclosed += len(re.findall(r"<kmxMETA_(CIRCLE|SQUARE)", text))
        if step[1] >= 0:
            boxed.append(plain(text))
        elif plain(text).strip():
            panel.append(plain(text))
            pending_text = True
    if pending_text:
        pictures += 1
pictures += secure

work = tempfile.mkdtemp(prefix="kinemo_docx_")
try:
    out = os.path.join(work, "guide.docx")
    result = subprocess.run([tool, "export-docx", guide, out, "--language", language, "--size", "320x240"],
                            capture_output=True, timeout=300)
    if result.returncode != 0:
        print("export-docx failed: %s" % result.stderr.decode(errors="replace"))
        sys.exit(1)
    if subprocess.run(["unzip", "-tq", out], capture_output=True).returncode != 0:
        failures.append("unzip -t fails")
    names = subprocess.run(["unzip", "-Z1", out], capture_output=True, text=True).stdout.split()
    for name in names:
        if name.endswith(".xml") or name.endswith(".rels"):
            # unzip takes the name as a pattern: brackets are escaped.
            part = subprocess.run(["unzip", "-p", out, re.sub(r"([\[\]])", r"\\\1", name)], capture_output=True).stdout
            if not part or subprocess.run(["xmllint", "--noout", "-"], input=part,
                                          capture_output=True).returncode != 0:
                failures.append("not well formed: " + name)
    for needed in ("[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                   "word/styles.xml", "word/settings.xml"):
        if needed not in names:
            failures.append("missing part " + needed)

    profile = "file://" + os.path.join(work, "office-profile")
    result = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                             "--outdir", work, out], capture_output=True, timeout=300)
    pdf = os.path.join(work, "guide.pdf")
    if not os.path.exists(pdf):
        print("LibreOffice did not convert the document: %s" % result.stderr.decode(errors="replace"))
        sys.exit(1)
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True).stdout.decode("utf-8")
    # The contents list the headings first; their lines end in dot leaders and page numbers.
    body = normal("\n".join(line for line in text.split("\n") if not re.search(r"\.{5,}\s*\d+\s*$", line)))
    at = 0
    for expected in panel:
        found = body.find(normal(expected), at)
        if found < 0:
            failures.append("not found in order: %r (after %r)" % (expected, body[max(0, at - 40):at]))
        else:
            at = found + len(normal(expected))
    contents = [normal(line) for line in text.split("\n") if re.search(r"\.{5,}\s*\d+\s*$", line)]
    for heading in headings:
        if not any(entry.startswith(normal(heading)) for entry in contents):
            failures.append("no contents entry for %r" % heading)
    for expected in boxed:
        if normal(expected) not in body:
            failures.append("text area text missing: %r" % expected)
    listing = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.split("\n")[2:]
    images = [line for line in listing if line.split() and line.split()[2] == "image"]
    if len(images) != pictures + enclosed:
        failures.append("%d pictures, expected %d stops and trailing texts and %d enclosed characters" %
                        (len(images), pictures, enclosed))
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
