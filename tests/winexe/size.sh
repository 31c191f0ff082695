#!/usr/bin/env bash
# The program as it ships (debug information stripped, symbols kept) stays under 15 MB. The
# bound is there to catch debug information shipped by mistake (the built exe is about 80 MB) or
# a library linked whole twice; the symbol table the crash report reads is 3.3 MB of it.
set -euo pipefail
strip=$1 exe=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$strip" --strip-debug -o "$tmp/shipped.exe" "$exe"
size=$(stat -c %s "$tmp/shipped.exe")
echo "without debug information: $size bytes (built: $(stat -c %s "$exe"))"
[ "$size" -lt $((15 * 1024 * 1024)) ] || { echo "the shipped program is $size bytes, over 15 MB" >&2; exit 1; }
