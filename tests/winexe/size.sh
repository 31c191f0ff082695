#!/usr/bin/env bash
# The program as it ships (debug information stripped, symbols kept) stays under 14 MB.
set -euo pipefail
strip=$1 exe=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$strip" --strip-debug -o "$tmp/shipped.exe" "$exe"
size=$(stat -c %s "$tmp/shipped.exe")
echo "without debug information: $size bytes (built: $(stat -c %s "$exe"))"
[ "$size" -lt $((14 * 1024 * 1024)) ] || { echo "the shipped program is $size bytes, over 14 MB" >&2; exit 1; }
