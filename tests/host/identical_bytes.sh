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
# bytes too; so do flawed files under the failure levels. The inputs are
# made and the checks run side by side.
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

# Jobs side by side, at most $slots at once (each tool run is mostly Wine's
# start-up): each one's lines go to a log of its own, shown in the order
# the jobs were queued once all have ended, and a job that fails makes the
# whole check fail.
slots=8
queued=0
running=0
queue() {  # queue COMMAND [ARGS...]
  queued=$((queued + 1))
  local log
  log=$(printf 'outputs/%04d.log' "$queued")
  { "$@" || echo "FAILED: $*"; } >"$log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$slots" ]; then
    wait -n || true
    running=$((running - 1))
  fi
}
drain() {  # waits for every queued job
  wait
  running=0
}

cp "$src/samples/sample.png" inputs/sample.png
queue convert inputs/sample.png -strip \( -size 480x320 gradient: \) -alpha off -compose CopyOpacity -composite \
  PNG32:inputs/rgba.png
queue convert inputs/sample.png -strip -colorspace Gray -depth 8 -define png:color-type=0 inputs/grey.png
queue convert inputs/sample.png -strip -quality 90 inputs/photo.jpg
queue convert inputs/sample.png -strip -quality 75 -sampling-factor 2x2 inputs/q75-420.jpg
queue convert inputs/sample.png -strip -quality 60 -sampling-factor 2x1 -interlace JPEG inputs/q60-422-progressive.jpg
queue convert inputs/sample.png -strip -colorspace Gray -quality 85 inputs/grey-q85.jpg
queue convert inputs/sample.png BMP3:inputs/picture.bmp
queue convert inputs/sample.png -strip -set gamma 0.5 -background '#336699' -define png:include-chunk=gAMA,cHRM,bKGD \
  PNG24:inputs/colour.png
queue convert inputs/sample.png -strip -compress lzw inputs/picture.tif
queue convert inputs/sample.png -strip -compress jpeg -quality 85 inputs/jpeg-in.tif
queue convert inputs/sample.png -strip -define webp:lossless=true inputs/lossless.webp
queue convert inputs/sample.png -strip -quality 80 inputs/lossy.webp
# A JPEG output of more than one strip (restart segments, coded on several
# threads) comes from a larger JPEG.
queue convert inputs/sample.png -strip -resize 1200x800 -quality 88 -sampling-factor 2x2 inputs/large.jpg
drain
queue convert inputs/rgba.png -strip -compress zip -define tiff:tile-geometry=64x64 inputs/rgba-tiles.tif
queue convert inputs/rgba.png -strip -define webp:lossless=true inputs/rgba.webp
drain
tail -c +15 inputs/picture.bmp >inputs/clipboard.dib
# A JPEG with IPTC, makers' segments, extended XMP and an MPF image after
# it (written by this project's own script, tests/imageio/files/jpeg), and
# a camera trailer after a JPEG's end.
cp "$src/tests/imageio/files/jpeg/gain_map_iptc_makers.jpg" inputs/gain-map.jpg
{ cat inputs/photo.jpg; printf 'AXS0 a camera trailer'; } >inputs/trailer.jpg
# Flawed inputs, by the failure levels: stray bytes before a JPEG's end
# marker and a PNG without IEND (whole: written by default), and JPEG and
# PNG files cut at 60 % (written under --fail-on none, the rest filled).
{ head -c -2 inputs/photo.jpg; printf '\x5a%.0s' $(seq 16); printf '\xff\xd9'; } >inputs/stray.jpg
head -c -12 inputs/sample.png >inputs/no-iend.png
head -c $(( $(wc -c <inputs/photo.jpg) * 6 / 10 )) inputs/photo.jpg >inputs/cut.jpg
head -c $(( $(wc -c <inputs/sample.png) * 6 / 10 )) inputs/sample.png >inputs/cut.png

compare() {  # compare INPUT OUTPUT [OPTION...]; a tool that fails or crashes fails the check
  local input=$1 output=$2 rc=0
  shift 2
  "$native" --quiet "$@" "inputs/$input" "outputs/native-$output" || rc=$?
  [ "$rc" -eq 0 ] || { echo "FAILED: lmfocus $input -> $output (exit code $rc)"; return; }
  "$wine_run" "$prefix" "$filterhost" --quiet "$@" "inputs/$input" "outputs/dll-$output" >/dev/null || rc=$?
  [ "$rc" -eq 0 ] || { echo "FAILED: filterhost.exe $input -> $output (exit code $rc)"; return; }
  if cmp "outputs/native-$output" "outputs/dll-$output"; then
    echo "identical: $input -> $output${*:+ $*} ($(wc -c <"outputs/dll-$output") bytes)"
  else
    echo "DIFFERENT: $input -> $output${*:+ $*}"
  fi
}
same_at_any_jobs() {  # same_at_any_jobs INPUT FORMAT: lmfocus alone at -j 1 and -j 8
  local input=$1 format=$2
  "$native" --quiet -j 1 "inputs/$input" "outputs/j1-$input.$format" &&
    "$native" --quiet -j 8 "inputs/$input" "outputs/j8-$input.$format" || { echo "FAILED: lmfocus -j on $input"; return; }
  if cmp "outputs/j1-$input.$format" "outputs/j8-$input.$format"; then
    echo "identical at -j 1 and -j 8: $input -> $format"
  else
    echo "DIFFERENT at -j 1 and -j 8: $input -> $format"
  fi
}
same_file() {  # same_file WHAT FILE_A FILE_B
  if cmp "$2" "$3"; then echo "identical: $1"; else echo "DIFFERENT: $1"; fi
}
for input in sample.png rgba.png grey.png colour.png photo.jpg picture.bmp clipboard.dib picture.tif \
             rgba-tiles.tif jpeg-in.tif lossless.webp lossy.webp rgba.webp; do
  for format in png jpg bmp tif webp; do
    queue compare "$input" "${input%.*}-sharp.$format"
  done
done
for format in png jpg bmp; do
  queue compare gain-map.jpg "gain-map-sharp.$format"
done
for input in q75-420.jpg q60-422-progressive.jpg grey-q85.jpg trailer.jpg; do
  queue compare "$input" "${input%.*}-sharp.jpg"
done
queue compare q75-420.jpg q75-420-q95.jpg --quality 95
queue compare q75-420.jpg q75-420-444.jpg --subsampling 444
queue compare q75-420.jpg q75-420-440-progressive.jpg --subsampling 440 --progressive
queue compare picture.tif picture-none.tif --compression 0
queue compare picture.tif picture-9.tif --compression 9 -j 1
queue compare picture.tif picture-j8.tif -j 8
queue compare photo.jpg photo-lossless.webp --lossless
queue compare sample.png sample-q60.webp --lossy --quality 60 -j 8
queue compare lossy.webp lossy-j1.webp -j 1
queue compare stray.jpg stray-sharp.jpg
queue compare no-iend.png no-iend-sharp.png
queue compare cut.jpg cut-jpeg-none.png --fail-on none
queue compare cut.jpg cut-none.jpg --fail-on none
queue compare cut.png cut-none.png --fail-on none
# The JPEG of several restart segments: the same bytes at any -j, from both
# tools.
for jobs in 1 2 15; do
  queue compare large.jpg "large-j$jobs.jpg" -j "$jobs"
done
queue compare large.jpg large-444.jpg --subsampling 444 -j 4
# The same bytes at any -j, from one tool: TIFF and WebP in and out.
for pair in picture.tif:tif rgba-tiles.tif:tif jpeg-in.tif:webp lossless.webp:webp lossy.webp:tif rgba.webp:webp; do
  queue same_at_any_jobs "${pair%%:*}" "${pair##*:}"
done
drain
for jobs in 2 15; do
  queue same_file "large.jpg at -j 1 and -j $jobs" outputs/native-large-j1.jpg "outputs/native-large-j$jobs.jpg"
done
# An image already sharpened: more clamping.
sharpened_again() { cp outputs/native-sample-sharp.png inputs/sharp.png && compare sharp.png twice.png; }
queue sharpened_again
drain

status=0
for log in outputs/*.log; do
  cat "$log"
  if grep -qE '^(FAILED|DIFFERENT)' "$log"; then status=1; fi
done
[ "$status" -eq 0 ] && echo "all identical"
exit "$status"
