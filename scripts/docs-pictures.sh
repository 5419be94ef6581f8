#!/usr/bin/env bash
# Makes the README's before/after of a real photo:
#   docs/photo-whole.jpg   the sharpened photo, small, the detail's place framed
#   docs/photo-detail.png  a 200 x 150 crop, before | after, enlarged 3x with
#                          nearest-neighbour so each pixel shows
# The photo is nature/Dune.jpg from Debian's mate-backgrounds (2007 Marco
# Cogoni, 2008 Hylke Bons; GPL-2+), scaled to 1200 px wide and sharpened with
# lmfocus. The same bytes come out on every run. As root on a fresh machine it
# installs what it lacks; lmfocus is built in the image-file benchmark's
# Release folder (scripts/bench-files.sh).
set -eu
cd "$(dirname "$0")/.."
export LC_ALL=C

photo=/usr/share/backgrounds/mate/nature/Dune.jpg
native=build/bench-files-native
convert=/usr/bin/convert   # ImageMagick itself, whatever else is on PATH
width=1200                 # the photo's size before sharpening
crop=200x150+900+180       # seed heads against the sea: fine detail on a plain ground
zoom=3
whole_width=800

# The photo's package (the product does not use it).
./scripts/setup.sh mate-backgrounds

cmake --preset native -B "$native" -DCMAKE_BUILD_TYPE=Release -DLM_FOCUS_TESTS=OFF >/dev/null
cmake --build "$native" -j "$(nproc)" --target lmfocus

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" "$photo" -filter Lanczos -resize "${width}x" -strip "PNG24:$work/before.png"
"$native/bin/lmfocus" "$work/before.png" "$work/after.png" >/dev/null

# The crop of each, enlarged, with a 4-pixel white separator between them.
read -r cw ch cx cy <<<"$(echo "$crop" | tr 'x+' '  ')"
"$convert" \
  \( "$work/before.png" -crop "$crop" +repage -filter point -resize "$((zoom * 100))%" \) \
  \( -size "4x$((ch * zoom))" xc:white \) \
  \( "$work/after.png" -crop "$crop" +repage -filter point -resize "$((zoom * 100))%" \) \
  +append -strip "PNG24:$work/detail.png"

# The whole sharpened photo, scaled down, with the crop's place outlined.
scale() { echo $(($1 * whole_width / width)); }
"$convert" "$work/after.png" -filter Lanczos -resize "${whole_width}x" \
  -fill none -stroke white -strokewidth 2 \
  -draw "rectangle $(scale "$cx"),$(scale "$cy") $(scale $((cx + cw))),$(scale $((cy + ch)))" \
  -strip -quality 85 -sampling-factor 2x2,1x1,1x1 "$work/whole.jpg"

mkdir -p docs
cp "$work/whole.jpg" docs/photo-whole.jpg
cp "$work/detail.png" docs/photo-detail.png
echo "docs-pictures: docs/photo-whole.jpg ($(stat -c %s docs/photo-whole.jpg) bytes)," \
  "docs/photo-detail.png ($(stat -c %s docs/photo-detail.png) bytes)"
