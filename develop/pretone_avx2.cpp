// The pre-tone's middle channels, AVX2: four pixels at a time.
#include "develop/raw_tone_kernels.h"

#pragma GCC target("avx2")
#include "develop/pretone_kernel.inl"

namespace ImageProcess {

void PreToneMidAvx2(const double* low, const double* mid, const double* high, const double* fc, const double* gc,
                    int64_t* level, int count) {
    DoubleLanes<4>::Levels(low, mid, high, fc, gc, level, count);
}

}  // namespace ImageProcess
