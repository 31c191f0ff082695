#!/usr/bin/env bash
# Makes the archives of the unpacking benchmarks once, with git archive as GitHub does:
#   big.zip     this machine's /usr/include and /usr/share/doc (about 115 MB, 16,000 entries)
#   big200.zip  the same tree and about 90 MB of incompressible files (about 200 MB)
# Usage: unzip-archives.sh OUTDIR
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)  # the work below runs elsewhere
[ -f "$out/big.zip" ] && [ -f "$out/big200.zip" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp -a /usr/include include
cp -a /usr/share/doc doc
git init -q .
git add -A . >/dev/null 2>&1
git -c user.name=bench -c user.email=bench@localhost commit -qm tree
git archive --format=zip --prefix=big-main/ HEAD > "$out/big.zip.part"
mkdir blobs
for i in 1 2 3 4 5 6 7 8; do head -c 12M /dev/urandom > "blobs/blob-$i.bin"; done
git add blobs
git -c user.name=bench -c user.email=bench@localhost commit -qm blobs
git archive --format=zip --prefix=big200-main/ HEAD > "$out/big200.zip.part"
mv "$out/big.zip.part" "$out/big.zip"
mv "$out/big200.zip.part" "$out/big200.zip"
