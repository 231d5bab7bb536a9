#!/bin/sh
# kinemo-tool --help lists only commands this build carries out: each one listed, run without its
# arguments, answers with its own usage or error, never that it is missing from the build.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" --help >"$work/help.txt" 2>&1 || fail "--help failed"
commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' "$work/help.txt")
[ -n "$commands" ] || fail "--help lists no command: $(cat "$work/help.txt")"
for c in $commands; do
  (cd "$work" && TMPDIR=$work "$tool" "$c" >/dev/null 2>"$work/err.txt")
  if grep -qi "not available\|unknown command" "$work/err.txt"; then
    fail "--help lists '$c', which answers: $(cat "$work/err.txt")"
  fi
done
exit 0
