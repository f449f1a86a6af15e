// AVX band callbacks of the Gaussian blur's channel-pack path: sixteen lanes of doubles.
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("avx")
#include "imageprocess/blur_kernels.inl"

namespace ImageProcess {
using AvxLanes = VectorLanes<16, 4>;
LV_GAUSSIAN_PACK(GaussianPack8Avx, uint8_t, AvxLanes)
LV_GAUSSIAN_PACK(GaussianPack16Avx, uint16_t, AvxLanes)
LV_GAUSSIAN_PACK(GaussianPackFloatAvx, float, AvxLanes)
}  // namespace ImageProcess
