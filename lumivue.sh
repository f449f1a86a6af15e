#!/usr/bin/env bash
# Set up, build Release and start the program with the given photos.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target zn-lumivue
# Photos are large blocks: huge pages for malloc's big blocks too (LibRaw's, not only ours)
# spare a page fault every 4 KiB.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1
# LibRaw's OpenMP threads wait for their next loop asleep rather than spinning: on a
# busy machine a spinning thread takes the core from one that has work.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
exec build/bin/zn-lumivue "$@"
