#!/usr/bin/env bash
# Set up, build Release and start the program with the given photos.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target zn-lumivue
exec build/bin/zn-lumivue "$@"
