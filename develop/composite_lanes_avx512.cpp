// The common composite pixel, AVX-512: sixteen pixels at a time.
#include "develop/composite_lanes.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "develop/composite_lanes_kernel.inl"

namespace ImageProcess {

void CompositeLanesAvx512(const COMPOSITE_LANES& settings, int count, const COMPOSITE_LANE_PIXELS& pixels) {
    CompositeLaneKernel<16>::Run(settings, count, pixels);
}

}  // namespace ImageProcess
