// The per-pixel develop of the tone stage, AVX2: four groups of eight pixels
// at a time, each step over the four in turn (about a third less time than one
// group from end to end). AVX alone has no 256-bit integer compare, so its lane
// selects fell apart into single lanes.
#include "develop/tone_pixel.h"

#pragma GCC target("avx2")
#include "develop/vector_math.inl"
#include "develop/lane_batch.inl"
LUMIVUE_LANE_BATCH(F8, 4)
#include "develop/tone_map_kernel.inl"
#include "develop/tone_pixel_kernel.inl"

namespace ImageProcess {

void TonePixelsAvx2(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                    float* const out[3]) {
    DevelopPixels<LaneBatchUnlessSanitized<F8, 4>>(pixels, count, constants, out);
}

}  // namespace ImageProcess
