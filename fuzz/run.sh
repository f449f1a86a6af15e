#!/usr/bin/env bash
# Runs a libFuzzer campaign on one harness: fuzz/run.sh NAME SECONDS [WORKERS]
# Builds the harness in build-fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and fuzzes for SECONDS with WORKERS processes (default: every core), starting
# from fuzz/corpus/NAME and fuzz/crashes/NAME, with the tokens of fuzz/NAME.dict if any.
# New inputs collect in build-fuzz/fuzz-work/NAME/corpus; an input that fails is written to
# build-fuzz/fuzz-work/NAME/ and the script exits non-zero.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 NAME SECONDS [WORKERS]" >&2
  exit 2
fi
name=$1
seconds=$2
workers=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# Campaigns may start side by side: one of them builds at a time.
mkdir -p "$build"
(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DLUMIVUE_BUILD_FUZZ=ON -DLUMIVUE_SANITIZE=address -DLUMIVUE_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target "fuzz_$name"
) 9>"$build/.build-lock"

work=$build/fuzz-work/$name
mkdir -p "$work/corpus"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp
log=$work/campaign.log
options=(-fork="$workers" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/")
if [ -f "$root/fuzz/$name.dict" ]; then options+=(-dict="$root/fuzz/$name.dict"); fi
seeds=("$root/fuzz/corpus/$name")
if [ -d "$root/fuzz/crashes/$name" ]; then seeds+=("$root/fuzz/crashes/$name"); fi
set +e
(cd "$work" && "$build/fuzz/fuzz_$name" "${options[@]}" corpus "${seeds[@]}") 2>&1 | tee "$log" |
  grep --line-buffered -E "^#[0-9]+: |ERROR|SUMMARY|Test unit written|check failed"
status=${PIPESTATUS[0]}
set -e
runs=$(grep -oE "^#[0-9]+:" "$log" | tail -1 | tr -d '#:' || true)
echo "$name: ${runs:-0} runs in ${seconds} s on $workers workers, exit status $status (log: $log)"
exit "$status"
