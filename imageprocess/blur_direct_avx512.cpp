// AVX-512 filters of the main path's blur in the destination: the row pass as
// on AVX, the column pass over runs of 32 samples (a cache line of 16-bit
// samples) in four registers of eight doubles.
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "imageprocess/blur_kernels.inl"
#include "imageprocess/blur_direct_kernels.inl"

namespace ImageProcess {
using RowLanes = VectorLanes<16, 4>;
using ColumnLanes = VectorLanes<32, 8>;
LV_GAUSSIAN_DIRECT(GaussianDirect8Avx512, uint8_t, RowLanes, ColumnLanes)
LV_GAUSSIAN_DIRECT(GaussianDirect16Avx512, uint16_t, RowLanes, ColumnLanes)
LV_GAUSSIAN_DIRECT(GaussianDirectFloatAvx512, float, RowLanes, ColumnLanes)
}  // namespace ImageProcess
