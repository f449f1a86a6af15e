// The develop of one pixel in the tone stage: exposure, the local tone curve
// (highlights, shadows, midtones, clarity, texture), white balance and
// saturation, then blacks, whites, contrast and a filmic curve that keeps the
// hue, colour correction and the sRGB encoding. Linear working-space values in,
// sRGB-encoded values out, 0..1.
#pragma once

#include <cstdint>
#include <vector>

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

// The inputs of a run of pixels as the lane kernels take them, one array per
// input: linear R, G, B, the tone-domain value of the local base (data table 6
// at lum_base) and the two detail bands, and the blended record's values
// (white balance and local tone curve flags as 0 or 1).
enum TONE_FIELD : int {
    TONE_R,
    TONE_G,
    TONE_B,
    TONE_BASE,
    TONE_COARSE,
    TONE_FINE,
    TONE_EXPOSURE,
    TONE_SATURATION,
    TONE_HIGHLIGHTS,
    TONE_SHADOWS,
    TONE_MIDTONES,
    TONE_CLARITY,
    TONE_TEXTURE,
    TONE_WHITES,
    TONE_BLACKS,
    TONE_CONTRAST,
    TONE_WB_GAIN0,
    TONE_WB_GAIN1,
    TONE_WB_GAIN2,
    TONE_WB_GAIN3,
    TONE_WB_ON,
    TONE_TONE_ON,
    TONE_FIELD_COUNT
};
class TONE_PIXELS {
public:
    // Pixels are read in groups of this many; arrays hold whole groups.
    static constexpr int kGroup = 32;
    // Room for `count` pixels; false when memory runs out.
    bool Resize(int count);
    float* operator[](int field) { return storage_.data() + size_t(field) * capacity_; }
    const float* operator[](int field) const { return storage_.data() + size_t(field) * capacity_; }
    // Repeats pixel count - 1 up to the end of its group, so that whole groups
    // read defined values.
    void Pad(int count);
    int Capacity() const { return capacity_; }

private:
    std::vector<float> storage_;
    int capacity_ = 0;
};
// Sets the record's fields of pixel i (the blended record's twelve values
// without temperature and tint, its white-balance gains and flags).
void SetToneRecord(TONE_PIXELS& pixels, int i, const REGION_PARAMS& blended);

// Develops `pixel` (R, G, B, unused fourth) in place. `lum` holds the pixel's
// lum_pixel, lum_base, lum_coarse and lum_fine (the last two signed); it is read
// only when the record's local tone curve is on. With an all-zero record only
// the raw tone state's exposure and curve and the encoding act.
void ApplyToneToPixel(float pixel[4], const uint16_t lum[4], const REGION_PARAMS& blended,
                      const DEVELOP_PARAMS& params, const RAW_TONE_DATA& raw_tone);

// The negative-highlights, positive-shadows and midtones part of the local tone
// curve on four lanes (value, shadow knot, mid knot, white knot), in place.
void ApplyLevelsCurve(float lanes[4], const REGION_PARAMS& blended);

// Develops `count` pixels (padded to whole groups); out[0..2] receive R, G, B,
// each with room for the pixels' capacity.
using TonePixelsFunction = void(const TONE_PIXELS& pixels, int count, const TONE_CONSTANTS& constants,
                                float* const out[3]);
TonePixelsFunction TonePixelsReference, TonePixelsSse41, TonePixelsAvx2, TonePixelsAvx512;
// AVX-512, else AVX2, else SSE4.1, else the scalar reference.
TonePixelsFunction* PickTonePixels();

}  // namespace ImageProcess
