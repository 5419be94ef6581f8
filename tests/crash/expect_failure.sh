#!/usr/bin/env bash
# Passes when a command fails for the expected reason:
#
#   expect_failure.sh PATTERN... -- COMMAND [ARGS...]
#
# COMMAND must exit non-zero and its output (standard output and error
# together) must match every PATTERN (extended regular expressions), so that
# a rig that fails for some other reason (Wine not starting, a program not
# found) is not taken for one that caught the crash.
set -u
patterns=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  patterns+=("$1")
  shift
done
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$rc" -eq 0 ]; then
  echo "expect_failure: the command passed"
  exit 1
fi
for pattern in "${patterns[@]}"; do
  if ! grep -qE -- "$pattern" "$log"; then
    echo "expect_failure: the command failed, but its output lacks /$pattern/"
    exit 1
  fi
done
echo "expect_failure: failed as expected (exit code $rc)"
