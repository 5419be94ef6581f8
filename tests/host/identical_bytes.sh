#!/usr/bin/env bash
# The DLL through filterhost.exe under Wine and the native lmfocus tool give
# the same bytes for the same image: PNG, JPEG, BMP, TIFF and WebP outputs
# of inputs of every kind (the sample picture as RGB PNG, an RGBA PNG, a grey
# PNG, a PNG with gamma, chromaticities and a background colour, JPEGs of
# several qualities and subsamplings, progressive and grey, a BMP and the
# same BMP as a DIB without its file header, TIFFs in strips and tiles, LZW,
# Deflate and JPEG, WebPs lossless, lossy and with alpha, the others made
# from the sample with ImageMagick; a JPEG with IPTC, makers' segments and an
# MPF gain map, one with a trailer; a larger JPEG whose output is coded in
# several restart segments, at several -j). A JPEG output keeps
# a JPEG input's settings, and the options that override them give the same
# bytes too; so do flawed files under the failure levels.
#
#   identical_bytes.sh SOURCE_DIR WORK_DIR NATIVE_TOOL WINE_RUN PREFIX FILTERHOST
#
# NATIVE_TOOL may be empty: then lmfocus is built from SOURCE_DIR with the
# native compiler in WORK_DIR/native-tool (incremental on later runs), so
# the test never depends on another build being there or being up to date.
set -eu
src=$1 work=$2 native=$3 wine_run=$4 prefix=$5 filterhost=$6

mkdir -p "$work"
if [ -z "$native" ]; then
  echo "building the native lmfocus in $work/native-tool"
  # The cross build's environment must not leak into the native one.
  env -u CC -u CXX -u CMAKE_TOOLCHAIN_FILE cmake -S "$src" -B "$work/native-tool" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DLM_FOCUS_TESTS=OFF >/dev/null
  cmake --build "$work/native-tool" --target lmfocus >/dev/null
  native=$work/native-tool/bin/lmfocus
fi

cd "$work"
rm -rf inputs outputs
mkdir inputs outputs
cp "$src/samples/sample.png" inputs/sample.png
convert inputs/sample.png -strip \( -size 480x320 gradient: \) -alpha off -compose CopyOpacity -composite \
  PNG32:inputs/rgba.png
convert inputs/sample.png -strip -colorspace Gray -depth 8 -define png:color-type=0 inputs/grey.png
convert inputs/sample.png -strip -quality 90 inputs/photo.jpg
convert inputs/sample.png -strip -quality 75 -sampling-factor 2x2 inputs/q75-420.jpg
convert inputs/sample.png -strip -quality 60 -sampling-factor 2x1 -interlace JPEG inputs/q60-422-progressive.jpg
convert inputs/sample.png -strip -colorspace Gray -quality 85 inputs/grey-q85.jpg
convert inputs/sample.png BMP3:inputs/picture.bmp
convert inputs/sample.png -strip -set gamma 0.5 -background '#336699' -define png:include-chunk=gAMA,cHRM,bKGD \
  PNG24:inputs/colour.png
tail -c +15 inputs/picture.bmp >inputs/clipboard.dib
convert inputs/sample.png -strip -compress lzw inputs/picture.tif
convert inputs/rgba.png -strip -compress zip -define tiff:tile-geometry=64x64 inputs/rgba-tiles.tif
convert inputs/sample.png -strip -compress jpeg -quality 85 inputs/jpeg-in.tif
convert inputs/sample.png -strip -define webp:lossless=true inputs/lossless.webp
convert inputs/sample.png -strip -quality 80 inputs/lossy.webp
convert inputs/rgba.png -strip -define webp:lossless=true inputs/rgba.webp
# A JPEG with IPTC, makers' segments, extended XMP and an MPF image after
# it (written by this project's own script, tests/imageio/files/jpeg), and
# a camera trailer after a JPEG's end.
cp "$src/tests/imageio/files/jpeg/gain_map_iptc_makers.jpg" inputs/gain-map.jpg
{ cat inputs/photo.jpg; printf 'AXS0 a camera trailer'; } >inputs/trailer.jpg

status=0
compare() {  # compare INPUT OUTPUT [OPTION...]; a tool that fails or crashes fails the check
  local input=$1 output=$2 rc=0
  shift 2
  "$native" --quiet "$@" "inputs/$input" "outputs/native-$output" || rc=$?
  [ "$rc" -eq 0 ] || { echo "FAILED: lmfocus $input -> $output (exit code $rc)"; status=1; return; }
  "$wine_run" "$prefix" "$filterhost" --quiet "$@" "inputs/$input" "outputs/dll-$output" >/dev/null || rc=$?
  [ "$rc" -eq 0 ] || { echo "FAILED: filterhost.exe $input -> $output (exit code $rc)"; status=1; return; }
  if cmp "outputs/native-$output" "outputs/dll-$output"; then
    echo "identical: $input -> $output${*:+ $*} ($(wc -c <"outputs/dll-$output") bytes)"
  else
    echo "DIFFERENT: $input -> $output${*:+ $*}"
    status=1
  fi
}
for input in sample.png rgba.png grey.png colour.png photo.jpg picture.bmp clipboard.dib picture.tif \
             rgba-tiles.tif jpeg-in.tif lossless.webp lossy.webp rgba.webp; do
  for format in png jpg bmp tif webp; do
    compare "$input" "${input%.*}-sharp.$format"
  done
done
for format in png jpg bmp; do
  compare gain-map.jpg "gain-map-sharp.$format"
done
for input in q75-420.jpg q60-422-progressive.jpg grey-q85.jpg trailer.jpg; do
  compare "$input" "${input%.*}-sharp.jpg"
done
compare q75-420.jpg q75-420-q95.jpg --quality 95
compare q75-420.jpg q75-420-444.jpg --subsampling 444
compare q75-420.jpg q75-420-440-progressive.jpg --subsampling 440 --progressive
compare picture.tif picture-none.tif --compression 0
compare picture.tif picture-9.tif --compression 9 -j 1
compare picture.tif picture-j8.tif -j 8
compare photo.jpg photo-lossless.webp --lossless
compare sample.png sample-q60.webp --lossy --quality 60 -j 8
compare lossy.webp lossy-j1.webp -j 1
# Flawed inputs, by the failure levels: stray bytes before a JPEG's end
# marker and a PNG without IEND (whole: written by default), and JPEG and
# PNG files cut at 60 % (written under --fail-on none, the rest filled).
{ head -c -2 inputs/photo.jpg; printf '\x5a%.0s' $(seq 16); printf '\xff\xd9'; } >inputs/stray.jpg
head -c -12 inputs/sample.png >inputs/no-iend.png
head -c $(( $(wc -c <inputs/photo.jpg) * 6 / 10 )) inputs/photo.jpg >inputs/cut.jpg
head -c $(( $(wc -c <inputs/sample.png) * 6 / 10 )) inputs/sample.png >inputs/cut.png
compare stray.jpg stray-sharp.jpg
compare no-iend.png no-iend-sharp.png
compare cut.jpg cut-jpeg-none.png --fail-on none
compare cut.jpg cut-none.jpg --fail-on none
compare cut.png cut-none.png --fail-on none
# A JPEG output of more than one strip (restart segments, coded on several
# threads): the same bytes at any -j, from both tools.
convert inputs/sample.png -strip -resize 1200x800 -quality 88 -sampling-factor 2x2 inputs/large.jpg
for jobs in 1 2 15; do
  compare large.jpg "large-j$jobs.jpg" -j "$jobs"
  cmp outputs/native-large-j1.jpg "outputs/native-large-j$jobs.jpg" ||
    { echo "DIFFERENT: large.jpg at -j 1 and -j $jobs"; status=1; }
done
compare large.jpg large-444.jpg --subsampling 444 -j 4
# The same bytes at any -j, from one tool: TIFF and WebP in and out.
for pair in picture.tif:tif rgba-tiles.tif:tif jpeg-in.tif:webp lossless.webp:webp lossy.webp:tif rgba.webp:webp; do
  input=${pair%%:*} format=${pair##*:}
  "$native" --quiet -j 1 "inputs/$input" "outputs/j1-$input.$format" &&
    "$native" --quiet -j 8 "inputs/$input" "outputs/j8-$input.$format" || { echo "FAILED: lmfocus -j on $input"; status=1; continue; }
  if cmp "outputs/j1-$input.$format" "outputs/j8-$input.$format"; then
    echo "identical at -j 1 and -j 8: $input -> $format"
  else
    echo "DIFFERENT at -j 1 and -j 8: $input -> $format"
    status=1
  fi
done
# An image already sharpened: more clamping.
cp outputs/native-sample-sharp.png inputs/sharp.png
compare sharp.png twice.png
[ "$status" -eq 0 ] && echo "all identical"
exit "$status"
