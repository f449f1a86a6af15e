// The row kernels of the display tone map, one per instruction set (same bits),
// and the pick for this processor.
#pragma once

#include <cstdint>

namespace ImageProcess {

using ToneMapRowFunction = void(const uint16_t* source, int source_channels, uint16_t* target,
                                int target_channels, int width, const float* tone_lut_f,
                                const uint16_t* display_lut);
ToneMapRowFunction ToneMapRowReference, ToneMapRowSse41, ToneMapRowAvx;

// AVX, else SSE4.1, else the scalar reference.
ToneMapRowFunction* PickToneMapRow();

}  // namespace ImageProcess
