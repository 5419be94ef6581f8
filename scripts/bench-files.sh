#!/usr/bin/env bash
# Image-file benchmark: the whole tools on photo-sized files, against two
# peers that run the same 3x3 sharpen on the same files.
#
#   ours   lmfocus (native) and filterhost.exe with LM_FOCUS.dll under Wine
#          (each run includes the program's start under Wine; the wineserver
#          and Wine's services stay up between runs, as on a desktop in use)
#   peers  vips conv with a matrix file holding the kernel (its own threads,
#          and again with VIPS_CONCURRENCY=1), and ImageMagick's convert
#          -morphology Convolve with the same kernel
#
# Inputs are made once and cached in build/bench-files-data: a real photo
# from Debian's mate-backgrounds, scaled up to 12 Mpix (4000 x 3000) and
# 50 Mpix (8660 x 5773) with a little deterministic grain, saved as baseline
# JPEG (quality 92, 4:2:0) and as 8-bit RGB PNG. For each size the cases
# JPEG -> JPEG, JPEG -> PNG and PNG -> PNG are timed as whole commands
# (median of BENCH_RUNS runs, default 3, the tools interleaved within each
# run), with max RSS (/usr/bin/time) and output size, and then the targets
# are checked, PASS or MISS.
#
# It is a measurement: it exits 0 whatever the numbers say, and non-zero
# only if something failed to run. As root on a fresh machine it installs
# what it lacks; the peers and the photo are for the benchmark only, the
# product does not use them.
#
#   BENCH_RUNS=N          runs per tool and case (default 3)
#   BENCH_SIZES="12 50"   which sizes to measure, in Mpix
#   SKIP_WINE=1           leaves out filterhost.exe and the Windows build
set -eu
cd "$(dirname "$0")/.."
export LC_ALL=C

runs=${BENCH_RUNS:-3}
with_wine=1
[ "${SKIP_WINE:-0}" = 1 ] && with_wine=0
sizes=${BENCH_SIZES:-12 50}
native=build/bench-files-native
windows=build/bench-files-windows
data=build/bench-files-data
prefix=$PWD/$windows/wineprefix
photo=/usr/share/backgrounds/mate/nature/Dune.jpg
convert=/usr/bin/convert   # ImageMagick itself, whatever else is on PATH
identify=/usr/bin/identify

die() { echo "bench-files: $*" >&2; exit 1; }

# --- set-up: the project's packages and the benchmark's own peers and photo
# (benchmark only; the product uses none of them) ---------------------------
./scripts/setup.sh libvips-tools imagemagick time mate-backgrounds
[ -f "$photo" ] || die "$photo is missing (package mate-backgrounds)"

# --- builds ----------------------------------------------------------------
cmake --preset native -B "$native" -DCMAKE_BUILD_TYPE=Release -DLM_FOCUS_TESTS=OFF >/dev/null
cmake --build "$native" -j "$(nproc)" --target lmfocus
if [ "$with_wine" = 1 ]; then
  cmake --preset windows -B "$windows" -DLM_FOCUS_TESTS=OFF >/dev/null
  cmake --build "$windows" -j "$(nproc)" --target filterhost lm_focus
fi
lmfocus=$native/bin/lmfocus
filterhost=$windows/bin/filterhost.exe

# --- ImageMagick's limits --------------------------------------------------
# Debian's policy caps ImageMagick at 256 MiB of memory and 1 GiB of disk,
# which would push a 50 Mpix image into a disk cache or fail it. The peer is
# measured with its pixel cache in memory, as with a policy sized for such
# images; the policy folder goes first on ImageMagick's search path.
mkdir -p "$data/magick" "$data/out"
cat >"$data/magick/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="2GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH=$PWD/$data/magick

# --- the kernel, for the peers ---------------------------------------------
# taps row by row {2,-94,2, -94,488,-94, 2,-94,2}, divisor 120, bias 0: the
# values of engine/filter_settings.h. vips' matrix file is "width height
# scale offset" and the rows; ImageMagick takes the taps and a scale.
matrix=$data/sharpen.mat
printf '3 3 120 0\n2 -94 2\n-94 488 -94\n2 -94 2\n' >"$matrix"
magick_kernel='3x3: 2,-94,2 -94,488,-94 2,-94,2'
magick_scale=0.008333333333333333   # 1/120

# --- the photos ------------------------------------------------------------
# One recipe; a change of it remakes the cached files. The grain makes the
# files compress like a camera's rather than like a smooth upscale; one
# ImageMagick thread makes the noise the same on every machine.
recipe="Dune.jpg; Lanczos fill and centre crop; seed 1, Gaussian noise, attenuate 0.5; PNG24 stripped; JPEG q92 4:2:0 baseline"
if [ "$(cat "$data/recipe.txt" 2>/dev/null)" != "$recipe" ]; then
  rm -f "$data"/photo-*
  echo "$recipe" >"$data/recipe.txt"
fi

make_photo() {  # WIDTH HEIGHT: makes photo-WxH.png and photo-WxH.jpg if missing
  local base=$data/photo-$1x$2
  [ -f "$base.png" ] && [ -f "$base.jpg" ] && return
  echo "bench-files: making the $1 x $2 photo from $photo"
  MAGICK_THREAD_LIMIT=1 "$convert" "$photo" -filter Lanczos -resize "$1x$2^" \
    -gravity center -extent "$1x$2" -seed 1 -attenuate 0.5 +noise Gaussian -strip \
    -write "PNG24:$base.part.png" -quality 92 -sampling-factor 2x2,1x1,1x1 -interlace none \
    "$base.part.jpg" || die "could not make the $1 x $2 photo"
  mv "$base.part.png" "$base.png"
  mv "$base.part.jpg" "$base.jpg"
}

dims_of() {  # MPIX -> "WIDTH HEIGHT"
  case $1 in
    12) echo "4000 3000" ;;
    50) echo "8660 5773" ;;
  esac
}
for s in $sizes; do
  case $s in 12|50) ;; *) die "BENCH_SIZES: no size $s (12 or 50)" ;; esac
done
for s in $sizes; do
  read -r w h <<<"$(dims_of "$s")"
  make_photo "$w" "$h"
done

# --- Xvfb and a resident wineserver ----------------------------------------
# filterhost.exe runs in a display of its own (so nothing shows on the
# user's screen and no xvfb-run start is timed), and one wineserver stays up
# for the whole run, so each timed run pays Wine's process start-up, not the
# server's.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ "$with_wine" = 0 ] || scripts/wine-run.sh --stop "$prefix"
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
if [ "$with_wine" = 1 ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || die "Xvfb did not start"
  DISPLAY=:$(cat "$tmp/display")
  export DISPLAY
fi

# --- one timed run ---------------------------------------------------------
ours=(lmfocus)
[ "$with_wine" = 1 ] && ours+=(filterhost)
tools=("${ours[@]}" vips vips1 magick)
declare -A label=(
  [lmfocus]="lmfocus"
  [filterhost]="filterhost.exe, Wine"
  [vips]="vips conv"
  [vips1]="vips conv, 1 thread"
  [magick]="ImageMagick convert"
)
declare -A new_cli=()   # tool -> 1 when it takes the options and writes JPEG

ext_of() { echo "${1##*.}"; }

tool_command() {  # TOOL INPUT OUTPUT: the command in the array cmd
  local out_ext
  out_ext=$(ext_of "$3")
  case $1 in
    lmfocus|filterhost)
      local opts=()
      if [ "${new_cli[$1]:-0}" = 1 ]; then
        opts=(--quiet)
        [ "$out_ext" = jpg ] && opts+=(--quality 92)
      fi
      if [ "$1" = lmfocus ]; then
        cmd=("$lmfocus" "$2" "$3" "${opts[@]}")
      else
        cmd=(scripts/wine-run.sh "$prefix" "$filterhost" "$2" "$3" "${opts[@]}")
      fi ;;
    vips|vips1)
      local save=$3
      [ "$out_ext" = jpg ] && save="$3[Q=92]"
      cmd=(vips conv "$2" "$save" "$matrix")
      if [ "$1" = vips1 ]; then cmd=(env VIPS_CONCURRENCY=1 "${cmd[@]}"); fi ;;
    magick)
      local quality=()
      # Told 4:4:4, as the others write at quality 92: left to itself it
      # copies the input's 4:2:0 and does less work.
      [ "$out_ext" = jpg ] && quality=(-quality 92 -sampling-factor 4:4:4)
      cmd=("$convert" "$2" -define "convolve:scale=$magick_scale" -morphology Convolve "$magick_kernel"
           "${quality[@]}" "$3") ;;
  esac
}

# run_once TOOL INPUT OUTPUT: runs it under /usr/bin/time; sets run_secs,
# run_kib; a failure ends the benchmark with the tool's last words.
run_once() {
  tool_command "$1" "$2" "$3"
  rm -f "$3"
  local t0 t1 status=0
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$tmp/time" "${cmd[@]}" >"$tmp/log" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  if [ "$status" != 0 ] || [ ! -s "$3" ]; then
    echo "bench-files: ${label[$1]} failed on $2 -> $3 (exit $status):" >&2
    tail -n 5 "$tmp/log" >&2
    exit 1
  fi
  run_secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  run_kib=$(tail -n 1 "$tmp/time")
}

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

sampling_of() {  # JPEG file -> 4:4:4, 4:2:0, ...
  case $("$identify" -ping -format '%[jpeg:sampling-factor]' "$1" 2>/dev/null) in
    1x1,1x1,1x1) echo "4:4:4" ;;
    2x2,1x1,1x1) echo "4:2:0" ;;
    2x1,1x1,1x1) echo "4:2:2" ;;
    *) echo "?" ;;
  esac
}

# --- warm-up: each tool once on a small file, and what the tools can do ----
"$convert" -size 64x48 gradient:red-blue -depth 8 -strip "PNG24:$tmp/probe.png"
for t in "${ours[@]}"; do
  tool_command "$t" "$tmp/probe.png" "$tmp/probe-$t.jpg"
  if "${cmd[@]}" --quiet --quality 92 >/dev/null 2>&1 && [ -s "$tmp/probe-$t.jpg" ]; then
    new_cli[$t]=1
  fi
done
for t in "${tools[@]}"; do run_once "$t" "$tmp/probe.png" "$tmp/probe-$t.png"; done
if [ "$with_wine" = 1 ]; then
  # The resident wineserver: the warm-up's own server ends first.
  WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null || true
  WINEPREFIX=$prefix "$wineserver" -p 2>/dev/null || die "wineserver did not start"
  # The first program under a new server also starts Wine's services, which
  # then stay up with it: that start is not part of any timed run.
  run_once filterhost "$tmp/probe.png" "$tmp/probe-filterhost.png"
fi

can_run() {  # TOOL OUTPUT-EXT: 0 when the tool can write that format
  case $1 in
    lmfocus|filterhost) [ "$2" != jpg ] || [ "${new_cli[$1]:-0}" = 1 ] ;;
    *) true ;;
  esac
}

# --- header ----------------------------------------------------------------
echo
echo "== image files: whole commands, median of $runs runs, tools interleaved"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peers:   $(vips --version), $("$convert" -version | head -n 1 | cut -d' ' -f2-3)" \
  "(threads: vips $(nproc), ImageMagick $("$convert" -list resource | awk '/Thread/ { print $2 }'))"
echo "input:   $photo scaled up with grain; JPEG q92 4:2:0 baseline, PNG 8-bit RGB"
echo "output:  JPEG quality 92, 4:4:4 (ImageMagick told so, the others' default); PNG each tool's default compression"
[ "$with_wine" = 1 ] &&
  echo "wine:    each filterhost.exe time includes its start under Wine (wineserver and services already up)"
for t in "${ours[@]}"; do
  [ "${new_cli[$t]:-0}" = 1 ] || echo "note:    this $t writes no JPEG and takes no options: left out of JPEG -> JPEG"
done

# Wine's start-up alone: filterhost.exe on the 64 x 48 file, beside lmfocus.
declare -A tiny_s=() tiny_k=()
for _ in $(seq "$runs"); do
  for t in "${ours[@]}"; do
    run_once "$t" "$tmp/probe.png" "$tmp/probe-$t.png"
    tiny_s[$t]+="$run_secs "
    tiny_k[$t]+="$run_kib "
  done
done
line="start-up (64 x 48 PNG):"
for t in "${ours[@]}"; do
  # shellcheck disable=SC2086  # the lists are space-separated numbers
  line+=" ${label[$t]} $(median ${tiny_s[$t]}) s, $(mib "$(median ${tiny_k[$t]})") MiB;"
done
echo "${line%;}"

# --- the measurements ------------------------------------------------------
declare -A secs=() kib=() bytes=()   # "SIZE CASE TOOL" -> median
cases=(jj jp pp)
declare -A case_label=([jj]="JPEG -> JPEG" [jp]="JPEG -> PNG" [pp]="PNG -> PNG")
declare -A case_in=([jj]=jpg [jp]=jpg [pp]=png)
declare -A case_out=([jj]=jpg [jp]=png [pp]=png)

# bytes_differ A B: "N of M bytes differ, largest difference D" between the
# decoded RGB samples of two image files.
bytes_differ() {
  "$convert" "$1" -depth 8 "rgb:$tmp/a.rgb" && "$convert" "$2" -depth 8 "rgb:$tmp/b.rgb" || return 1
  local total
  total=$(stat -c %s "$tmp/a.rgb")
  { cmp -l "$tmp/a.rgb" "$tmp/b.rgb" || true; } | awk -v total="$total" '
    function oct(s,  i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; if (d > m) m = d; n++ }
    END { printf "%d of %d bytes differ, largest difference %d\n", n, total, m }'
  rm -f "$tmp/a.rgb" "$tmp/b.rgb"
}

for s in $sizes; do
  read -r w h <<<"$(dims_of "$s")"
  for c in "${cases[@]}"; do
    in=$data/photo-${w}x$h.${case_in[$c]}
    declare -A t_secs=() t_kib=() t_bytes=()
    active=()
    for t in "${tools[@]}"; do can_run "$t" "${case_out[$c]}" && active+=("$t"); done
    for _ in $(seq "$runs"); do
      for t in "${active[@]}"; do
        out=$data/out/$s-$c-$t.${case_out[$c]}
        run_once "$t" "$in" "$out"
        t_secs[$t]+="$run_secs "
        t_kib[$t]+="$run_kib "
        t_bytes[$t]=$(stat -c %s "$out")
      done
    done

    echo
    echo "-- $s Mpix ($w x $h), ${case_label[$c]}, input $(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }') MiB"
    printf '  %-22s %8s %9s %9s %8s %s\n' tool seconds "RSS MiB" "out MiB" "vips/this" \
      "$([ "${case_out[$c]}" = jpg ] && echo " sampling")"
    for t in "${active[@]}"; do
      # shellcheck disable=SC2086  # the lists are space-separated numbers
      secs[$s,$c,$t]=$(median ${t_secs[$t]})
      # shellcheck disable=SC2086
      kib[$s,$c,$t]=$(median ${t_kib[$t]})
      bytes[$s,$c,$t]=${t_bytes[$t]}
    done
    for t in "${active[@]}"; do
      extra=
      [ "${case_out[$c]}" = jpg ] && extra="  $(sampling_of "$data/out/$s-$c-$t.jpg")"
      printf '  %-22s %8.3f %9s %9s %8s%s\n' "${label[$t]}" "${secs[$s,$c,$t]}" "$(mib "${kib[$s,$c,$t]}")" \
        "$(awk -v b="${bytes[$s,$c,$t]}" 'BEGIN { printf "%.2f", b / 1048576 }')" \
        "$(ratio "${secs[$s,$c,vips]}" "${secs[$s,$c,$t]}")" "$extra"
    done
    if [ -n "${secs[$s,$c,lmfocus]:-}" ]; then
      line="  vips / lmfocus time $(ratio "${secs[$s,$c,vips]}" "${secs[$s,$c,lmfocus]}"),"
      line+=" 1-thread vips / lmfocus $(ratio "${secs[$s,$c,vips1]}" "${secs[$s,$c,lmfocus]}"),"
      line+=" lmfocus RSS $(mib "${kib[$s,$c,lmfocus]}") MiB"
      [ "${case_out[$c]}" = png ] &&
        line+=", PNG size lmfocus / ImageMagick $(ratio3 "${bytes[$s,$c,lmfocus]}" "${bytes[$s,$c,magick]}")"
      echo "$line"
      if [ "$with_wine" = 1 ]; then
        if cmp -s "$data/out/$s-$c-lmfocus.${case_out[$c]}" "$data/out/$s-$c-filterhost.${case_out[$c]}"; then
          echo "  filterhost.exe output: the same bytes as lmfocus"
        else
          echo "  filterhost.exe output: DIFFERENT bytes from lmfocus"
        fi
      fi
      if [ "$s" = 12 ] && [ "${case_out[$c]}" = png ]; then
        echo "  vips conv vs lmfocus (decoded): $(bytes_differ "$data/out/$s-$c-vips.png" "$data/out/$s-$c-lmfocus.png")"
        echo "  ImageMagick vs lmfocus (decoded): $(bytes_differ "$data/out/$s-$c-magick.png" "$data/out/$s-$c-lmfocus.png")"
      fi
    fi
  done
done

# --- targets ---------------------------------------------------------------
echo
echo "-- targets (lmfocus)"
verdict() { if awk -v a="$1" -v b="$2" "BEGIN { exit !(a $3 b) }"; then echo PASS; else echo MISS; fi; }
for s in $sizes; do
  for c in jj pp; do
    l=${secs[$s,$c,lmfocus]:-}; v=${secs[$s,$c,vips]}
    if [ -z "$l" ]; then echo "  n/a   $s Mpix ${case_label[$c]}: lmfocus not measured"; continue; fi
    echo "  $(verdict "$l" "$v" '<=')  $s Mpix ${case_label[$c]} at least as fast as vips: lmfocus $l s, vips $v s"
  done
done
if [[ " $sizes " == *" 50 "* ]]; then
  for c in "${cases[@]}"; do
    k=${kib[50,$c,lmfocus]:-}
    if [ -z "$k" ]; then echo "  n/a   50 Mpix ${case_label[$c]} max RSS: lmfocus not measured"; continue; fi
    echo "  $(verdict "$k" 65536 '<')  50 Mpix ${case_label[$c]} max RSS < 64 MiB: $(mib "$k") MiB"
  done
  if [ "$with_wine" = 1 ]; then
    line="  info  50 Mpix max RSS of filterhost.exe under Wine (Wine's own share included):"
    for c in "${cases[@]}"; do
      [ -n "${kib[50,$c,filterhost]:-}" ] && line+=" ${case_label[$c]} $(mib "${kib[50,$c,filterhost]}") MiB;"
    done
    echo "${line%;}"
  fi
else
  echo "  n/a   max RSS at 50 Mpix: 50 not in BENCH_SIZES"
fi
for s in $sizes; do
  for c in jp pp; do
    ours_bytes=${bytes[$s,$c,lmfocus]}; magick_bytes=${bytes[$s,$c,magick]}
    echo "  $(verdict "$ours_bytes" "$(awk -v b="$magick_bytes" 'BEGIN { print b * 1.05 }')" '<=')  $s Mpix" \
      "${case_label[$c]} PNG within 5 % of ImageMagick's: lmfocus / ImageMagick $(ratio3 "$ours_bytes" "$magick_bytes")"
  done
done

if [[ " $sizes " == *" 12 "* && " $sizes " == *" 50 "* ]]; then
  line="memory: lmfocus max RSS 12 Mpix vs 50 Mpix:"
  for c in "${cases[@]}"; do
    [ -n "${kib[12,$c,lmfocus]:-}" ] || continue
    line+=" ${case_label[$c]} $(mib "${kib[12,$c,lmfocus]}") vs $(mib "${kib[50,$c,lmfocus]}") MiB;"
  done
  echo "${line%;}"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); outputs kept in $data/out"
