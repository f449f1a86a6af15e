// SIMD tests run each kernel the processor can run and compare it with the
// scalar path. A kernel whose instruction set the processor lacks cannot run:
// the test is then reported as skipped, naming the set, instead of passing as
// if every kernel had been checked.
#pragma once

#include <gtest/gtest.h>

#include "imageprocess/cpu_features.h"

namespace test_support {

// `present`, after marking the running test skipped when it is false. The test
// goes on with the sets that are there, and still fails on a failed check;
// only the first missing set is named.
inline bool InstructionSetPresent(bool present, const char* name) {
    if (!present && !::testing::Test::IsSkipped())
        [name] { GTEST_SKIP() << "the " << name << " kernels are not tested: not on this processor"; }();
    return present;
}

// The same for a feature word of the processor probe: every feature in
// `features` must be there.
inline bool HasInstructionSet(unsigned features, const char* name) {
    return InstructionSetPresent((ImageProcess::GetProbedCpuFeatures() & features) == features, name);
}

}  // namespace test_support
