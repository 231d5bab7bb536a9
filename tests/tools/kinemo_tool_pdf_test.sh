#!/bin/sh
# kinemo-tool export-pdf on templates from several producers (our script, LibreOffice, qpdf's
# QDF form, Ghostscript, a linearized file, object and cross-reference streams): qpdf accepts
# every output, the template is its unchanged prefix, the 3D stream holds the U3D file, Poppler
# lists the form, the script and the pictures. Encrypted, broken and already exported templates
# and an output naming the template are refused without writing anything.
# Runs in an empty folder: the settings are read from the current folder.
set -u
tool=$1
guide=$2
script=$3
libreoffice=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || fail "no work folder"

python3 "$script" a4.pdf "Test guide" || fail "the template script failed"
cp "$libreoffice" libreoffice.pdf
qpdf --qdf --object-streams=disable a4.pdf qdf.pdf || fail "qpdf --qdf"
qpdf --linearize libreoffice.pdf linearized.pdf || fail "qpdf --linearize"
qpdf --object-streams=generate --compress-streams=y a4.pdf objstreams.pdf || fail "qpdf object streams"
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile=ghostscript.pdf a4.pdf >/dev/null 2>&1 ||
  fail "ghostscript"
grep -q '/Type */ObjStm' objstreams.pdf || fail "the object stream template has no object stream"

"$tool" convert "$guide" reference.u3d >/dev/null 2>&1 || fail "convert to U3D"
for t in a4 libreoffice qdf linearized objstreams ghostscript; do
  out=out-$t.pdf
  "$tool" export-pdf "$guide" $t.pdf $out >log-$t.txt 2>&1 || { cat log-$t.txt; fail "export onto $t"; }
  qpdf --check $out >check-$t.txt 2>&1 || { cat check-$t.txt; fail "qpdf rejects the export onto $t"; }
  grep -qi "warning" check-$t.txt && { cat check-$t.txt; fail "qpdf warns about the export onto $t"; }
  size=$(wc -c <$t.pdf)
  cmp -n "$size" $t.pdf $out || fail "the $t template is not a prefix of its export"
  u3d=$(qpdf --json=2 --json-key=qpdf $out | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
print(next(k[4:-4] for k, v in objects.items() if "stream" in v and v["stream"]["dict"].get("/Subtype") == "/U3D"))')
  [ -n "$u3d" ] || fail "no U3D stream in the export onto $t"
  qpdf --show-object="$u3d" --raw-stream-data $out >stream-$t.u3d || fail "the U3D stream cannot be read"
  cmp stream-$t.u3d reference.u3d || fail "the U3D stream of the export onto $t differs from the U3D file"
  pdfinfo $out >info-$t.txt 2>&1 || fail "pdfinfo rejects the export onto $t"
  grep -q "^Form: *AcroForm" info-$t.txt || fail "pdfinfo finds no form in the export onto $t"
  grep -q "^JavaScript: *yes" info-$t.txt || fail "pdfinfo finds no script in the export onto $t"
  grep -q "^PDF version: *1\.[6-9]" info-$t.txt || fail "the export onto $t is below version 1.6"
  images=$(pdfimages -list $out | tail -n +3 | wc -l)
  [ "$images" -eq 6 ] || fail "pdfimages lists $images pictures in the export onto $t, not 6"
  pdfinfo -js $out | grep -q "initialize();" || fail "the enable button's action is missing onto $t"
done
# A template read through a cross-reference stream is continued by one.
tail -c 2000 out-objstreams.pdf | grep -aq "/Type/XRef" || fail "no cross-reference stream after a streamed template"

# Refusals: nothing is written.
qpdf --encrypt "" owner 256 -- a4.pdf encrypted.pdf || fail "qpdf --encrypt"
"$tool" export-pdf "$guide" encrypted.pdf refused.pdf >log.txt 2>&1 && fail "an encrypted template was taken"
grep -q "encrypted" log.txt || fail "the encrypted template's message does not say so"
head -c 400 a4.pdf >broken.pdf
"$tool" export-pdf "$guide" broken.pdf refused.pdf >/dev/null 2>&1 && fail "a broken template was taken"
"$tool" export-pdf "$guide" out-a4.pdf refused.pdf >log.txt 2>&1 && fail "a template with a 3D annotation was taken"
grep -q "already contains an U3D object" log.txt || fail "the 3D template's message is missing"
"$tool" export-pdf "$guide" a4.pdf refused.pdf --page 2 >/dev/null 2>&1 && fail "page 2 of a one-page template"
"$tool" export-pdf "$guide" a4.pdf refused.pdf --language Klingon >/dev/null 2>&1 && fail "an unknown language"
"$tool" export-pdf "$guide" a4.pdf refused.pdf --width >/dev/null 2>&1 && fail "an option without its value"
[ -e refused.pdf ] && fail "a refused export left an output"
cp a4.pdf same.pdf
"$tool" export-pdf "$guide" same.pdf same.pdf >/dev/null 2>&1 && fail "the output replaced the template"
cmp -s a4.pdf same.pdf || fail "the template was changed"
ls -a | grep -q '^\.out\|XXXX\|^\.same' && fail "a temporary file was left behind"

# The dialog's choices as options, and the ASCII85 filter from the definitions.
printf '[Definitions]\nDefaultPdfStreamFilter=ASCII85Decode\n' >Definitions.txt
"$tool" export-pdf "$guide" a4.pdf options.pdf --page 1 --x 20 --y 30 --width 120 --height 90 --interactive \
  >/dev/null 2>&1 || fail "export with options"
qpdf --check options.pdf >/dev/null 2>&1 || fail "qpdf rejects the ASCII85 export"
grep -aq "/Filter/ASCII85Decode" options.pdf || fail "no ASCII85 stream"
grep -aq "/3DI true" options.pdf || fail "--interactive did not enable interaction"
u3d=$(qpdf --json=2 options.pdf | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
print(next(k[4:-4] for k, v in objects.items() if "stream" in v and v["stream"]["dict"].get("/Subtype") == "/U3D"))')
qpdf --show-object="$u3d" --filtered-stream-data options.pdf >ascii.u3d || fail "the ASCII85 stream does not decode"
cmp ascii.u3d reference.u3d || fail "the ASCII85 stream does not decode to the U3D file"
# 20 mm = 56 points; the 3D window starts 210 points to the right.
grep -aq "/Rect\[266.000000 85.000000 " options.pdf || fail "--x and --y did not place the window"
exit 0
