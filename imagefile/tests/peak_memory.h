// How much a piece of work raised the process's peak resident memory. A hostile
// file must not make a decoder touch memory out of proportion to the file: its
// result code alone cannot tell a refusal made up front from one made after
// gigabytes were allocated and cleared.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace peak_memory {

inline int64_t PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The growth of the peak in MiB while `work` runs (0 when it stayed under the
// peak reached before).
template <class Work>
int64_t GrowthMiB(Work&& work) {
    const int64_t before = PeakKiB();
    work();
    return (PeakKiB() - before) / 1024;
}

}  // namespace peak_memory
