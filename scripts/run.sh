#!/usr/bin/env bash
# The main job: installs what is missing, builds LM_FOCUS.dll (Windows x64)
# and the native engine.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
echo "built: build/windows and build/native"
