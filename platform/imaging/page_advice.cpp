/*
 * Rounds a memory range inward to whole 2 MiB blocks or whole pages before advising the kernel
 * about it, and fixes malloc's threshold for mapped blocks.
 */
#include "platform/imaging/page_advice.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::imaging {

void PreferLargePages(void* data, size_t size) {
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    // A block from 3 to 9 MiB is advised over 4 to 8 MiB.
    const uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (begin + size) & ~(kLarge - 1);
    if (data && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void ReleasePages(void* data, size_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    // Rounding inward spares neighbouring data on shared edge pages.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + size) & ~(page - 1);
    if (data && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

// An explicit threshold also turns off glibc's dynamic adjustment.
void ReturnLargeBlocksToTheSystem() { mallopt(M_MMAP_THRESHOLD, 4 << 20); }

}  // namespace platform::imaging
