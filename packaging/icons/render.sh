#!/bin/sh
# Renders the PNG icons from the SVG drawings. The PNGs are committed, so the
# build needs nothing extra; run this only after changing an SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "render.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2; exit 1; }
# 16 px has its own drawing, laid on whole pixels; the others scale the main one.
rsvg-convert -w 16 -h 16 quorvant-16.svg -o quorvant-16.png
for size in 32 48 128 256; do
  rsvg-convert -w "$size" -h "$size" quorvant.svg -o "quorvant-$size.png"
done
