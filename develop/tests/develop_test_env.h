// Start-up of the image-processing library for the develop suites (data pack
// of the build, built-in profiles, disc kernels), once per test program; and
// small image helpers the suites share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imageprocess/cpu_features.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/startup.h"
#include "platform/thread/system_info.h"
#include "tests/support/instruction_sets.h"

namespace develop_test {

// Three processors: every stage still splits into bands, and the small test
// pictures do not pay for a thread per processor at every step.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static ImageProcess::IPConfigs configs;  // start-up keeps the pointer
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
        platform::SetProcessorCountOverride(3);
    }
    void TearDown() override {
        platform::SetProcessorCountOverride(0);
        ImageProcess::Uninitialize();
    }
};

inline uint16_t* Pixel16(const CImageDataInfo& image, int x, int y) {
    return reinterpret_cast<uint16_t*>(image.GetPixels() + int64_t(y) * image.stride) +
           int64_t(x) * image.channels;
}
inline uint8_t* Pixel8(const CImageDataInfo& image, int x, int y) {
    return image.GetPixels() + int64_t(y) * image.stride + int64_t(x) * image.channels;
}

// Runs `check(name, kernel)` for the SSE4.1, AVX (or AVX2) and (where given)
// AVX-512 kernels this processor can run, and checks that the run-time pick gives
// each kernel when the features are restricted to its instruction set (an AVX2
// kernel is not picked on AVX alone); a kernel the processor cannot run marks the
// test skipped.
template <class Kernel, class Check>
void ForEachInstructionSet(Kernel* (*pick)(), Kernel* reference, Kernel* sse41, Kernel* avx, Check check,
                           Kernel* avx512 = nullptr, bool avx_is_avx2 = false) {
    using namespace ImageProcess;
    const unsigned avx_features = CPU_FEATURE_SSE41 | CPU_FEATURE_AVX | (avx_is_avx2 ? CPU_FEATURE_AVX2 : 0u);
    const struct {
        const char* name;
        Kernel* kernel;
        unsigned features;
    } paths[] = {{"reference", reference, 0u},
                 {"sse4.1", sse41, CPU_FEATURE_SSE41},
                 {"avx without avx2", avx_is_avx2 ? sse41 : nullptr, CPU_FEATURE_SSE41 | CPU_FEATURE_AVX},
                 {avx_is_avx2 ? "avx2" : "avx", avx, avx_features},
                 {"avx-512", avx512, avx_features | CPU_FEATURE_AVX512}};
    for (const auto& path : paths) {
        if (!path.kernel) continue;
        if (!test_support::HasInstructionSet(path.features, path.name)) continue;
        SetCpuFeatureOverride(path.features);
        EXPECT_EQ(pick(), path.kernel) << path.name;
        ClearCpuFeatureOverride();
        if (path.kernel != reference) check(path.name, path.kernel);
    }
}

}  // namespace develop_test

// Every develop suite links this once.
inline ::testing::Environment* const kDevelopLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new develop_test::LibraryEnvironment);
