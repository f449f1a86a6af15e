// The box shrink's average of a sum of samples, which every reduction that must
// give its bits uses: the sum times the single-precision reciprocal of the box's
// count, rounded as lrint rounds under the default mode, at most the sample's top.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace ImageProcess {

template <class Sample>
constexpr int64_t kMaxSample = sizeof(Sample) == 1 ? 255 : 65535;

// lrint under the default rounding mode without the library call.
inline int64_t RoundToNearest(float v) { return _mm_cvtss_si64(_mm_set_ss(v)); }

template <class Sample, class Sum>
Sample BoxValue(Sum sum, float reciprocal) {
    return static_cast<Sample>(
        std::min<int64_t>(RoundToNearest(static_cast<float>(sum) * reciprocal), kMaxSample<Sample>));
}

}  // namespace ImageProcess
