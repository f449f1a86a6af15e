#!/usr/bin/env bash
# Set up, build with tests and run every test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVUE_BUILD_TESTS=ON
cmake --build build -j "$(nproc)"
cd build
# The 100-MP photo suite takes minutes and gigabytes: only on request.
skip=(-LE bigphoto)
[ "${LUMIVUE_BIGPHOTO:-0}" = 1 ] && skip=()
ctest --output-on-failure -j "$(nproc)" "${skip[@]}" "$@"
