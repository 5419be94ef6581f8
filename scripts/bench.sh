#!/usr/bin/env bash
# Builds and runs the benchmarks, all in one go (as root on a fresh machine
# it installs what is missing, OpenCV included):
#   1. build/bench: lm_bench (Google Benchmark, single-threaded) -- literal,
#      SSE2 and AVX2 ConvolveRow against OpenCV filter2D, whole runs against
#      the copy floor, peak memory for two image heights;
#   2. callgrind's instructions per pixel of each path (scripts/callgrind.sh);
#   3. LM_FOCUS.dll under Wine, with and without the fast path
#      (build/bench-windows and build/bench-windows-literal).
# Arguments go to lm_bench, e.g. --benchmark_filter=ConvolveRow.
# SKIP_WINE=1 leaves out step 3.
set -eu
cd "$(dirname "$0")/.."
# OpenCV and valgrind for the benchmark only; the product does not use them.
./scripts/setup.sh libopencv-dev valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
echo
build/bench/bin/lm_bench "$@"
echo
./scripts/callgrind.sh

if [ "${SKIP_WINE:-0}" != 1 ]; then
  echo
  cmake --preset windows -B build/bench-windows -DLM_FOCUS_BENCH=ON -DLM_FOCUS_TESTS=OFF >/dev/null
  cmake --build build/bench-windows -j "$(nproc)" --target lm_focus dll_speed
  cmake --preset windows -B build/bench-windows-literal -DLM_FOCUS_FAST=OFF -DLM_FOCUS_TESTS=OFF >/dev/null
  cmake --build build/bench-windows-literal -j "$(nproc)" --target lm_focus
  # The literal build goes beside the fast one under its own name, so that
  # both load from one folder and neither shadows the other.
  cp build/bench-windows-literal/bin/LM_FOCUS.dll build/bench-windows/bin/LM_FOCUS_LITERAL.dll
  (cd build/bench-windows/bin &&
    ../../../scripts/wine-run.sh "$PWD/../wineprefix" ./dll_speed.exe LM_FOCUS.dll LM_FOCUS_LITERAL.dll)
  ./scripts/wine-run.sh --stop "$PWD/build/bench-windows/wineprefix"
fi
