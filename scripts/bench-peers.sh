# Sourced by the file benchmarks (bench-files.sh, bench-tiff-webp.sh): how
# the peers are set up to run the same 3x3 sharpen. Needs $data (the
# benchmark's cache folder); sets matrix, magick_kernel and magick_scale.
#
# ImageMagick's limits: Debian's policy caps ImageMagick at 256 MiB of
# memory and 1 GiB of disk, which would push a 50 Mpix image into a disk
# cache or fail it. The peer is measured with its pixel cache in memory, as
# with a policy sized for such images; the policy folder goes first on
# ImageMagick's search path.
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

# The kernel: taps row by row {2,-94,2, -94,488,-94, 2,-94,2}, divisor 120,
# bias 0, the values of contract/filter_settings.h. vips' matrix file is
# "width height scale offset" and the rows; ImageMagick takes the taps and
# a scale.
matrix=$data/sharpen.mat
printf '3 3 120 0\n2 -94 2\n-94 488 -94\n2 -94 2\n' >"$matrix"
magick_kernel='3x3: 2,-94,2 -94,488,-94 2,-94,2'
magick_scale=0.008333333333333333   # 1/120
