#!/usr/bin/env bash
# The main job: installs what is missing, builds LM_FOCUS.dll and the
# reference host filterhost.exe (Windows x64) and the native tools, then
# sharpens the sample picture with the real DLL under Wine, checks that the
# native tool gives the same bytes, and makes the user's zip (with its
# SHA256SUMS) and the Debian package of lmfocus. It writes only build/ and
# samples/out/; the README's pictures in docs/ are refreshed by
# scripts/refresh-docs.sh.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"

# The sample picture is the project's own drawing (samples/make_sample.cpp).
[ -f samples/sample.png ] || build/native/bin/lm_make_sample samples/sample.png

# filterhost.exe with the DLL under Wine against the native lmfocus: the
# same script as the host_identical_bytes test, in one Wine session (one
# display and Wine's background processes for all its runs), in the user's
# locale.
work=$PWD/build/windows/main-job
prefix=$PWD/build/windows/wineprefix
./scripts/wine-run.sh --session "$prefix" \
  bash tests/host/identical_bytes.sh "$PWD" "$work" "$PWD/build/native/bin/lmfocus" \
  "$PWD/scripts/wine-run.sh" "$prefix" "$PWD/build/windows/bin/filterhost.exe"
mkdir -p samples/out
cp "$work/outputs/dll-sample-sharp.png" samples/out/sample-sharp.png

cpack --config build/windows/CPackConfig.cmake -B build/windows/package >/dev/null
cpack --config build/native/CPackConfig.cmake -B build/native/package >/dev/null
echo "sharpened: samples/out/sample-sharp.png"
echo "user zip:  $(ls build/windows/package/*.zip) (checksum in build/windows/package/SHA256SUMS)"
echo "Debian:    $(ls build/native/package/lmfocus_*.deb) (dpkg -i installs it)"
