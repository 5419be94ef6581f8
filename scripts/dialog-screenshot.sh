#!/usr/bin/env bash
# Makes docs/options-dialog.png: the options dialog of the real LM_FOCUS.dll
# as Wine draws it under Xvfb.
#
#   scripts/dialog-screenshot.sh [BUILD_DIR]     (default: build/windows)
#
# Builds LM_FOCUS.dll and dialog_preview.exe if needed (the "windows" preset,
# in BUILD_DIR), then runs the preview
# in a Wine prefix of its own (BUILD_DIR/wineprefix-screenshot) where the
# template's font "ＭＳ Ｐゴシック" is replaced by IPA P Gothic (Debian's
# fonts-ipafont-gothic), captures the screen with ImageMagick's `import` and
# crops it to the dialog's window rectangle.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/windows}
case $build in /*) ;; *) build=$root/$build ;; esac
out=$root/docs/options-dialog.png

if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/wine-run.sh" --screen "$0" "$@"
fi

for tool in import convert; do
  command -v "$tool" >/dev/null || { echo "dialog-screenshot: $tool missing (Debian: imagemagick)" >&2; exit 1; }
done
fc-list | grep -q IPAPGothic || { echo "dialog-screenshot: IPAPGothic missing (Debian: fonts-ipafont-gothic)" >&2; exit 1; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset windows -B "$build" >/dev/null
fi
cmake --build "$build" --target lm_focus dialog_preview >/dev/null

prefix=$build/wineprefix-screenshot
# The dialog as a Japanese user sees it: its captions in code page 932.
wine_run() { LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$root/scripts/wine-run.sh" "$prefix" "$@"; }
wine_run reg.exe add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null
# Debian's Wine does not find its own fonts (fonts-wine) by itself; the
# frame's close box is drawn with Marlett, so give the prefix a copy.
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp -f /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
to_windows() { echo "Z:$1" | tr / '\\'; }

wine_run "$build/bin/dialog_preview.exe" "$(to_windows "$work/rect.txt")" "$(to_windows "$work/done")" &
preview=$!
for _ in $(seq 1 600); do
  [ -s "$work/rect.txt" ] && break
  kill -0 "$preview" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/rect.txt" ]; then
  echo "dialog-screenshot: the dialog did not come up" >&2
  kill "$preview" 2>/dev/null || true
  exit 1
fi
read -r left top width height <"$work/rect.txt"
import -window root "$work/screen.png"
touch "$work/done"
wait "$preview" || true
"$root/scripts/wine-run.sh" --stop "$prefix"

mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -crop "${width}x${height}+${left}+${top}" +repage -strip "$out"  # -strip: no dates, same bytes each run
echo "dialog-screenshot: wrote $out (${width}x${height})"
