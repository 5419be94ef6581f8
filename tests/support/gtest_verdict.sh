#!/usr/bin/env bash
# Runs a GoogleTest program and judges it by more than its exit code, since
# a program can end early and still exit 0 (under Wine a crash may end that
# way when the crash handler is missing):
#
#   gtest_verdict.sh XML COMMAND [ARGS...]
#
# COMMAND runs with --gtest_output=xml:XML added; its output (standard
# output and error together) is passed on when it has ended. It goes into a
# file, not a pipe: whatever COMMAND leaves running (under Wine, a
# background process it started) keeps the file open, and would keep a
# pipe's reader, this script and CTest, waiting for its end.
# XML is a path relative to the working folder, which a Windows program
# under Wine reads the same way.
# It fails unless COMMAND exits 0, prints GoogleTest's closing
# "[  PASSED  ] N test(s)." line (N > 0 unless a case was skipped: a filter
# that matches no case runs nothing), prints no "[  FAILED  ]" line and
# none of Wine's or the crash handler's crash lines, and leaves an XML
# report that counts no failures or errors.
set -u
xml=$1
shift
rm -f "$xml"
mkdir -p "$(dirname "$xml")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$@" "--gtest_output=xml:$xml" >"$log" 2>&1
rc=$?
cat "$log"

verdict=
if [ "$rc" -ne 0 ]; then
  verdict="exit code $rc"
elif ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$log"; then
  verdict="no GoogleTest summary: the program ended before its last test"
elif grep -qE '^\[  PASSED  \] 0 tests\.' "$log" && ! grep -qE '^\[  SKIPPED \] [1-9]' "$log"; then
  verdict="no test ran"
elif grep -qE '^\[  FAILED  \]' "$log"; then
  verdict="a test failed"
elif grep -qE 'Unhandled|starting debugger|unhandled exception' "$log"; then
  verdict="a crash was reported"
elif [ ! -s "$xml" ]; then
  verdict="no XML report"
elif ! grep -qE '<testsuites [^>]*failures="0"[^>]*errors="0"' "$xml"; then
  verdict="the XML report counts failures or errors"
fi
if [ -n "$verdict" ]; then
  echo "gtest_verdict: FAILED: $verdict" >&2
  exit 1
fi
