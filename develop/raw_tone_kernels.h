// The row kernels of the display tone map, one per instruction set (same bits),
// and the pick for this processor.
#pragma once

#include <cstdint>

namespace ImageProcess {

// `encoded_lut` (FillToneEncodeLut of the same tone_lut_f, or null) saves working out
// the minimum and maximum channels' sRGB encoding per pixel.
using ToneMapRowFunction = void(const uint16_t* source, int source_channels, uint16_t* target,
                                int target_channels, int width, const float* tone_lut_f,
                                const uint16_t* display_lut, const uint16_t* encoded_lut);
ToneMapRowFunction ToneMapRowReference, ToneMapRowSse41, ToneMapRowAvx2;

// AVX2, else SSE4.1, else the scalar reference.
ToneMapRowFunction* PickToneMapRow();

// The pre-tone of a row of `width` 16-bit pixels of 3 or more channels (B, G, R
// first; the rest of a target pixel is not written), one pixel at a time with
// the C library's logarithm and power: the reference of the lane kernels below.
void PreToneRowReference(const uint16_t* source, int source_channels, uint16_t* target, int target_channels,
                         int width, const float* t1, const float* t2);

// The middle channel of `count` pre-toned pixels (a multiple of 8) from their
// floored decoded channels a_min, a_mid, a_max and floored outputs fc, gc of
// the extremes: the 16-bit level of gc x (a_mid / a_max) ^ e, e = log(fc / gc) /
// log(a_min / a_max), where it is certain to be the C library's, else -1 (the
// caller then evaluates the pixel with the library).
using PreToneMidFunction = void(const double* low, const double* mid, const double* high, const double* fc,
                                const double* gc, int64_t* level, int count);
PreToneMidFunction PreToneMidSse2, PreToneMidAvx2, PreToneMidAvx512;

// AVX-512, else AVX2, else SSE2.
PreToneMidFunction* PickPreToneMid();

}  // namespace ImageProcess
