// SSE2 band callbacks of the Gaussian blur's channel-pack path: eight lanes of doubles.
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("sse2")
#include "imageprocess/blur_kernels.inl"

namespace ImageProcess {
using SseLanes = VectorLanes<8, 2>;
LV_GAUSSIAN_PACK(GaussianPack8, uint8_t, SseLanes)
LV_GAUSSIAN_PACK(GaussianPack16, uint16_t, SseLanes)
LV_GAUSSIAN_PACK(GaussianPackFloat, float, SseLanes)
}  // namespace ImageProcess
