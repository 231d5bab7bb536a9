#!/usr/bin/env python3
"""Writes a one-page A4 PDF template for the PDF export: a title line and a thin frame, nothing else.

usage: make_pdf_template.py OUT.pdf [TITLE]
"""
import sys


def template(title: str) -> bytes:
    escaped = title.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    content = (
        "0.6 G 1 w 20 20 555.28 801.89 re S\n"
        f"BT /F1 18 Tf 28 800 Td ({escaped}) Tj ET\n"
    ).encode("latin-1")
    objects = [
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595.28 841.89]/Resources<</Font<</F1 5 0 R>>>>/Contents 4 0 R>>",
        b"<</Length %d>>\nstream\n" % len(content) + content + b"\nendstream",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        b"<</Producer(make_pdf_template.py)/Title(" + escaped.encode("latin-1") + b")>>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n\r\n" % offset
    out += b"trailer\n<</Size %d/Root 1 0 R/Info 6 0 R>>\nstartxref\n%d\n" % (len(objects) + 1, xref)
    out += b"%%EOF\n"
    return bytes(out)


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    title = sys.argv[2] if len(sys.argv) == 3 else "Assembly guide"
    with open(sys.argv[1], "wb") as f:
        f.write(template(title))
    return 0


if __name__ == "__main__":
    sys.exit(main())
