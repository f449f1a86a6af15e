// The per-pixel develop of the tone stage, SSE4.1: four pixels at a time.
#include "develop/tone_pixel.h"

#pragma GCC target("sse4.1")
#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsSse41(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                     float* const out[3]) {
    DevelopPixels<F4>(pixels, count, constants, out);
}

}  // namespace ImageProcess
