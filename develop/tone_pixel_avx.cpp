// The per-pixel develop of the tone stage, AVX: eight pixels at a time.
#include "develop/tone_pixel.h"

#pragma GCC target("avx")
#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsAvx(const TONE_PIXEL* pixels, int count, const TONE_CONSTANTS& constants, float* out) {
    DevelopPixels<F8>(pixels, count, constants, out);
}

}  // namespace ImageProcess
