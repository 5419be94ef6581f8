#!/usr/bin/env bash
# The library must load and run on any x86-64 CPU: only the AVX2 functions of
# the engine (their names end in Avx2) may hold VEX-encoded or 256-bit
# instructions, which the dispatcher calls only on a CPU with AVX2.
#   check_baseline_isa.sh OBJDUMP LIBRARY
set -eu
objdump=$1
library=$2

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
# Count, per function, the instructions whose mnemonic is a VEX one (v...)
# or that name a ymm/zmm register.
"$objdump" -d --no-show-raw-insn -C "$library" |
  awk '/^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<")) }
       $2 ~ /^v[a-z]/ || /%[yz]mm/ { count[fn]++ }
       END { for (f in count) print count[f] "\t" f }' >"$listing"

status=0
if ! grep -q 'ConvolveRowSharpenAvx2' "$listing"; then
  echo "no AVX2 code found in ConvolveRowSharpenAvx2: is this the right library?"
  status=1
fi
if grep -v 'Avx2(' "$listing"; then
  echo "^ functions outside the AVX2 paths use VEX or 256-bit instructions"
  status=1
fi
[ "$status" -eq 0 ] && echo "only the AVX2 paths use AVX instructions:" && cat "$listing"
exit "$status"
