#!/usr/bin/env bash
# Draws the program's icon, assets/icon.png (512 x 512): an open ring in the accent colour with
# a dot in its gap, on a dark rounded tile. The .ico and the Linux icon sizes are made from it
# at build time; run this only to change the picture.
set -euo pipefail
out=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/assets/icon.png}
tile='#10131a' accent='#d0342c'
# The ring: a full circle, its upper-right quarter painted over with the tile, round ends.
convert -size 512x512 xc:none -fill "$tile" -draw "roundrectangle 16,16 495,495 104,104" \
  -fill none -stroke "$accent" -strokewidth 60 -draw "circle 256,256 256,106" \
  -stroke none -fill "$tile" -draw "polygon 256,256 256,64 448,64 448,256" \
  -fill "$accent" -draw "circle 256,106 256,76" -draw "circle 406,256 436,256" \
  -draw "circle 362,150 362,116" \
  -depth 8 -define png:exclude-chunks=date,time -strip "PNG32:$out"
echo "$out"
