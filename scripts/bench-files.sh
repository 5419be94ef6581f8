#!/usr/bin/env bash
# Image-file benchmark: the whole tools on photo-sized files, one file at a
# time and as a batch of 64 files, against two peers that run the same 3x3
# sharpen on the same files.
#
#   ours   lmfocus (native) with -j 1 (everything on one thread) and with its
#          default -j (all cores), and filterhost.exe with LM_FOCUS.dll under
#          Wine at its default (each run includes the program's start under
#          Wine; the wineserver and Wine's services stay up between runs, as
#          on a desktop in use)
#   peers  vips conv with a matrix file holding the kernel (its own threads,
#          and again with VIPS_CONCURRENCY=1), and ImageMagick's convert
#          -morphology Convolve with the same kernel
#
# Single files: a real photo from Debian's mate-backgrounds, scaled up to
# 12 Mpix (4000 x 3000) and 50 Mpix (8660 x 5773) with a little
# deterministic grain, saved as baseline JPEG (quality 92, 4:2:0) and as
# 8-bit RGB PNG (and 200 Mpix, 16330 x 12247, when BENCH_SIZES asks for it:
# ImageMagick then needs several GiB). For each size the cases JPEG -> JPEG,
# JPEG -> PNG, PNG -> PNG and PNG -> JPEG are timed as whole commands (median of BENCH_RUNS runs, the
# tools interleaved within each run), with max RSS (/usr/bin/time) and
# output size, and for JPEG output the restart markers it holds (lmfocus
# codes a JPEG in restart segments on all cores: each marker costs 2 bytes
# and the padding before it up to 1 byte).
#
# Tall and narrow: a 16 x 15000 JPEG (a smooth gradient, a few KiB), JPEG
# -> JPEG with lmfocus at -j 1 and at its default -j, on a quiet machine and
# again while every core is busy with another process (one niced busy loop
# per core, started for those runs and killed after them): the overlapped
# run must not cost more than the one-thread run, where the per-row work is
# tiny and any hand-over between threads shows (median of 5 x BENCH_RUNS
# runs each). TALL_ONLY=1 runs this case alone (no peers needed).
#
# Batch: 64 JPEGs of 12 Mpix, eight of the package's photos in eight
# variants each (crops of different scale and place, some turned upright,
# some mirrored, quality 84..95, 4:2:0 or 4:4:4, grain of their own), timed
# JPEG -> JPEG as one command each: the tools' batch form
# (TOOL [options] INPUT... -o DIR) with -j 1 and -j <cores>, a shell loop of
# single-file lmfocus runs, and vips conv over the same files in a shell
# loop and with xargs -P <cores>.
#
# The tools' -j and batch form are found out by trying them on a small file;
# where a tool lacks one, its rows are left out with a line that says so.
# All inputs are made once and cached in build/bench-files-data (a change of
# a recipe below remakes them).
#
# It is a measurement: the targets are printed beside the numbers (met: yes
# or no), the script exits 0 whatever the numbers say, and non-zero only if
# something failed to run. As root on a fresh machine it installs what it
# lacks; the peers and the photos are for the benchmark only, the product
# does not use them.
#
#   BENCH_RUNS=N          runs per tool and single-file case (default 3)
#   BENCH_BATCH_RUNS=N    runs per batch row (default 1)
#   BENCH_SIZES="12 50"   which single-file sizes to measure, in Mpix (12, 50,
#                         200)
#   BENCH_BUILD_JOBS=N    parallel build jobs (default: all cores)
#   SKIP_WINE=1           leaves out filterhost.exe and the Windows build
#   SKIP_BATCH=1          leaves out the batch of 64 files
#   TALL_ONLY=1           only the tall narrow case (lmfocus alone: no peers,
#                         photos or Wine needed)
set -eu
cd "$(dirname "$0")/.."
export LC_ALL=C

runs=${BENCH_RUNS:-3}
batch_runs=${BENCH_BATCH_RUNS:-1}
with_wine=1
[ "${SKIP_WINE:-0}" = 1 ] && with_wine=0
[ "${TALL_ONLY:-0}" = 1 ] && with_wine=0
# filterhost.exe needs a display and Wine's server and services: the whole
# script runs inside one Wine session (scripts/wine-run.sh: a virtual
# screen of its own when there is none, so nothing shows on the user's
# screen, and the server and services up before the first timed run).
if [ "$with_wine" = 1 ] && [ -z "${LM_BENCH_FILES_SESSION:-}" ]; then
  LM_BENCH_FILES_SESSION=1 exec scripts/wine-run.sh --session "$PWD/build/bench-files-windows/wineprefix" "$0" "$@"
fi
with_batch=1
[ "${SKIP_BATCH:-0}" = 1 ] && with_batch=0
sizes=${BENCH_SIZES:-12 50}
tall_only=${TALL_ONLY:-0}
if [ "$tall_only" = 1 ]; then
  with_batch=0
  sizes=
fi
cores=$(nproc)
build_jobs=${BENCH_BUILD_JOBS:-$cores}
native=build/bench-files-native
windows=build/bench-files-windows
data=build/bench-files-data
log=build/bench-files.log
prefix=$PWD/$windows/wineprefix
photos=/usr/share/backgrounds/mate/nature
photo=$photos/Dune.jpg
convert=/usr/bin/convert   # ImageMagick itself, whatever else is on PATH
identify=/usr/bin/identify

die() { echo "bench-files: $*" >&2; exit 1; }

# logged COMMAND...: runs it with its output in the log, shown if it fails.
logged() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "failed: $* (whole output in $log)"
  fi
}

# --- set-up: the project's packages and the benchmark's own peers and photos
# (benchmark only; the product uses none of them) ---------------------------
mkdir -p build
: >"$log"
echo "bench-files: set-up and builds (output in $log)" >&2
if [ "$tall_only" = 0 ]; then
  logged ./scripts/setup.sh libvips-tools imagemagick time mate-backgrounds
  [ -f "$photo" ] || die "$photo is missing (package mate-backgrounds)"
fi

# --- builds ----------------------------------------------------------------
logged cmake --preset native -B "$native" -DCMAKE_BUILD_TYPE=Release -DLM_FOCUS_TESTS=OFF
logged cmake --build "$native" -j "$build_jobs" --target lmfocus
if [ "$with_wine" = 1 ]; then
  logged cmake --preset windows -B "$windows" -DLM_FOCUS_TESTS=OFF
  logged cmake --build "$windows" -j "$build_jobs" --target filterhost lm_focus
fi
lmfocus=$native/bin/lmfocus
filterhost=$windows/bin/filterhost.exe

# --- the peers: ImageMagick's limits and the kernel (bench-peers.sh) -----
. scripts/bench-peers.sh

# --- the single-file photos ------------------------------------------------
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
  echo "bench-files: making the $1 x $2 photo from $photo" >&2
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
    200) echo "16330 12247" ;;
  esac
}
for s in $sizes; do
  case $s in 12|50|200) ;; *) die "BENCH_SIZES: no size $s (12, 50 or 200)" ;; esac
done
for s in $sizes; do
  read -r w h <<<"$(dims_of "$s")"
  make_photo "$w" "$h"
done

# --- the batch's 64 photos -------------------------------------------------
# File i (0..63) comes from base photo i % 8; its variant v = i / 8 sets the
# scale of the crop (the base filled to a box 100 + 50 v pixels wider than
# the file), odd v turns it upright (3000 x 4000), v = 2, 3, 6, 7 mirror it,
# v % 4 = 3 writes 4:4:4 (else 4:2:0); the crop's place, the quality
# (84..95) and the grain's seed follow i. One ImageMagick thread per file,
# as many files at once as there are cores.
batch_count=64
batch_bases=(Aqua Blinds Dune FreshFlower Garden Storm Wood YellowFlower)
batch_dir=$data/batch
batch_recipe="bases ${batch_bases[*]}; box 4000+100+50v fill, crop place (37 i, 23 i) mod the margin; odd v rotate 90, v 2 3 6 7 flop; quality 84 + 5 i mod 12; v mod 4 = 3 4:4:4 else 4:2:0; seed 100 + i, Gaussian noise, attenuate 0.5; stripped baseline"

make_batch_photo() {  # I: makes b<I>.jpg in the batch folder if missing
  local i=$1 out
  out=$batch_dir/b$(printf '%02d' "$1").jpg
  [ -f "$out" ] && return
  local b=$((i % 8)) v=$((i / 8))
  local w=4000 h=3000 turn=() mirror=() sampling=2x2,1x1,1x1
  if [ $((v % 2)) = 1 ]; then w=3000; h=4000; turn=(-rotate 90); fi
  case $v in 2|3|6|7) mirror=(-flop) ;; esac
  [ $((v % 4)) = 3 ] && sampling=1x1,1x1,1x1
  local pad=$((100 + 50 * v))
  local bw=$((w + pad)) bh=$((h + pad * h / w))
  local dx=$((37 * i % (bw - w + 1))) dy=$((23 * i % (bh - h + 1)))
  MAGICK_THREAD_LIMIT=1 "$convert" "$photos/${batch_bases[$b]}.jpg" "${turn[@]}" "${mirror[@]}" \
    -filter Lanczos -resize "${bw}x${bh}^" -gravity center -extent "${bw}x${bh}" \
    -gravity northwest -crop "${w}x${h}+${dx}+${dy}" +repage \
    -seed $((100 + i)) -attenuate 0.5 +noise Gaussian -strip \
    -quality $((84 + 5 * i % 12)) -sampling-factor "$sampling" -interlace none "$out.part.jpg" &&
    mv "$out.part.jpg" "$out"
}

batch_files=()
if [ "$with_batch" = 1 ]; then
  for b in "${batch_bases[@]}"; do
    [ -f "$photos/$b.jpg" ] || die "$photos/$b.jpg is missing (package mate-backgrounds)"
  done
  mkdir -p "$batch_dir"
  if [ "$(cat "$batch_dir/recipe.txt" 2>/dev/null)" != "$batch_recipe" ]; then
    rm -f "$batch_dir"/b*.jpg
    echo "$batch_recipe" >"$batch_dir/recipe.txt"
  fi
  for i in $(seq 0 $((batch_count - 1))); do
    batch_files+=("$batch_dir/b$(printf '%02d' "$i").jpg")
  done
  if ! ls "${batch_files[@]}" >/dev/null 2>&1; then
    echo "bench-files: making the batch's $batch_count photos of 12 Mpix" >&2
    for i in $(seq 0 $((batch_count - 1))); do
      make_batch_photo "$i" &
      while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
    done
    wait
    for f in "${batch_files[@]}"; do [ -f "$f" ] || die "could not make $f"; done
  fi
fi

# --- scratch and clean-up ---------------------------------------------------
# The Wine session opened at the top keeps one wineserver up for the whole
# run, so each timed run pays Wine's process start-up, not the server's.
tmp=$(mktemp -d)
busy_pids=()
stop_busy() {  # ends the busy loops started for the tall case
  [ ${#busy_pids[@]} = 0 ] || kill "${busy_pids[@]}" 2>/dev/null || true
  [ ${#busy_pids[@]} = 0 ] || wait "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
}
cleanup() {
  stop_busy
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- the tools' commands ---------------------------------------------------
ours=(lmfocus)
[ "$with_wine" = 1 ] && ours+=(filterhost)
declare -A label=(
  [lmfocus1]="lmfocus -j 1"
  [lmfocus]="lmfocus"
  [filterhost]="filterhost.exe, Wine"
  [vips]="vips conv"
  [vips1]="vips conv, 1 thread"
  [magick]="ImageMagick convert"
)
declare -A new_cli=()    # tool -> 1 when it takes the options and writes JPEG
declare -A takes_j=()    # lmfocus -> 1 when it takes -j N
declare -A has_batch=()  # tool -> 1 when it takes -j N INPUT... -o DIR

ext_of() { echo "${1##*.}"; }

our_command() {  # lmfocus|filterhost ARGS...: the command in the array cmd
  local t=$1
  shift
  if [ "$t" = filterhost ]; then
    cmd=(scripts/wine-run.sh "$prefix" "$filterhost" "$@")
  else
    cmd=("$lmfocus" "$@")
  fi
}

tool_command() {  # TOOL INPUT OUTPUT: the command in the array cmd
  local out_ext
  out_ext=$(ext_of "$3")
  case $1 in
    lmfocus|lmfocus1|filterhost)
      local opts=() tool=$1
      if [ "$1" = lmfocus1 ]; then tool=lmfocus; opts=(-j 1); fi
      if [ "${new_cli[$tool]:-0}" = 1 ]; then
        opts+=(--quiet)
        [ "$out_ext" = jpg ] && opts+=(--quality 92)
      fi
      our_command "$tool" "${opts[@]}" "$2" "$3" ;;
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

# timed_run WHAT CHECK...: runs the array cmd under /usr/bin/time; sets
# run_secs and run_kib. A non-zero exit, or a CHECK command that fails
# afterwards, ends the benchmark with the tool's last words.
timed_run() {
  local what=$1 t0 t1 status=0
  shift
  t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$tmp/time" "${cmd[@]}" >"$tmp/log" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  if [ "$status" != 0 ] || ! "$@"; then
    echo "bench-files: $what failed (exit $status):" >&2
    tail -n 5 "$tmp/log" >&2
    exit 1
  fi
  run_secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  run_kib=$(tail -n 1 "$tmp/time")
}

run_once() {  # TOOL INPUT OUTPUT: one single-file run, timed
  tool_command "$1" "$2" "$3"
  rm -f "$3"
  timed_run "${label[$1]} on $2 -> $3" test -s "$3"
}

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
mib_of_bytes() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1048576 }'; }

sampling_of() {  # JPEG file -> 4:4:4, 4:2:0, ...
  case $("$identify" -ping -format '%[jpeg:sampling-factor]' "$1" 2>/dev/null) in
    1x1,1x1,1x1) echo "4:4:4" ;;
    2x2,1x1,1x1) echo "4:2:0" ;;
    2x1,1x1,1x1) echo "4:2:2" ;;
    *) echo "?" ;;
  esac
}

# --- what the tools can do, and a warm-up of each tool on a small file -----
# Each ability is tried on two 64 x 48 files: options and JPEG output, -j 1
# (lmfocus: its -j 1 rows), and the batch form with -j into a folder of its
# own.
"$convert" -size 64x48 gradient:red-blue -depth 8 -strip "PNG24:$tmp/probe.png"
"$convert" -size 64x48 gradient:green-yellow -depth 8 -strip "PNG24:$tmp/probe-b.png"
for t in "${ours[@]}"; do
  tool_command "$t" "$tmp/probe.png" "$tmp/probe-$t.jpg"
  if "${cmd[@]}" --quiet --quality 92 >/dev/null 2>&1 && [ -s "$tmp/probe-$t.jpg" ]; then
    new_cli[$t]=1
  fi
  if [ "$t" = lmfocus ]; then
    our_command "$t" -j 1 --quiet "$tmp/probe.png" "$tmp/probe-j-$t.png"
    if "${cmd[@]}" >/dev/null 2>&1 && [ -s "$tmp/probe-j-$t.png" ]; then
      takes_j[$t]=1
    fi
  fi
  mkdir "$tmp/probe-batch-$t"
  our_command "$t" -j 2 --quiet "$tmp/probe.png" "$tmp/probe-b.png" -o "$tmp/probe-batch-$t"
  if "${cmd[@]}" >/dev/null 2>&1 && [ -s "$tmp/probe-batch-$t/probe.png" ] &&
     [ -s "$tmp/probe-batch-$t/probe-b.png" ]; then
    has_batch[$t]=1
  fi
done
if [ "${takes_j[lmfocus]:-0}" = 1 ]; then
  tools=(lmfocus1 lmfocus)
  label[lmfocus]="lmfocus (default -j)"
else
  tools=(lmfocus)
fi
[ "$with_wine" = 1 ] && tools+=(filterhost)
[ "$tall_only" = 1 ] || tools+=(vips vips1 magick)
for t in "${tools[@]}"; do run_once "$t" "$tmp/probe.png" "$tmp/probe-$t.png"; done
if [ "$with_wine" = 1 ]; then
  # The session (above) holds the server and services; the first program
  # run in it is not timed either.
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
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $cores cores" \
  "(threads per core: $(lscpu 2>/dev/null | awk -F': *' '/^Thread\(s\) per core/ { print $2 }'))," \
  "$(awk '/^MemTotal/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo) GiB RAM," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$tall_only" = 1 ] || echo "peers:   $(vips --version), $("$convert" -version | head -n 1 | cut -d' ' -f2-3)" \
  "(threads: vips $cores, ImageMagick $("$convert" -list resource | awk '/Thread/ { print $2 }'))"
if [ "$tall_only" = 0 ]; then
  echo "input:   $photo scaled up with grain; JPEG q92 4:2:0 baseline, PNG 8-bit RGB"
  echo "output:  JPEG quality 92, 4:4:4 (ImageMagick told so, the others' default); PNG each tool's default compression"
fi
[ "$with_wine" = 1 ] &&
  echo "wine:    each filterhost.exe time includes its start under Wine (wineserver and services already up)"
for t in "${ours[@]}"; do
  [ "${new_cli[$t]:-0}" = 1 ] || echo "note:    this $t writes no JPEG and takes no options: left out of JPEG -> JPEG"
  [ "$t" != lmfocus ] || [ "${takes_j[$t]:-0}" = 1 ] ||
    echo "note:    this lmfocus takes no -j: the lmfocus -j 1 rows are left out"
  [ "$with_batch" = 0 ] || [ "${has_batch[$t]:-0}" = 1 ] ||
    echo "note:    this $t has no batch form (-j N INPUT... -o DIR): its batch rows are left out"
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

# --- the single-file measurements ------------------------------------------
declare -A secs=() kib=() bytes=()   # "SIZE,CASE,TOOL" -> median
cases=(jj jp pp pj)
declare -A case_label=([jj]="JPEG -> JPEG" [jp]="JPEG -> PNG" [pp]="PNG -> PNG" [pj]="PNG -> JPEG")
declare -A case_in=([jj]=jpg [jp]=jpg [pp]=png [pj]=png)
declare -A case_out=([jj]=jpg [jp]=png [pp]=png [pj]=jpg)
# The speed targets, as vips' time over lmfocus' (default -j).
declare -A case_target=([jj]=4.00 [jp]=3.00 [pp]=3.00 [pj]=3.00)
rss_target_kib=65536   # one 50 Mpix file
png_size_target=1.05   # lmfocus' PNG over ImageMagick's
scaling_target=0.70    # batch time -j 1 / -j <cores>, over the cores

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

restart_markers() {  # JPEG file -> the number of RST0..RST7 markers in it
  LC_ALL=C grep -obUaP '\xff[\xd0-\xd7]' "$1" | wc -l
}

same_bytes() {  # A B: "the same bytes" or "DIFFERENT bytes"
  if cmp -s "$1" "$2"; then echo "the same bytes"; else echo "DIFFERENT bytes"; fi
}

for s in $sizes; do
  read -r w h <<<"$(dims_of "$s")"
  for c in "${cases[@]}"; do
    in=$data/photo-${w}x$h.${case_in[$c]}
    out_ext=${case_out[$c]}
    declare -A t_secs=() t_kib=() t_bytes=()
    active=()
    for t in "${tools[@]}"; do can_run "$t" "$out_ext" && active+=("$t"); done
    for _ in $(seq "$runs"); do
      for t in "${active[@]}"; do
        out=$data/out/$s-$c-$t.$out_ext
        run_once "$t" "$in" "$out"
        t_secs[$t]+="$run_secs "
        t_kib[$t]+="$run_kib "
        t_bytes[$t]=$(stat -c %s "$out")
      done
    done
    for t in "${active[@]}"; do
      # shellcheck disable=SC2086  # the lists are space-separated numbers
      secs[$s,$c,$t]=$(median ${t_secs[$t]})
      # shellcheck disable=SC2086
      kib[$s,$c,$t]=$(median ${t_kib[$t]})
      bytes[$s,$c,$t]=${t_bytes[$t]}
    done

    echo
    echo "-- $s Mpix ($w x $h), ${case_label[$c]}, input $(mib_of_bytes "$(stat -c %s "$in")") MiB"
    if [ "$out_ext" = jpg ]; then
      printf '  %-24s %8s %8s %8s %9s  %s\n' tool seconds "RSS MiB" "out MiB" "vips/this" sampling
    else
      printf '  %-24s %8s %8s %8s %9s  %s\n' tool seconds "RSS MiB" "out MiB" "vips/this" "size/ImageMagick"
    fi
    for t in "${active[@]}"; do
      if [ "$out_ext" = jpg ]; then
        extra=$(sampling_of "$data/out/$s-$c-$t.jpg")
      else
        extra=$(ratio3 "${bytes[$s,$c,$t]}" "${bytes[$s,$c,magick]}")
      fi
      printf '  %-24s %8.3f %8s %8s %9s  %s\n' "${label[$t]}" "${secs[$s,$c,$t]}" "$(mib "${kib[$s,$c,$t]}")" \
        "$(mib_of_bytes "${bytes[$s,$c,$t]}")" "$(ratio "${secs[$s,$c,vips]}" "${secs[$s,$c,$t]}")" "$extra"
    done
    if [ -n "${secs[$s,$c,lmfocus]:-}" ]; then
      line="  vips / ${label[lmfocus]} $(ratio "${secs[$s,$c,vips]}" "${secs[$s,$c,lmfocus]}") (target >= ${case_target[$c]})"
      if [ -n "${secs[$s,$c,lmfocus1]:-}" ]; then
        line+=", 1-thread vips / lmfocus -j 1 $(ratio "${secs[$s,$c,vips1]}" "${secs[$s,$c,lmfocus1]}")"
        line+=", lmfocus -j 1 / default $(ratio "${secs[$s,$c,lmfocus1]}" "${secs[$s,$c,lmfocus]}")"
      fi
      echo "$line"
      line="  lmfocus max RSS $(mib "${kib[$s,$c,lmfocus]}") MiB"
      [ "$s" = 50 ] && line+=" (target < $(mib "$rss_target_kib") MiB)"
      [ "$out_ext" = png ] &&
        line+=", PNG size lmfocus / ImageMagick $(ratio3 "${bytes[$s,$c,lmfocus]}" "${bytes[$s,$c,magick]}") (target <= $png_size_target)"
      echo "$line"
      if [ "$out_ext" = jpg ]; then
        markers=$(restart_markers "$data/out/$s-$c-lmfocus.jpg")
        echo "  lmfocus restart markers: $markers, costing $((2 * markers)) to $((3 * markers)) bytes" \
          "($(awk -v m="$markers" -v b="${bytes[$s,$c,lmfocus]}" 'BEGIN { printf "%.4f", 300 * m / b }') % at most)"
      fi
      [ -z "${secs[$s,$c,lmfocus1]:-}" ] ||
        echo "  lmfocus -j 1 output: $(same_bytes "$data/out/$s-$c-lmfocus1.$out_ext" "$data/out/$s-$c-lmfocus.$out_ext") as the default -j"
      [ "$with_wine" = 0 ] ||
        echo "  filterhost.exe output: $(same_bytes "$data/out/$s-$c-filterhost.$out_ext" "$data/out/$s-$c-lmfocus.$out_ext") as lmfocus"
      if [ "$s" = 12 ] && [ "$out_ext" = png ]; then
        echo "  vips conv vs lmfocus (decoded): $(bytes_differ "$data/out/$s-$c-vips.png" "$data/out/$s-$c-lmfocus.png")"
        echo "  ImageMagick vs lmfocus (decoded): $(bytes_differ "$data/out/$s-$c-magick.png" "$data/out/$s-$c-lmfocus.png")"
      fi
    fi
  done
done

# --- tall and narrow -------------------------------------------------------
# lmfocus -j 1 and default on a 16 x 15000 JPEG, quiet and with every core
# busy; the busy loops are niced so they take the cores the tool leaves, as
# another build on the machine would.
tall_secs_idle= tall_secs_busy=
tall_run() {  # LOAD (idle|busy): times both rows and prints them
  local t
  declare -A tt=()
  if [ "$1" = busy ]; then
    for _ in $(seq "$cores"); do
      nice -n 19 sh -c 'while :; do :; done' &
      busy_pids+=($!)
    done
    sleep 1
  fi
  for _ in $(seq $((5 * runs))); do
    for t in lmfocus1 lmfocus; do
      run_once "$t" "$tall" "$data/out/tall-$t.jpg"
      tt[$t]+="$run_secs "
    done
  done
  [ "$1" = busy ] && stop_busy
  # shellcheck disable=SC2086  # the lists are space-separated numbers
  local one many
  one=$(median ${tt[lmfocus1]})
  # shellcheck disable=SC2086
  many=$(median ${tt[lmfocus]})
  printf '  %-24s %10.3f %10.3f %14s\n' "$1" "$one" "$many" "$(ratio "$many" "$one")"
  if [ "$1" = busy ]; then tall_secs_busy="$one $many"; else tall_secs_idle="$one $many"; fi
}
if [ "${takes_j[lmfocus]:-0}" = 1 ]; then
  tall=$data/tall-16x15000.jpg
  [ -f "$tall" ] || "$convert" -size 16x15000 gradient:orange-navy -quality 92 "$tall" ||
    die "could not make $tall"
  echo
  echo "-- tall and narrow: 16 x 15000 JPEG ($(stat -c %s "$tall") bytes) -> JPEG, median of $((5 * runs)) runs"
  printf '  %-24s %10s %10s %14s\n' "machine" "-j 1 s" "default s" "default / -j 1"
  tall_run idle
  tall_run busy
  cmp -s "$data/out/tall-lmfocus1.jpg" "$data/out/tall-lmfocus.jpg" &&
    echo "  lmfocus -j 1 output: the same bytes as the default -j" ||
    echo "  lmfocus -j 1 output: DIFFERENT bytes from the default -j"
fi

# --- the batch -------------------------------------------------------------
# Each row is one whole command over the 64 files into a folder of its own,
# emptied before each run (so nothing is overwritten); a run counts only if
# it exits 0 and leaves 64 non-empty JPEGs.
declare -A bsecs=() bkib=()   # batch tool -> median
batch_tools=()
if [ "$with_batch" = 1 ]; then
  [ "${has_batch[lmfocus]:-0}" = 1 ] && batch_tools+=(lmb1 lmbn)
  [ "$with_wine" = 1 ] && [ "${has_batch[filterhost]:-0}" = 1 ] && batch_tools+=(fhbn)
  batch_tools+=(lmloop vipsloop vipsxargs)
  label[lmb1]="lmfocus -j 1 (batch)"
  label[lmbn]="lmfocus -j $cores (batch)"
  label[fhbn]="filterhost.exe -j $cores (batch), Wine"
  label[lmloop]="lmfocus, shell loop"
  label[vipsloop]="vips conv, shell loop"
  label[vipsxargs]="vips conv, xargs -P $cores, 1 thread each"
  printf '%s\n' "${batch_files[@]}" >"$tmp/batch-list"
  # One vips run for xargs: OUTDIR INPUT.
  cat >"$tmp/vips-one.sh" <<EOF
exec env VIPS_CONCURRENCY=1 vips conv "\$2" "\$1/\${2##*/}[Q=92]" "$matrix"
EOF
  cat >"$tmp/xargs-vips.sh" <<EOF
xargs -P $cores -n 1 sh "$tmp/vips-one.sh" "\$1" <"$tmp/batch-list"
EOF
  # The shell loops: OUTDIR, the files from the list, one command each.
  lm_one=(--quiet --quality 92)
  [ "${new_cli[lmfocus]:-0}" = 1 ] || lm_one=()
  cat >"$tmp/loop-lmfocus.sh" <<EOF
while read -r f; do "$lmfocus" ${lm_one[*]} "\$f" "\$1/\${f##*/}" || exit 1; done <"$tmp/batch-list"
EOF
  cat >"$tmp/loop-vips.sh" <<EOF
while read -r f; do vips conv "\$f" "\$1/\${f##*/}[Q=92]" "$matrix" || exit 1; done <"$tmp/batch-list"
EOF
fi

batch_command() {  # TOOL OUTDIR: the command in the array cmd
  case $1 in
    lmb1) our_command lmfocus -j 1 --quiet --quality 92 "${batch_files[@]}" -o "$2" ;;
    lmbn) our_command lmfocus -j "$cores" --quiet --quality 92 "${batch_files[@]}" -o "$2" ;;
    fhbn) our_command filterhost -j "$cores" --quiet --quality 92 "${batch_files[@]}" -o "$2" ;;
    lmloop) cmd=(bash "$tmp/loop-lmfocus.sh" "$2") ;;
    vipsloop) cmd=(bash "$tmp/loop-vips.sh" "$2") ;;
    vipsxargs) cmd=(bash "$tmp/xargs-vips.sh" "$2") ;;
  esac
}

batch_outputs_ok() {  # OUTDIR: 0 when every file of the batch is there, not empty
  local f
  for f in "${batch_files[@]}"; do [ -s "$1/${f##*/}" ] || return 1; done
}

if [ "$with_batch" = 1 ]; then
  declare -A b_secs=() b_kib=()
  for _ in $(seq "$batch_runs"); do
    for t in "${batch_tools[@]}"; do
      bo=$data/batch-out/$t
      rm -rf "$bo"
      mkdir -p "$bo"
      batch_command "$t" "$bo"
      timed_run "${label[$t]} on the batch of $batch_count" batch_outputs_ok "$bo"
      b_secs[$t]+="$run_secs "
      b_kib[$t]+="$run_kib "
    done
  done
  for t in "${batch_tools[@]}"; do
    # shellcheck disable=SC2086  # the lists are space-separated numbers
    bsecs[$t]=$(median ${b_secs[$t]})
    # shellcheck disable=SC2086
    bkib[$t]=$(median ${b_kib[$t]})
  done

  echo
  echo "-- batch: $batch_count JPEGs of 12 Mpix (4000 x 3000 and 3000 x 4000), JPEG -> JPEG quality 92," \
    "one command each, median of $batch_runs runs"
  echo "   input $(du -cm "${batch_files[@]}" | tail -n 1 | cut -f1) MiB in all; RSS is the largest single process's;" \
    "load average now $(cut -d' ' -f1-3 /proc/loadavg) (the scaling needs the cores free)"
  printf '  %-40s %8s %8s %8s %10s\n' tool seconds files/s "RSS MiB" "vips -P/this"
  for t in "${batch_tools[@]}"; do
    printf '  %-40s %8.3f %8s %8s %10s\n' "${label[$t]}" "${bsecs[$t]}" \
      "$(awk -v n="$batch_count" -v s="${bsecs[$t]}" 'BEGIN { printf "%.1f", n / s }')" \
      "$(mib "${bkib[$t]}")" "$(ratio "${bsecs[vipsxargs]}" "${bsecs[$t]}")"
  done
  if [ -n "${bsecs[lmbn]:-}" ]; then
    scaling=$(ratio "${bsecs[lmb1]}" "${bsecs[lmbn]}")
    echo "  lmfocus batch scaling, time -j 1 / -j $cores: $scaling, over $cores cores:" \
      "$(ratio3 "$scaling" "$cores") (target >= $scaling_target)"
    echo "  vips / lmfocus -j $cores: shell loop $(ratio "${bsecs[vipsloop]}" "${bsecs[lmbn]}")," \
      "xargs -P $cores $(ratio "${bsecs[vipsxargs]}" "${bsecs[lmbn]}");" \
      "shell loop of lmfocus / batch -j $cores $(ratio "${bsecs[lmloop]}" "${bsecs[lmbn]}")"
    differ=0
    for f in "${batch_files[@]}"; do
      cmp -s "$data/batch-out/lmb1/${f##*/}" "$data/batch-out/lmbn/${f##*/}" || differ=$((differ + 1))
    done
    echo "  lmfocus batch -j 1 vs -j $cores: $differ of $batch_count outputs differ"
    if [ -n "${bsecs[fhbn]:-}" ]; then
      differ=0
      for f in "${batch_files[@]}"; do
        cmp -s "$data/batch-out/fhbn/${f##*/}" "$data/batch-out/lmbn/${f##*/}" || differ=$((differ + 1))
      done
      echo "  filterhost.exe batch vs lmfocus batch: $differ of $batch_count outputs differ"
    fi
  fi
  echo "  vips scaling, time shell loop / xargs -P $cores: $(ratio "${bsecs[vipsloop]}" "${bsecs[vipsxargs]}")"
fi

# --- targets ---------------------------------------------------------------
echo
echo "-- targets (lmfocus at its default -j; printed beside the measurements, not enforced)"
met() { if awk -v a="$1" -v b="$2" "BEGIN { exit !(a $3 b) }"; then echo yes; else echo no; fi; }
target_row() {  # WHAT TARGET MEASURED MET
  printf '  %-46s %-10s %-10s %s\n' "$1" "$2" "$3" "$4"
}
target_row what target measured met
for s in $sizes; do
  for c in jp pp jj pj; do
    l=${secs[$s,$c,lmfocus]:-}
    if [ -z "$l" ]; then
      target_row "$s Mpix ${case_label[$c]}, vips time / lmfocus" ">= ${case_target[$c]}" "n/a" "not measured"
      continue
    fi
    r=$(ratio "${secs[$s,$c,vips]}" "$l")
    target_row "$s Mpix ${case_label[$c]}, vips time / lmfocus" ">= ${case_target[$c]}" "$r" "$(met "$r" "${case_target[$c]}" '>=')"
  done
done
if [[ " $sizes " == *" 50 "* ]]; then
  for c in "${cases[@]}"; do
    k=${kib[50,$c,lmfocus]:-}
    if [ -z "$k" ]; then
      target_row "50 Mpix ${case_label[$c]}, max RSS" "< 64 MiB" "n/a" "not measured"
      continue
    fi
    target_row "50 Mpix ${case_label[$c]}, max RSS" "< 64 MiB" "$(mib "$k") MiB" "$(met "$k" "$rss_target_kib" '<')"
  done
else
  target_row "50 Mpix max RSS" "< 64 MiB" "n/a" "50 not in BENCH_SIZES"
fi
tall_target=1.50
for load in idle busy; do
  v=tall_secs_$load
  if [ -z "${!v}" ]; then
    target_row "tall 16 x 15000, $load: default -j / -j 1" "<= $tall_target" "n/a" "not measured"
    continue
  fi
  read -r one many <<<"${!v}"
  r=$(ratio "$many" "$one")
  target_row "tall 16 x 15000, $load: default -j / -j 1" "<= $tall_target" "$r" "$(met "$r" "$tall_target" '<=')"
done
if [ -n "${bsecs[lmbn]:-}" ]; then
  per_core=$(ratio3 "$(ratio "${bsecs[lmb1]}" "${bsecs[lmbn]}")" "$cores")
  target_row "batch of $batch_count, scaling -j 1 / -j $cores over cores" ">= $scaling_target" "$per_core" \
    "$(met "$per_core" "$scaling_target" '>=')"
elif [ "$with_batch" = 1 ]; then
  target_row "batch of $batch_count, scaling -j 1 / -j $cores over cores" ">= $scaling_target" "n/a" "no batch form"
else
  target_row "batch of $batch_count, scaling -j 1 / -j $cores over cores" ">= $scaling_target" "n/a" "SKIP_BATCH=1"
fi
for s in $sizes; do
  for c in jp pp; do
    r=$(ratio3 "${bytes[$s,$c,lmfocus]}" "${bytes[$s,$c,magick]}")
    target_row "$s Mpix ${case_label[$c]}, PNG size / ImageMagick's" "<= $png_size_target" "$r" "$(met "$r" "$png_size_target" '<=')"
  done
done
if [ "$with_wine" = 1 ] && [[ " $sizes " == *" 50 "* ]]; then
  line="info: 50 Mpix max RSS of filterhost.exe under Wine (Wine's own share included):"
  for c in "${cases[@]}"; do
    [ -n "${kib[50,$c,filterhost]:-}" ] && line+=" ${case_label[$c]} $(mib "${kib[50,$c,filterhost]}") MiB;"
  done
  echo "${line%;}"
fi
if [[ " $sizes " == *" 12 "* && " $sizes " == *" 50 "* ]]; then
  line="memory: lmfocus max RSS 12 Mpix vs 50 Mpix:"
  for c in "${cases[@]}"; do
    [ -n "${kib[12,$c,lmfocus]:-}" ] || continue
    line+=" ${case_label[$c]} $(mib "${kib[12,$c,lmfocus]}") vs $(mib "${kib[50,$c,lmfocus]}") MiB;"
  done
  echo "${line%;}"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); outputs kept in $data/out and $data/batch-out"
