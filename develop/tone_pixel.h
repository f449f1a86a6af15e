// The develop of one pixel in the tone stage: exposure, the local tone curve
// (highlights, shadows, midtones, clarity, texture), white balance and
// saturation, then blacks, whites, contrast and a filmic curve that keeps the
// hue, colour correction and the sRGB encoding. Linear working-space values in,
// sRGB-encoded values out, 0..1.
#pragma once

#include <cstdint>

#include "develop/develop_params.h"

namespace ImageProcess {

// What the per-pixel develop takes from the block and the raw tone state, the
// same for every pixel of a render.
struct TONE_CONSTANTS {
    float tone_exposure = 0.0f;
    float black_anchor = 0.0f;  // V1 lane 1
    float white_anchor = 0.0f;  // V1 lane 3
    float levels[3] = {};       // V2 lanes 0-2: black, mid and white levels of the global curve
    float knots[3] = {};        // V4 lanes 0-2: shadow, mid and white knots of the local curve
    int cc_active = 0;
    float cc_hue[3] = {};         // R, G, B
    float cc_saturation[3] = {};  // R, G, B
};
TONE_CONSTANTS MakeToneConstants(const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone);

// One pixel's inputs as the lane kernels take them (scalar form): linear R, G, B,
// the tone-domain value of its local base (data table 6 at lum_base) and its two
// detail bands, and the blended record.
struct TONE_PIXEL {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    float base = 0.0f, coarse = 0.0f, fine = 0.0f;
    float exposure = 0.0f, saturation = 0.0f;
    float highlights = 0.0f, shadows = 0.0f, midtones = 0.0f, clarity = 0.0f, texture = 0.0f;
    float whites = 0.0f, blacks = 0.0f, contrast = 0.0f;
    float wb_gain[4] = {};
    int wb_on = 0, tone_on = 0;
};

// Develops `pixel` (R, G, B, unused fourth) in place. `lum` holds the pixel's
// lum_pixel, lum_base, lum_coarse and lum_fine (the last two signed); it is read
// only when the record's local tone curve is on. With an all-zero record only
// the raw tone state's exposure and curve and the encoding act.
void ApplyToneToPixel(float pixel[4], const uint16_t lum[4], const REGION_PARAMS& blended,
                      const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone);

// The negative-highlights, positive-shadows and midtones part of the local tone
// curve on four lanes (value, shadow knot, mid knot, white knot), in place.
void ApplyLevelsCurve(float lanes[4], const REGION_PARAMS& blended);

// Develops `count` pixels (any count); out receives R, G, B per pixel.
using TonePixelsFunction = void(const TONE_PIXEL* pixels, int count, const TONE_CONSTANTS& constants,
                                float* out);
TonePixelsFunction TonePixelsReference, TonePixelsSse41, TonePixelsAvx;
// AVX, else SSE4.1, else the scalar reference.
TonePixelsFunction* PickTonePixels();

}  // namespace ImageProcess
