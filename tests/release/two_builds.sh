#!/usr/bin/env bash
# The build under test and a second build of the same source elsewhere give
# the same LM_FOCUS.dll, filterhost.exe and user zip (and SHA256SUMS), byte
# for byte: the second is a copy of SOURCE_DIR's files in a folder of
# another depth under WORK_DIR, configured with the "windows" preset and
# built from nothing (its image libraries too); BUILT_DIR is the build the
# suite tests, packed here as its user would pack it.
#
#   two_builds.sh SOURCE_DIR WORK_DIR BUILT_DIR
#
# The copy holds the files git knows (tracked and untracked, not ignored),
# as they are in the working tree, the tree BUILT_DIR was built from. Both
# zips take their time from the source's last commit (SOURCE_DATE_EPOCH,
# as a user who packs a release sets it). The second build itself runs as
# if on another day (SOURCE_DATE_EPOCH of 1 January 2000 for everything
# that takes the time from it, CMake's string(TIMESTAMP) among them), so
# that a build that writes its day into the bytes shows here.
set -eu
src=$1 work=$2 built=$3

rm -rf "$work"
mkdir -p "$work"
zip_time=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}

copy=$work/elsewhere/with/a/longer/path
mkdir -p "$copy"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' file; do
     [ -e "$file" ] && printf '%s\0' "$file"
   done | xargs -0 cp --parents -t "$copy")
# The build's own words go to its log, shown when it fails (ninja says a
# compiler's error on standard output).
if ! (cd "$copy" &&
      env -u CC -u CXX SOURCE_DATE_EPOCH=946684800 cmake --preset windows -B "$copy/out" -DLM_FOCUS_TESTS=OFF &&
      SOURCE_DATE_EPOCH=946684800 cmake --build "$copy/out" --target lm_focus filterhost &&
      SOURCE_DATE_EPOCH=$zip_time cpack --config "$copy/out/CPackConfig.cmake" -B "$copy/out/package") \
     >"$work/build.log" 2>&1; then
  echo "two_builds: the build in $copy failed:" >&2
  tail -n 40 "$work/build.log" >&2
  exit 1
fi
if ! SOURCE_DATE_EPOCH=$zip_time cpack --config "$built/CPackConfig.cmake" -B "$work/tested-package" \
     >"$work/pack.log" 2>&1; then
  echo "two_builds: packing $built failed:" >&2
  tail -n 40 "$work/pack.log" >&2
  exit 1
fi

status=0
same() {  # same WHAT FILE_A FILE_B
  local a b
  a=$(sha256sum <"$2" | cut -d' ' -f1)
  b=$(sha256sum <"$3" | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "same bytes: $1 ($a)"
  else
    echo "DIFFERENT: $1 ($a in $2, $b in $3)"
    status=1
  fi
}
second=$copy/out
same LM_FOCUS.dll "$built/bin/LM_FOCUS.dll" "$second/bin/LM_FOCUS.dll"
same filterhost.exe "$built/bin/filterhost.exe" "$second/bin/filterhost.exe"
zip=$(basename "$(ls "$work"/tested-package/*.zip)")
same "$zip" "$work/tested-package/$zip" "$second/package/$zip"
same SHA256SUMS "$work/tested-package/SHA256SUMS" "$second/package/SHA256SUMS"
(cd "$work/tested-package" && sha256sum -c SHA256SUMS) || status=1
if [ "$status" -ne 0 ]; then
  echo "two_builds: a build in another folder gave other bytes (or $built was not built from this tree as it is)" >&2
else
  rm -rf "$work"
fi
exit "$status"
