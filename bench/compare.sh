#!/usr/bin/env bash
# Runs the image-operation benchmarks, then the same per-pixel operation (invert of
# a 6000 x 4000 three-channel 16-bit image into a new image) with libvips and with
# ImageMagick, and prints the ratios side by side. Installs libvips-tools,
# imagemagick (and python3, which reads the results) with apt-get when they are
# missing (sudo when not root).
#
#   bench/compare.sh [build folder]      (default: build-bench in the repository)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
WIDTH=6000
HEIGHT=4000
BYTES=$((WIDTH * HEIGHT * 3 * 2))
RUNS=5

"$ROOT/scripts/setup.sh" libvips-tools imagemagick python3
# Debian's ImageMagick 6 names its tool convert-im6.q16; a newer one has magick.
if command -v magick >/dev/null; then IM=(magick); else IM=(convert-im6.q16); fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVUE_BUILD_BENCH=ON \
  -DLUMIVUE_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target bench_imageops >/dev/null

echo "Machine: $(nproc) processors; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
JSON=$(mktemp)
WORK=$(mktemp -d "${TMPDIR:-/dev/shm}/lumivue-bench.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$JSON" "$WORK"' EXIT
"$BUILD/bench/bench_imageops" --benchmark_counters_tabular=true \
  --benchmark_out="$JSON" --benchmark_out_format=json

# Best wall time of RUNS runs of a command, in nanoseconds.
best_nanoseconds() {
  local best="" start t
  for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t=$(($(date +%s%N) - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

# Inputs in each tool's own uncompressed format, so that reading costs little. The
# time of the same command on a 16 x 16 image (the tool's start-up) is taken off;
# what remains still includes writing the result to $WORK.
vips black "$WORK/black.v" "$WIDTH" "$HEIGHT" --bands 3
vips cast "$WORK/black.v" "$WORK/in.v" ushort
vips black "$WORK/tiny_black.v" 16 16 --bands 3
vips cast "$WORK/tiny_black.v" "$WORK/tiny.v" ushort
"${IM[@]}" -size "${WIDTH}x${HEIGHT}" xc:gray -depth 16 "$WORK/in.miff"
"${IM[@]}" -size 16x16 xc:gray -depth 16 "$WORK/tiny.miff"

VIPS_NS=$(($(best_nanoseconds vips invert "$WORK/in.v" "$WORK/out.v") -
           $(best_nanoseconds vips invert "$WORK/tiny.v" "$WORK/out.v")))
IM_NS=$(($(best_nanoseconds "${IM[@]}" "$WORK/in.miff" -negate -depth 16 "$WORK/out.miff") -
         $(best_nanoseconds "${IM[@]}" "$WORK/tiny.miff" -negate -depth 16 "$WORK/out.miff")))

python3 - "$JSON" "$BYTES" "$VIPS_NS" "$IM_NS" "$(nproc)" <<'EOF'
import json, sys
path, size, cpus = sys.argv[1], int(sys.argv[2]), int(sys.argv[5])
vips_s, im_s = int(sys.argv[3]) / 1e9, int(sys.argv[4]) / 1e9
runs = json.load(open(path))["benchmarks"]
ours = [r for r in runs if r["name"].startswith("BM_RowExecutorInvert16/0/")][0]
gbps = ours["GB/s"]
vips = size / vips_s / 1e9
im = size / im_s / 1e9
print()
print(f"invert of {size / 1e6:.0f} MB (6000 x 4000 x 3, 16-bit), image bytes per second:")
print(f"  row executor ({cpus} processors)  {gbps:7.2f} GB/s   memcpy {ours['memcpy_GB/s']:.2f} GB/s"
      f"   ratio {ours['vs_memcpy']:.2f}")
print(f"  vips invert                   {vips:7.2f} GB/s   executor / vips  {gbps / vips:6.2f}")
print(f"  ImageMagick -negate           {im:7.2f} GB/s   executor / IM    {gbps / im:6.2f}")
print("  (the tools' times exclude their start-up but include writing the result file)")
EOF
