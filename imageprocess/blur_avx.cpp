// AVX line filters of the Gaussian blur's main path: sixteen lanes of doubles.
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("avx")
#include "imageprocess/blur_kernels.inl"
#include "imageprocess/blur_direct_kernels.inl"

namespace ImageProcess {
using AvxLanes = VectorLanes<16, 4>;
LV_GAUSSIAN_LINES(GaussianLines8Avx, uint8_t, AvxLanes)
LV_GAUSSIAN_LINES(GaussianLines16Avx, uint16_t, AvxLanes)
LV_GAUSSIAN_LINES(GaussianLinesFloatAvx, float, AvxLanes)
LV_GAUSSIAN_DIRECT(GaussianDirect8Avx, uint8_t, AvxLanes, AvxLanes)
LV_GAUSSIAN_DIRECT(GaussianDirect16Avx, uint16_t, AvxLanes, AvxLanes)
LV_GAUSSIAN_DIRECT(GaussianDirectFloatAvx, float, AvxLanes, AvxLanes)
}  // namespace ImageProcess
