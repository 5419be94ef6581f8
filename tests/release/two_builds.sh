#!/usr/bin/env bash
# Builds LM_FOCUS.dll, filterhost.exe and the user zip twice, at the same
# time, from copies of SOURCE_DIR's files in two folders of different depth
# under WORK_DIR, with the "windows" preset, and fails unless both DLLs,
# both programs and both zips (and their SHA256SUMS) are the same bytes.
#
#   two_builds.sh SOURCE_DIR WORK_DIR
#
# The copies are the files git knows (tracked and untracked, not ignored),
# as they are in the working tree, so the test checks what would be
# committed. Both builds take the zip time from the source's last commit.
set -eu
src=$1 work=$2

rm -rf "$work"
mkdir -p "$work"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}

build() {  # build COPY_DIR: copy the source there, build the DLL and the zip
  local copy=$1
  mkdir -p "$copy"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do
       [ -e "$file" ] && printf '%s\0' "$file"
     done | xargs -0 cp --parents -t "$copy")
  (cd "$copy" &&
   env -u CC -u CXX cmake --preset windows -B "$copy/out" -DLM_FOCUS_TESTS=OFF >/dev/null &&
   cmake --build "$copy/out" --target lm_focus filterhost >/dev/null &&
   cpack --config "$copy/out/CPackConfig.cmake" -B "$copy/out/package" >/dev/null)
}

# Side by side: the two builds share nothing but the source they copy, and
# this test is the Windows suite's longest.
build "$work/a" & first_build=$!
build "$work/elsewhere/with/a/longer/path" & second_build=$!
built=0
wait "$first_build" || built=1
wait "$second_build" || built=1
if [ "$built" -ne 0 ]; then
  echo "two_builds: a build failed" >&2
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
    echo "DIFFERENT: $1 ($a vs $b)"
    status=1
  fi
}
first=$work/a/out
second=$work/elsewhere/with/a/longer/path/out
same LM_FOCUS.dll "$first/bin/LM_FOCUS.dll" "$second/bin/LM_FOCUS.dll"
same filterhost.exe "$first/bin/filterhost.exe" "$second/bin/filterhost.exe"
zip=$(basename "$(ls "$first"/package/*.zip)")
same "$zip" "$first/package/$zip" "$second/package/$zip"
same SHA256SUMS "$first/package/SHA256SUMS" "$second/package/SHA256SUMS"
(cd "$first/package" && sha256sum -c SHA256SUMS) || status=1
[ "$status" -ne 0 ] || rm -rf "$work"
exit "$status"
