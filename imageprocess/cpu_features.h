// The processor probe: which instruction-set extensions the image kernels may use.
// Probed once per process and cached; safe to call from any thread.
#pragma once

namespace ImageProcess {

enum : unsigned {
    CPU_FEATURE_MMX = 0x001,
    CPU_FEATURE_SSE = 0x002,
    CPU_FEATURE_SSE2 = 0x004,
    CPU_FEATURE_SSE3 = 0x008,
    CPU_FEATURE_SSSE3 = 0x010,
    CPU_FEATURE_SSE41 = 0x020,
    CPU_FEATURE_SSE42 = 0x040,
    CPU_FEATURE_AVX = 0x080,
    CPU_FEATURE_AVX2 = 0x100,
    CPU_FEATURE_FMA = 0x200,
    CPU_FEATURE_AVX512 = 0x400,  // AVX-512 F, DQ, BW and VL together
};

// True when any bit of `mask` is a feature of this processor that the system
// also lets programs use (AVX, AVX2 and FMA need the kernel to save the AVX
// registers, AVX-512 also the mask and upper vector registers), within the test override when one is set.
bool HasCpuFeature(unsigned mask);

// The probed feature word, ignoring any override.
unsigned GetProbedCpuFeatures();

// Tests: restricts the features HasCpuFeature reports to `mask` (never more than
// the processor has), so that a slower kernel path can be forced.
void SetCpuFeatureOverride(unsigned mask);
// Removes the override.
void ClearCpuFeatureOverride();

}  // namespace ImageProcess
