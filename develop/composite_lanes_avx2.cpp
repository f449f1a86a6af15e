// The common composite pixel, AVX2: eight pixels at a time.
#include "develop/composite_lanes.h"

#pragma GCC target("avx2")
#include "develop/composite_lanes_kernel.inl"

namespace ImageProcess {

const COMPOSITE_LANE_KERNELS kCompositeLanesAvx2 = {CompositeLaneKernel<8>::Run,
                                                    CompositeLaneKernel<8>::RunRow};

}  // namespace ImageProcess
