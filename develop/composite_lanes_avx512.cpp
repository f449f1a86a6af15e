// The common composite pixel, AVX-512: sixteen pixels at a time.
#include "develop/composite_lanes.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "develop/composite_lanes_kernel.inl"

namespace ImageProcess {

const COMPOSITE_LANE_KERNELS kCompositeLanesAvx512 = {CompositeLaneKernel<16>::Run,
                                                      CompositeLaneKernel<16>::RunRow};

}  // namespace ImageProcess
