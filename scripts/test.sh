#!/usr/bin/env bash
# Builds and runs every test suite: native, native under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short bounded run of each fuzz target
# (scripts/fuzz.sh; FUZZ_SECONDS per target, default 20), and the Windows
# build under Wine in Xvfb. The benchmarks are built, not run
# (scripts/bench.sh runs them).
# Installs what is missing first. Exits non-zero if anything fails; the last
# line sums up all suites.
set -u
cd "$(dirname "$0")/.."
./scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0

run_suite() {  # run_suite PRESET [WRAPPER...]
  local preset=$1
  shift
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    echo "=== $preset: BUILD FAILED"
    failed=$((failed + 1))
    status=1
    return
  fi
  echo "=== $preset: test"
  local log
  log=$(mktemp)
  "$@" ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

run_fuzz() {  # each fuzz target counts as one test; any finding fails it
  local seconds=${FUZZ_SECONDS:-20}
  echo "=== fuzz: build and run each target for ${seconds}s"
  local log
  log=$(mktemp)
  ./scripts/fuzz.sh "$seconds" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local good bad
  good=$(grep -cE '^fuzz [a-z_]+: passed' "$log")
  bad=$(grep -cE '^fuzz [a-z_]+: FAILED' "$log")
  passed=$((passed + good))
  failed=$((failed + bad))
  if [ "$rc" -ne 0 ]; then
    status=1
    [ "$bad" -gt 0 ] || failed=$((failed + 1))  # the build itself failed
  fi
  rm -f "$log"
}

build_only() {  # build_only PRESET: must keep compiling; has no tests of its own
  echo "=== $1: build only"
  if ! cmake --preset "$1" >/dev/null || ! cmake --build --preset "$1" -j "$jobs"; then
    echo "=== $1: BUILD FAILED"
    failed=$((failed + 1))
    status=1
  fi
}

run_suite native
run_suite sanitize
build_only bench
run_fuzz
run_suite windows xvfb-run -a -s "-screen 0 1280x1024x24"

# Leave no Wine server behind.
WINEPREFIX=$PWD/build/windows/wineprefix wineserver -k 2>/dev/null || true

[ "$failed" -eq 0 ] || status=1
echo "total: $passed passed, $failed failed"
exit "$status"
