// Display tone map rows, SSE4.1: four pixels at a time.
#include "develop/raw_tone_data.h"
#include "develop/raw_tone_kernels.h"

#pragma GCC target("sse4.1")
#include "develop/vector_math.inl"
#include "develop/tone_map_kernel.inl"

namespace ImageProcess {

void ToneMapRowSse41(const uint16_t* source, int source_channels, uint16_t* target, int target_channels,
                     int width, const float* tone_lut_f, const uint16_t* display_lut, const uint16_t* encoded_lut) {
    ToneMapRow<F4>(source, source_channels, target, target_channels, width, tone_lut_f, display_lut, encoded_lut);
}

}  // namespace ImageProcess
