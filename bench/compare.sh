#!/usr/bin/env bash
# Runs the benchmark programs and prints one table of ratios against libvips (and,
# for the executor's invert, against a plain copy of the same bytes). Each pair is
# like with like: both sides run in the same process, read the same in-memory
# buffer, use the same number of threads (LUMIVUE_BENCH_THREADS, default every
# processor), and are given by the same statistic: the median wall time of REPS
# repetitions (default 5), each benchmark after one untimed run that pays for
# first touches. A ratio below 1 means the system is faster. A raw file is compared as
# a whole: our whole open (LibRaw's decode, the tags, the preview, the conversion)
# against dcraw_emu's whole run on the same file, never a part of ours against all of
# theirs.
#
# ImageMagick is not compared any more: its library can only work on its own
# pixel cache (our buffer would be imported and exported, in its own layout, around
# the operation), and its command line times file input and output. Neither is a
# fair figure, so none is printed.
#
# The 8-bit colour conversion is compared with lcms2's own transform (made with
# the transform cache's flags) run on the same row bands.
#
#   bench/compare.sh [build folder]      (default: build-bench in the repository)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
REPS=${REPS:-5}
PROGRAMS=(bench_imageops bench_filters bench_colour bench_retouch bench_raw bench_codecs bench_batch)

"$ROOT/scripts/setup.sh" libvips-dev python3 libraw-bin

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVUE_BUILD_BENCH=ON \
  -DLUMIVUE_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "${PROGRAMS[@]}" bench_codec_memory bench_browser bench_batch_list >/dev/null

# As lumivue.sh starts the program; both sides of every job run with it.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1
# As lumivue.sh starts the program too: our LibRaw calls' OpenMP threads wait asleep.
# bench_raw runs dcraw_emu without it, as LibRaw ships it.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export LUMIVUE_BENCH_THREADS=${LUMIVUE_BENCH_THREADS:-$(nproc)}
echo "Machine: $(nproc) processors; threads per side: $LUMIVUE_BENCH_THREADS;" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for program in "${PROGRAMS[@]}"; do
  # The raw open's two sides take seconds each: their repetitions take turns, so that a
  # change in the machine's load falls on both.
  turns=()
  [[ $program == bench_raw ]] && turns=(--benchmark_enable_random_interleaving=true)
  if ! "$BUILD/bench/$program" "${turns[@]}" --benchmark_repetitions="$REPS" \
      --benchmark_report_aggregates_only=true --benchmark_out="$OUT/$program.json" \
      --benchmark_out_format=json >"$OUT/$program.log" 2>&1; then
    cat "$OUT/$program.log" >&2
    exit 1
  fi
done

python3 - "$OUT" <<'PY'
import glob, json, sys
# Benchmarks are named BM_<job>/<side>/real_time; pair each side with the job's
# libvips (or memcpy, dcraw_emu, lcms2) figure.
TARGETS = {"blur": 1.0, "resize_half": 1.0, "fant_half": 1.0, "fant_eighth": 1.0,
           "premultiply": 1.0, "raw_open": 1.0,
           "jpeg_roundtrip": 1.2, "previews": 1.0,
           "srgb_to_adobe": 1.0, "batch_convert": 1.5, "batch_resize": 1.5}
median, cpu = {}, {}
for path in sorted(glob.glob(sys.argv[1] + "/*.json")):
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        job, side = run["run_name"].split("/")[:2]
        median[(job[3:], side)] = run["real_time"]  # milliseconds
        if "cpu_ms" in run:
            cpu[(job[3:], side)] = run["cpu_ms"]
print()
print(f"{'job':<14} {'lumivue ms':>11} {'other':>8} {'other ms':>10} {'ratio':>7}  target")
for (job, side), ours in sorted(median.items()):
    if side != "lumivue":
        continue
    for other in ("vips", "memcpy", "dcraw_emu", "lcms2"):
        if (job, other) in median:
            theirs = median[(job, other)]
            target = TARGETS.get(job) if other != "memcpy" else None
            mark = "" if target is None else (f"<= {target:.1f} " + ("met" if ours / theirs <= target else "MISSED"))
            print(f"{job:<14} {ours:11.1f} {other:>8} {theirs:10.1f} {ours / theirs:7.2f}  {mark}")
            # The raw open's processor time: ours in this process, dcraw_emu's in its child.
            if other == "dcraw_emu" and (job, "lumivue") in cpu and (job, other) in cpu:
                ours_cpu, theirs_cpu = cpu[(job, "lumivue")], cpu[(job, other)]
                print(f"{'  cpu time':<14} {ours_cpu:11.1f} {other:>8} {theirs_cpu:10.1f} {ours_cpu / theirs_cpu:7.2f}")
PY

# The JPEG round trip's peak memory over the decoded picture's size (target <= 2.5).
"$BUILD/bench/bench_codec_memory" | awk '{ printf "\n%-14s %8.1f MiB peak, %.2f x the decoded image  <= 2.5 %s\n", $1, $2, $3, ($3 <= 2.5 ? "met" : "MISSED") }'

# Every thumbnail of 10,000 photos through the folder strip's one thread against
# vips_thumbnail on one thread: one pass each (target: ratio <= 1).
"$BUILD/bench/bench_browser" --benchmark_filter=all_thumbnails --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
ms = {run["name"].split("/")[1]: run["real_time"] for run in json.load(sys.stdin)["benchmarks"]}
ours, theirs = ms["lumivue"], ms["vips"]
print(f"\nall_thumbnails {ours:11.1f}     vips {theirs:10.1f} {ours / theirs:7.2f}  <= 1.0 " + ("met" if ours <= theirs else "MISSED"))
'

# 1,000 photos added to the batch input list against the editor's ReadImageInfo over them
# one by one (target: ratio <= 1/3), and the memory 5,000 items add to the list (budget 300 MB).
"$BUILD/bench/bench_batch_list" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = {run["name"].split("/iterations")[0]: run for run in json.load(sys.stdin)["benchmarks"]}
ours, theirs = runs["BM_batch_list_add/lumivue"]["real_time"], runs["BM_batch_list_add/readimageinfo"]["real_time"]
print(f"\nbatch_list_add {ours:11.1f} readimageinfo {theirs:10.1f} {ours / theirs:7.2f}  <= 0.33 " + ("met" if ours <= theirs / 3 else "MISSED"))
rss = runs["BM_batch_list_memory"]["rss_mb"]
print(f"batch_list_memory {rss:8.1f} MiB for 5,000 items  <= 300 " + ("met" if rss <= 300 else "MISSED"))
'
