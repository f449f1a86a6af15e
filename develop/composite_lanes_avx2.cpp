// The common composite pixel, AVX2: eight pixels at a time.
#include "develop/composite_lanes.h"

#pragma GCC target("avx2")
#include "develop/composite_lanes_kernel.inl"

namespace ImageProcess {

void CompositeLanesAvx2(const COMPOSITE_LANES& settings, int count, const COMPOSITE_LANE_PIXELS& pixels) {
    CompositeLaneKernel<8>::Run(settings, count, pixels);
}

}  // namespace ImageProcess
