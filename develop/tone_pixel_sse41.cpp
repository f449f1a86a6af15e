// The per-pixel develop of the tone stage, SSE4.1: four groups of four pixels
// at a time, each step over the four in turn (about a third less time than one
// group from end to end; eight groups were no faster).
#include "develop/tone_pixel.h"

#pragma GCC target("sse4.1")
#include "develop/vector_math.inl"
#include "develop/lane_batch.inl"
LUMIVUE_LANE_BATCH(F4, 4)
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsSse41(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                     float* const out[3]) {
    DevelopPixels<LaneBatchUnlessSanitized<F4, 4>>(pixels, count, constants, out);
}

}  // namespace ImageProcess
