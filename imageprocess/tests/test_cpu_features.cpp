/*
 * Compares the detected CPU features with the compiler's built-in checks, then shows that an
 * override mask can hide features but cannot add ones the probe did not find. The override
 * outlasts the call that sets it, so the test that uses it holds a guard that clears it on exit.
 */
#include "imageprocess/cpu_features.h"

#include <gtest/gtest.h>

namespace {

using namespace ImageProcess;

struct OverrideGuard {
    ~OverrideGuard() { ClearCpuFeatureOverride(); }
};

TEST(CpuFeatures, ProbeAgreesWithTheCompilersOwnCheck) {
    const struct {
        unsigned bit;
        bool present;
    } cases[] = {
        {CPU_FEATURE_SSE2, bool(__builtin_cpu_supports("sse2"))},
        {CPU_FEATURE_SSE41, bool(__builtin_cpu_supports("sse4.1"))},
        {CPU_FEATURE_SSE42, bool(__builtin_cpu_supports("sse4.2"))},
        {CPU_FEATURE_AVX, bool(__builtin_cpu_supports("avx"))},
        {CPU_FEATURE_AVX2, bool(__builtin_cpu_supports("avx2"))},
        {CPU_FEATURE_FMA, bool(__builtin_cpu_supports("fma"))},
        {CPU_FEATURE_AVX512, __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                 __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")},
    };
    for (const auto& c : cases) EXPECT_EQ(HasCpuFeature(c.bit), c.present) << c.bit;
    EXPECT_TRUE(HasCpuFeature(CPU_FEATURE_SSE2 | CPU_FEATURE_AVX));  // any bit answers
    // An empty mask shares no bit with the detected set, so the any-bit rule gives false.
    EXPECT_FALSE(HasCpuFeature(0));
}

TEST(CpuFeatures, OverrideNarrowsButNeverWidens) {
    OverrideGuard guard;
    SetCpuFeatureOverride(CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41);
    EXPECT_FALSE(HasCpuFeature(CPU_FEATURE_AVX));
    EXPECT_EQ(HasCpuFeature(CPU_FEATURE_SSE41), bool(GetProbedCpuFeatures() & CPU_FEATURE_SSE41));
    SetCpuFeatureOverride(0);
    // The override 0 leaves nothing to match, so even a query for all bits is false.
    EXPECT_FALSE(HasCpuFeature(~0u));
    SetCpuFeatureOverride(~0u);
    EXPECT_EQ(HasCpuFeature(CPU_FEATURE_AVX2), bool(GetProbedCpuFeatures() & CPU_FEATURE_AVX2));
    ClearCpuFeatureOverride();
    EXPECT_EQ(HasCpuFeature(CPU_FEATURE_AVX), bool(GetProbedCpuFeatures() & CPU_FEATURE_AVX));
}

}  // namespace
