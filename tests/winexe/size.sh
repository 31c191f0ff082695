#!/usr/bin/env bash
# The stripped program stays under 20 MB.
set -euo pipefail
strip=$1 exe=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$strip" -o "$tmp/stripped.exe" "$exe"
size=$(stat -c %s "$tmp/stripped.exe")
echo "stripped: $size bytes"
[ "$size" -lt $((20 * 1024 * 1024)) ] || { echo "the stripped program is $size bytes, over 20 MB" >&2; exit 1; }
