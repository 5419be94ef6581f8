#!/usr/bin/env bash
# Refreshes the README's pictures in docs/: the sample picture before and
# after the filter (from the main job, scripts/run.sh), the photo and its
# zoomed detail (scripts/docs-pictures.sh) and the options dialog
# (scripts/dialog-screenshot.sh). Commit the result if it changed.
set -eu
cd "$(dirname "$0")/.."
./scripts/run.sh
mkdir -p docs
cp samples/sample.png docs/sample-before.png
cp samples/out/sample-sharp.png docs/sample-after.png
./scripts/docs-pictures.sh
./scripts/dialog-screenshot.sh
git status --short docs
