#!/usr/bin/env bash
# TIFF and WebP benchmark: lmfocus (native, its default -j and -j 1) against
# vips conv and ImageMagick's convert -morphology Convolve, the same 3x3
# sharpen, on one 12 Mpix photo (4000 x 3000: Debian's mate-backgrounds
# Dune.jpg scaled up with a little deterministic grain, as
# scripts/bench-files.sh makes it), as whole commands. Cases, each tool
# writing the same kind of file:
#   TIFF -> TIFF         input Deflate + horizontal predictor (written by
#                        ImageMagick); output Deflate + predictor from all
#                        three (lmfocus' default; vips and ImageMagick told)
#   lossy WebP -> WebP   input quality 85 (ImageMagick); output lossy at 75
#                        (lmfocus' default for a lossy input; the others told)
#   lossless WebP -> WebP  input and output lossless (the others told)
# vips runs with --precision integer, so that it too writes 8-bit samples.
# Median of BENCH_RUNS runs (default 3), tools interleaved within a run;
# time, max RSS (/usr/bin/time) and output size; the ratios are against
# lmfocus measured in the same run. A measurement: it exits 0 whatever the
# numbers are, non-zero only if something failed to run. As root on a fresh
# machine it installs what it lacks (the peers and the photo are for the
# benchmark only). Inputs are cached in build/bench-tiff-webp-data.
set -eu
cd "$(dirname "$0")/.."
export LC_ALL=C

runs=${BENCH_RUNS:-3}
native=build/bench-files-native
data=build/bench-tiff-webp-data
log=build/bench-tiff-webp.log
photo=/usr/share/backgrounds/mate/nature/Dune.jpg
convert=/usr/bin/convert
die() { echo "bench-tiff-webp: $*" >&2; exit 1; }
logged() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "failed: $* (whole output in $log)"
  fi
}

mkdir -p build "$data/magick" "$data/out"
: >"$log"
echo "bench-tiff-webp: set-up and build (output in $log)" >&2
logged ./scripts/setup.sh libvips-tools imagemagick time mate-backgrounds
[ -f "$photo" ] || die "$photo is missing (package mate-backgrounds)"
logged cmake --preset native -B "$native" -DCMAKE_BUILD_TYPE=Release -DLM_FOCUS_TESTS=OFF
logged cmake --build "$native" -j "${BENCH_BUILD_JOBS:-6}" --target lmfocus
lmfocus=$native/bin/lmfocus

# The peers: ImageMagick's limits and the kernel, as in bench-files.sh.
. scripts/bench-peers.sh

recipe="Dune.jpg 4000x3000; Lanczos fill, centre crop; seed 1 Gaussian attenuate 0.5; TIFF zip predictor 2; WebP q85; WebP lossless"
if [ "$(cat "$data/recipe.txt" 2>/dev/null)" != "$recipe" ]; then
  rm -f "$data"/photo.*
  echo "bench-tiff-webp: making the 4000 x 3000 inputs" >&2
  MAGICK_THREAD_LIMIT=1 "$convert" "$photo" -filter Lanczos -resize "4000x3000^" -gravity center \
    -extent 4000x3000 -seed 1 -attenuate 0.5 +noise Gaussian -strip "PNG24:$data/photo.png" ||
    die "could not make the photo"
  "$convert" "$data/photo.png" -compress zip -define tiff:predictor=2 "$data/photo.tif"
  "$convert" "$data/photo.png" -quality 85 "$data/photo-lossy.webp"
  "$convert" "$data/photo.png" -define webp:lossless=true "$data/photo-lossless.webp"
  echo "$recipe" >"$data/recipe.txt"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# command TOOL CASE INPUT OUTPUT: sets the array cmd.
command_for() {
  local tool=$1 case=$2 in=$3 out=$4
  case $tool in
    lmfocus) cmd=("$lmfocus" --quiet "$in" "$out") ;;
    lmfocus1) cmd=("$lmfocus" --quiet -j 1 "$in" "$out") ;;
    vips)
      local save
      case $case in
        tiff) save="[compression=deflate,predictor=horizontal]" ;;
        lossy) save="[Q=75]" ;;
        lossless) save="[lossless]" ;;
      esac
      # Integer precision: 8-bit out, as the others write (else vips keeps
      # its float result and writes a float TIFF three times the size).
      cmd=(vips conv "$in" "$out$save" "$matrix" --precision integer) ;;
    magick)
      local how=()
      case $case in
        tiff) how=(-compress zip -define tiff:predictor=2) ;;
        lossy) how=(-quality 75) ;;
        lossless) how=(-define webp:lossless=true) ;;
      esac
      cmd=("$convert" "$in" -define "convolve:scale=$magick_scale" -morphology Convolve "$magick_kernel"
           "${how[@]}" "$out") ;;
  esac
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

tools=(lmfocus lmfocus1 vips magick)
declare -A label=([lmfocus]="lmfocus" [lmfocus1]="lmfocus -j 1" [vips]="vips conv" [magick]="ImageMagick")
declare -A input=([tiff]=photo.tif [lossy]=photo-lossy.webp [lossless]=photo-lossless.webp)
declare -A ext=([tiff]=tif [lossy]=webp [lossless]=webp)
declare -A title=([tiff]="TIFF -> TIFF (Deflate + predictor)" [lossy]="lossy WebP -> WebP (q75)"
                  [lossless]="lossless WebP -> WebP")
declare -A secs=() kib=() bytes=()

echo
echo "== TIFF and WebP, 12 Mpix (4000 x 3000), whole commands, median of $runs runs, tools interleaved"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peers:   $(vips --version), $("$convert" -version | head -n 1 | cut -d' ' -f2-3)"
for c in tiff lossy lossless; do
  declare -A all=()
  for r in $(seq "$runs"); do
    for t in "${tools[@]}"; do
      out=$data/out/$c-$t.${ext[$c]}
      rm -f "$out"
      command_for "$t" "$c" "$data/${input[$c]}" "$out"
      t0=$EPOCHREALTIME
      /usr/bin/time -f '%M' -o "$tmp/time" "${cmd[@]}" >"$tmp/log" 2>&1 ||
        { tail -n 5 "$tmp/log" >&2; die "${label[$t]} failed on $c"; }
      t1=$EPOCHREALTIME
      [ -s "$out" ] || die "${label[$t]} wrote nothing on $c"
      all[$t]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') "
      kib[$c,$t]=$(tail -n 1 "$tmp/time")
      bytes[$c,$t]=$(stat -c %s "$out")
    done
  done
  echo
  echo "${title[$c]}: input $(stat -c %s "$data/${input[$c]}") bytes"
  printf '  %-14s %8s %10s %12s %14s %14s\n' tool seconds "max RSS" "output B" "time / ours" "size / ours"
  for t in "${tools[@]}"; do
    # shellcheck disable=SC2086
    secs[$c,$t]=$(median ${all[$t]})
  done
  for t in "${tools[@]}"; do
    printf '  %-14s %8s %8s MiB %12s %14s %14s\n' "${label[$t]}" "${secs[$c,$t]}" \
      "$(awk -v k="${kib[$c,$t]}" 'BEGIN { printf "%.1f", k / 1024 }')" "${bytes[$c,$t]}" \
      "$(ratio "${secs[$c,$t]}" "${secs[$c,lmfocus]}")" "$(ratio "${bytes[$c,$t]}" "${bytes[$c,lmfocus]}")"
  done
  unset all
done
