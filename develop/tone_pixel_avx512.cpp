// The per-pixel develop of the tone stage, AVX-512: sixteen pixels at a time.
#include "develop/tone_pixel.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsAvx512(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                      float* const out[3]) {
    DevelopPixels<F16>(pixels, count, constants, out);
}

}  // namespace ImageProcess
