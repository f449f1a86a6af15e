// SSE4.1 line filters of the Gaussian blur's main path: eight lanes of doubles.
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("sse4.1")
#include "imageprocess/blur_kernels.inl"
#include "imageprocess/blur_direct_kernels.inl"

namespace ImageProcess {
using SseLanes = VectorLanes<8, 2>;
LV_GAUSSIAN_LINES(GaussianLines8, uint8_t, SseLanes)
LV_GAUSSIAN_LINES(GaussianLines16, uint16_t, SseLanes)
LV_GAUSSIAN_LINES(GaussianLinesFloat, float, SseLanes)
LV_GAUSSIAN_DIRECT(GaussianDirect8, uint8_t, SseLanes, SseLanes)
LV_GAUSSIAN_DIRECT(GaussianDirect16, uint16_t, SseLanes, SseLanes)
LV_GAUSSIAN_DIRECT(GaussianDirectFloat, float, SseLanes, SseLanes)
}  // namespace ImageProcess
