// The pre-tone's middle channels, AVX-512: eight pixels at a time.
#include "develop/raw_tone_kernels.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "develop/pretone_kernel.inl"

namespace ImageProcess {

void PreToneMidAvx512(const double* low, const double* mid, const double* high, const double* fc, const double* gc,
                      int64_t* level, int count) {
    DoubleLanes<8>::Levels(low, mid, high, fc, gc, level, count);
}

}  // namespace ImageProcess
