#!/usr/bin/env bash
# Instructions per pixel of the sharpen ConvolveRow paths at width 4096,
# counted by callgrind inside each path's own function (stable on a noisy
# machine, unlike timings). Needs the bench build (scripts/bench.sh makes it):
#   scripts/callgrind.sh [ROWS]
set -eu
cd "$(dirname "$0")/.."
rows=${1:-1000}
program=build/bench/bin/callgrind_row
[ -x "$program" ] || { echo "callgrind.sh: build $program first (scripts/bench.sh)" >&2; exit 1; }

count() {  # count PATH FUNCTION: instructions per pixel inside FUNCTION
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$2*" \
    "$program" "$1" "$rows" >/dev/null 2>&1
  local total
  total=$(awk '/^summary:/ {print $2}' "$out")
  rm -f "$out"
  awk -v t="$total" -v r="$rows" -v p="$1" -v f="$2" \
    'BEGIN { printf "  %-8s %-24s %12d instructions / (%d rows x 4096 pixels) = %6.2f per pixel\n", p, f, t, r, t / (r * 4096) }'
}

echo "Instructions per pixel (callgrind, width 4096):"
if grep -qw avx2 /proc/cpuinfo; then count avx2 ConvolveRowSharpenAvx2; fi
count sse2 ConvolveRowSharpenSse2
count literal ConvolveRowLiteral
