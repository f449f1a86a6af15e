// CPUID leaves 1 and 7. The AVX family is reported only when the kernel saves
// the AVX state (OSXSAVE and XCR0 bits 1 and 2; AVX-512 also bits 5 to 7): a processor bit alone would let
// a kernel run into an illegal-instruction fault under an OS that does not.
#include "imageprocess/cpu_features.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

namespace ImageProcess {
namespace {

std::atomic<unsigned> g_features{0};
// Bit 31 set: an override is active, the low bits hold its mask.
std::atomic<unsigned> g_override{0};
constexpr unsigned kOverrideActive = 0x80000000u;

uint64_t ReadXcr0() {
    uint32_t eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (uint64_t(edx) << 32) | eax;
}

unsigned Probe() {
    unsigned eax, ebx, ecx, edx;
    unsigned word = 0;
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 23)) word |= CPU_FEATURE_MMX;
        if (edx & (1u << 25)) word |= CPU_FEATURE_SSE;
        if (edx & (1u << 26)) word |= CPU_FEATURE_SSE2;
        if (ecx & (1u << 0)) word |= CPU_FEATURE_SSE3;
        if (ecx & (1u << 9)) word |= CPU_FEATURE_SSSE3;
        if (ecx & (1u << 19)) word |= CPU_FEATURE_SSE41;
        if (ecx & (1u << 20)) word |= CPU_FEATURE_SSE42;
        const bool os_saves_avx = (ecx & (1u << 27)) && (ReadXcr0() & 0x6) == 0x6;
        if (os_saves_avx) {
            if (ecx & (1u << 28)) word |= CPU_FEATURE_AVX;
            if (ecx & (1u << 12)) word |= CPU_FEATURE_FMA;
            if (highest >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
                if (ebx & (1u << 5)) word |= CPU_FEATURE_AVX2;
                // F, DQ, BW, VL; XCR0 bits 5-7: opmask and ZMM state.
                constexpr unsigned kAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
                if ((ebx & kAvx512) == kAvx512 && (ReadXcr0() & 0xE0) == 0xE0)
                    word |= CPU_FEATURE_AVX512;
            }
        }
    }
    return word;
}

}  // namespace

unsigned GetProbedCpuFeatures() {
    unsigned word = g_features.load(std::memory_order_relaxed);
    if (word == 0) {
        // Several threads may probe at once; each stores the same word.
        word = Probe();
        g_features.store(word, std::memory_order_relaxed);
    }
    return word;
}

bool HasCpuFeature(unsigned mask) {
    unsigned word = GetProbedCpuFeatures();
    const unsigned override_word = g_override.load(std::memory_order_relaxed);
    if (override_word & kOverrideActive) word &= override_word;
    return (mask & word) != 0;
}

void SetCpuFeatureOverride(unsigned mask) {
    g_override.store(kOverrideActive | (mask & ~kOverrideActive), std::memory_order_relaxed);
}

void ClearCpuFeatureOverride() { g_override.store(0, std::memory_order_relaxed); }

}  // namespace ImageProcess
