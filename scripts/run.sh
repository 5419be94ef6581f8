#!/usr/bin/env bash
# The main job: installs what is missing, builds LM_FOCUS.dll and the
# reference host filterhost.exe (Windows x64) and the native tools, then
# sharpens the sample picture with the real DLL under Wine, makes the user's
# zip, and refreshes the README's before/after pair (docs/sample-*.png).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"

# The sample picture is the project's own drawing (samples/make_sample.cpp).
[ -f samples/sample.png ] || build/native/bin/lm_make_sample samples/sample.png
mkdir -p samples/out
./scripts/wine-run.sh "$PWD/build/windows/wineprefix" build/windows/bin/filterhost.exe \
  samples/sample.png samples/out/sample-sharp.png
# The same with the native tool: the bytes must be the same.
build/native/bin/lmfocus samples/sample.png samples/out/sample-sharp-native.png >/dev/null
cmp samples/out/sample-sharp.png samples/out/sample-sharp-native.png
echo "native lmfocus: identical bytes"

mkdir -p docs
cp samples/sample.png docs/sample-before.png
cp samples/out/sample-sharp.png docs/sample-after.png

cpack --config build/windows/CPackConfig.cmake -B build/windows/package >/dev/null
echo "sharpened: samples/out/sample-sharp.png (before/after: docs/sample-before.png, docs/sample-after.png)"
echo "user zip:  $(ls build/windows/package/*.zip)"
