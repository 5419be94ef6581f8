#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on; the "fuzz" preset, build/fuzz or FUZZ_BUILD)
# and runs each
# one for a bounded time:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 20 seconds, every target
#
# Targets: convolve, run_filter, settings, png_read, jpeg_read, bmp_read, tiff_read, webp_read,
# file_roundtrip (tests/fuzz/fuzz_<target>.cpp).
# Each run starts from the committed seed corpus and regression inputs
# (tests/fuzz/corpus/<target>, tests/fuzz/regressions/<target> and its
# refused/ folder of hostile files) and keeps
# what it learns in build/fuzz/corpus/<target>. A finding (crash, sanitizer
# report, failed check, timeout, leak, memory limit) is written to
# build/fuzz/findings/<target>/ (emptied when the next run of that target
# starts); minimise it with
#   build/fuzz/bin/fuzz_<target> -minimize_crash=1 -runs=100000 FILE
# and commit the result under tests/fuzz/regressions/<target>/, where the
# normal test run replays it.
#
# Prints one line per target, "fuzz <target>: passed" or "fuzz <target>:
# FAILED", and exits non-zero if any target failed. FUZZ_WORKERS=N runs N
# processes per target (libFuzzer's fork mode); default 1. FUZZ_BUILD=DIR
# builds and keeps corpora and findings in DIR instead of build/fuzz, so a
# long local run does not share its folder with the test script's.
set -u
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(convolve run_filter settings png_read jpeg_read bmp_read tiff_read webp_read file_roundtrip)
workers=${FUZZ_WORKERS:-1}
build=${FUZZ_BUILD:-build/fuzz}

if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 not found (install Debian's clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

# The "fuzz" preset: clang with -fsanitize=fuzzer-no-link,address,undefined.
mkdir -p "$build"
if ! cmake --preset fuzz -B "$build" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "fuzz: configure FAILED"
  exit 1
fi
if ! cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" \
       --target "${targets[@]/#/fuzz_}"; then
  echo "fuzz: build FAILED"
  exit 1
fi

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  log=$build/fuzz_$target.log
  seeds=()
  for dir in tests/fuzz/corpus/$target tests/fuzz/regressions/$target \
             tests/fuzz/regressions/$target/refused; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  # Image files need room for a few chunks or segments; the other inputs
  # are small records. A decoder asking for more than 128 MiB at once, with
  # inputs this small, trusts a declared size it should not: a finding.
  case $target in
    png_read | jpeg_read | bmp_read | tiff_read | webp_read | file_roundtrip) sizes=(-max_len=65536 -malloc_limit_mb=128) ;;
    *) sizes=(-max_len=8192) ;;
  esac
  fork=()
  # Fork mode would skip past timeouts and memory limits: they are findings.
  [ "$workers" -gt 1 ] && fork=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  # -timeout: one input taking this long is a finding; the outer timeout
  # stops a run that hangs beyond its budget.
  timeout --kill-after=10 $((seconds + 120)) \
    "$build/bin/fuzz_$target" "${fork[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 "${sizes[@]}" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  stats=$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec):' "$log" |
          sed -E 's/stat::([a-z_]+): *([0-9]+)/\1=\2/' | tr '\n' ' ')
  if [ "$workers" -gt 1 ]; then
    # Fork mode prints no final stats; its last progress line has the count.
    units=$(grep -oE '^#[0-9]+: cov:' "$log" | tail -n 1 | grep -oE '[0-9]+')
    [ -z "$units" ] ||
      stats="number_of_executed_units=$units average_exec_per_sec=$((units / seconds)) workers=$workers "
  fi
  if [ "$rc" -eq 0 ] && [ -z "$(ls -A "$findings")" ]; then
    echo "fuzz $target: passed (${seconds}s, $stats)"
  else
    tail -n 40 "$log"
    echo "fuzz $target: FAILED (exit $rc; findings in $findings, log $log)"
    status=1
  fi
done
exit "$status"
