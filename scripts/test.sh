#!/usr/bin/env bash
# Builds and runs every test suite: native, native under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short bounded run of each fuzz target
# (scripts/fuzz.sh; FUZZ_SECONDS per target, default 20), the native
# build's Debian package installed, run and removed (as root:
# tests/package/deb_install.sh), the README's many-machines recipes run
# for real (scripts/recipes.sh: an sshd and a one-node Slurm of its own, as
# root), and the Windows build under Wine, in one Wine session
# (scripts/wine-run.sh: one display, Wine's background processes started
# first with no test's output attached), which the suite's first test opens
# (wine_session_start: on a fresh machine it makes the prefix while the
# tests that need no Wine, the reproducible build the longest, already
# run) and its last closes. A Windows test program whose time
# in CTest is more than a few seconds above its own (GoogleTest's report)
# fails the suite: something held its output open.
# The benchmarks are built, not run (scripts/bench.sh runs them).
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
  local junit
  junit=$(mktemp)
  touch "$junit.start"
  "$@" ctest --preset "$preset" --output-junit "$junit"
  local rc=$?
  # The counts from CTest's JUnit report: every test, and those that failed
  # (skipped and disabled ones count as neither).
  local total bad skipped
  total=$(junit_count tests "$junit")
  bad=$(junit_count failures "$junit")
  skipped=$(( $(junit_count skipped "$junit") + $(junit_count disabled "$junit") ))
  if [ -n "$total" ] && [ "$total" -gt 0 ]; then
    passed=$((passed + total - bad - skipped))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))  # no report, or no tests at all
  fi
  [ "$rc" -eq 0 ] || status=1
  [ "$preset" != windows ] || check_own_times "$junit" "build/$preset"
  rm -f "$junit" "$junit.start"
}

# check_own_times JUNIT BUILD: each GoogleTest program's time as CTest took
# it against the program's own (its XML report, written in this run); more
# than a few seconds apart means the test waited on something after the
# program had ended, e.g. a pipe that a background process inherited.
check_own_times() {
  local junit=$1 build=$2 report name own took
  while IFS= read -r report; do
    name=$(basename "$report" .xml)
    own=$(grep -o -m 1 '<testsuites [^>]*' "$report" | grep -o ' time="[0-9.]*"' | grep -o '[0-9.]*')
    took=$(grep -o "<testcase name=\"$name\" [^>]*" "$junit" | grep -o ' time="[0-9.]*"' | grep -o '[0-9.]*')
    [ -n "$own" ] && [ -n "$took" ] || continue
    if awk -v a="$took" -v b="$own" 'BEGIN { exit !(a - b > 5) }'; then
      echo "=== $name: ${took}s in CTest but ${own}s of its own run: the test waited after the program ended"
      failed=$((failed + 1))
      status=1
    fi
  done < <(find "$build" -path '*/gtest-reports/*.xml' -newer "$junit.start")
}

junit_count() {  # junit_count ATTRIBUTE FILE: the <testsuite> element's count, 0 if absent
  local value
  value=$(grep -o -m 1 "$1=\"[0-9]*\"" "$2" 2>/dev/null | grep -o '[0-9]*')
  echo "${value:-0}"
}

run_counted() {  # run_counted WORD COMMAND...: each "WORD NAME: passed" or
                 # "WORD NAME: FAILED ..." line COMMAND prints counts as one test;
                 # a non-zero exit without a FAILED line counts as one failure
  local word=$1
  shift
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local good bad
  good=$(grep -cE "^$word [a-z0-9_]+: passed" "$log")
  bad=$(grep -cE "^$word [a-z0-9_]+: FAILED" "$log")
  passed=$((passed + good))
  failed=$((failed + bad))
  if [ "$rc" -ne 0 ]; then
    status=1
    [ "$bad" -gt 0 ] || failed=$((failed + 1))  # it ended before saying why (a build failed)
  fi
  rm -f "$log"
}

run_fuzz() {  # each fuzz target counts as one test; any finding fails it
  local seconds=${FUZZ_SECONDS:-20}
  echo "=== fuzz: build and run each target for ${seconds}s"
  run_counted fuzz ./scripts/fuzz.sh "$seconds"
}

run_deb() {  # each check of the native build's .deb counts as one test
  echo "=== deb: make the package, install it, run it, remove it"
  run_counted deb bash tests/package/deb_install.sh "$PWD" "$PWD/build/native"
}

run_recipes() {  # each check of the README's many-machines recipes counts as one test
  echo "=== recipes: GNU parallel (locally and over ssh) and a Slurm job array, as the README has them"
  run_counted recipes bash scripts/recipes.sh "$PWD" "$PWD/build/native/bin/lmfocus"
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
run_deb
run_recipes
run_suite sanitize
build_only bench
run_fuzz
run_suite windows

[ "$failed" -eq 0 ] || status=1
echo "total: $passed passed, $failed failed"
exit "$status"
