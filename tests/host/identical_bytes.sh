#!/usr/bin/env bash
# The DLL through filterhost.exe under Wine and the native lmfocus tool give
# the same bytes for the same image.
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
rm -f -- *.png *.bmp
cp "$src/samples/sample.png" sample.png
status=0
compare() {  # compare INPUT OUTPUT
  "$native" "$1" "native-$2" >/dev/null
  "$wine_run" "$prefix" "$filterhost" "$1" "dll-$2" >/dev/null
  if cmp "native-$2" "dll-$2"; then
    echo "identical: $1 -> $2 ($(wc -c <"dll-$2") bytes)"
  else
    echo "DIFFERENT: $1 -> $2"
    status=1
  fi
}
compare sample.png sharp.png
compare sample.png sharp.bmp
compare native-sharp.png twice.png  # an image already sharpened: more clamping
[ "$status" -eq 0 ] && echo "all identical"
exit "$status"
