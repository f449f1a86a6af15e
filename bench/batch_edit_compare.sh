#!/usr/bin/env bash
# The editor's batch edit step against libvips's resize: FILES (default 100) generated
# 24-MP JPEGs with camera metadata, developed with ten adjustments, resized to a long edge
# of 2048 and saved at q90 through our task (bench_batch_edit), and the same files through
# `vips resize IN OUT[Q=90] 0.3413 --kernel lanczos3` one after another. Three rounds,
# the two sides alternating; the medians, their ratio (target: ours <= 1.5 x vips's
# resize alone) and our processor time over wall time x processors are printed, with
# the load average at the start.
#
#   bench/batch_edit_compare.sh [build folder]   (default: build-bench in the repository;
#                                                 configured with LUMIVUE_BUILD_BENCH=ON)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
FILES=${FILES:-100}
"$ROOT/scripts/setup.sh" libvips-tools libimage-exiftool-perl python3

DIR=$(mktemp -d "${TMPDIR:-/tmp}/lumivue_batch_edit.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
"$BUILD/bench/bench_batch_edit" --make-inputs "$DIR/in" "$FILES"
exiftool -q -overwrite_original -Make=Lumivue -Model="Test Camera" -DateTimeOriginal="2024:05:01 10:20:30" \
  -ISO=200 -FNumber=5.6 -ExposureTime=1/125 -FocalLength=35 "$DIR/in" >/dev/null

echo "files: $FILES of 6000 x 4000; processors: $(nproc); load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=() vips=() busy=()
for round in 1 2 3; do
  json=$(LUMIVUE_BATCH_DIR="$DIR" "$BUILD/bench/bench_batch_edit" --benchmark_format=json 2>/dev/null)
  read -r ms b < <(python3 -c 'import json,sys; r=json.load(sys.stdin)["benchmarks"][0]; print(r["real_time"], r["busy"])' <<<"$json")
  ours+=("$ms") busy+=("$b")
  rm -rf "$DIR/vips" && mkdir -p "$DIR/vips"
  start=$(date +%s%N)
  for f in "$DIR"/in/*.jpg; do
    vips resize "$f" "$DIR/vips/$(basename "$f")[Q=90]" 0.3413 --kernel lanczos3
  done
  vips+=("$(( ($(date +%s%N) - start) / 1000000 ))")
  echo "round $round: ours ${ours[-1]} ms (busy ${busy[-1]}), vips ${vips[-1]} ms"
done
python3 - "${ours[@]}" "${vips[@]}" "${busy[@]}" <<'PY'
import statistics, sys
v = [float(x) for x in sys.argv[1:]]
ours, vips, busy = statistics.median(v[0:3]), statistics.median(v[3:6]), statistics.median(v[6:9])
print(f"median: ours {ours:.0f} ms, vips resize {vips:.0f} ms, ratio {ours / vips:.2f} (target <= 1.5)")
print(f"ours: CPU time / (wall x processors) = {busy:.2f}")
PY
