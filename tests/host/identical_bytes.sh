#!/usr/bin/env bash
# The DLL through filterhost.exe under Wine and the native lmfocus tool give
# the same bytes for the same image: PNG, JPEG and BMP outputs of inputs of
# every kind (the sample picture as RGB PNG, an RGBA PNG, a grey PNG, a PNG
# with gamma, chromaticities and a background colour, JPEGs of several
# qualities and subsamplings, progressive and grey, a BMP and the same BMP
# as a DIB without its file header, the others made from the sample with
# ImageMagick; a JPEG with IPTC, makers' segments and an MPF gain map, one
# with a trailer; a larger JPEG whose output is coded in several restart
# segments, at several -j). A JPEG output keeps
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
for input in sample.png rgba.png grey.png colour.png photo.jpg picture.bmp clipboard.dib; do
  for format in png jpg bmp; do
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
# An image already sharpened: more clamping.
cp outputs/native-sample-sharp.png inputs/sharp.png
compare sharp.png twice.png
[ "$status" -eq 0 ] && echo "all identical"
exit "$status"
