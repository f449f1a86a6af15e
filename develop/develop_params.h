// The two records that drive a develop render: DEVELOP_PARAMS, the image-wide
// settings (one block per render, owned by the caller, usually on its stack),
// and REGION_PARAMS, the settings that vary from pixel to pixel (an array of
// 2n + 1 for n masks: record 0 global with full weight, records 2k + 1 and
// 2k + 2 the first and second effect of mask k). The renderer normalises the
// block in place and writes its derived fields, so two renders that run at
// the same time need two blocks.
#pragma once

#include <cstdint>

#include "develop/raw_tone_data.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

// Stages whose margins ComputeStageMargin adds up; higher bits are ignored.
enum : int {
    DEVELOP_STAGE_LUMINANCE = 0x01,
    DEVELOP_STAGE_DENOISE = 0x02,
    DEVELOP_STAGE_DEFRINGE = 0x04,
    DEVELOP_STAGE_SHARPEN = 0x08,
    DEVELOP_STAGE_GRAIN = 0x10,
};

// Values from the global adjustments are scaled by a = overall amount / 100.
// Radii are in full-image pixels (multiplied by `scale` where used).
struct DEVELOP_PARAMS {
    double scale = 1.0;  // source resolution relative to the full image; at most 1 once normalised
    int full_width = 0, full_height = 0;  // full image size (vignetting centre, grain)
    // Position in the source of the top-left pixel of the buffer the current stage
    // reads; callers pass (0, 0) and the renderer restores it on return.
    int origin_x = 0, origin_y = 0;
    double noise_luma_level = 1.0 / 255;    // estimated noise levels of the image
    double noise_chroma_level = 1.0 / 255;
    RAW_TONE_DATA raw_tone;  // the image's tone state; shares its tables
    alignas(16) float cc_hue[4] = {};         // colour correction R, G, B: value x a / 100
    alignas(16) float cc_saturation[4] = {};  // likewise
    int cc_active = 0;
    int nr_luma_threshold = 0, nr_luma_radius = 0;
    int nr_chroma_threshold = 0, nr_chroma_radius = 0;
    double haze_light[3] = {1.0, 1.0, 1.0};  // atmospheric light per channel (R, G, B)
    // One float channel each, at the full image's size or smaller; not owned.
    const CImageDataInfo* haze_factor = nullptr;
    const CImageDataInfo* haze_offset = nullptr;
    float sharpen_radius = 0.1f;     // at least 0.1 once normalised
    float sharpen_threshold = 0.0f;  // threshold / 100
    double defringe_threshold = 0.01;  // threshold / 255 / scale
    unsigned char bw_enabled = 0;
    unsigned char curve_enabled[4] = {};  // RGB, red, green, blue
    int curve_lut[4][257] = {};           // identity i x 256, values 0..65536
    unsigned char hsl_hue_enabled = 0, hsl_sat_enabled = 0, hsl_lum_enabled = 0;
    // Per colour range (red, orange, yellow, green, cyan, blue, magenta, purple):
    // value (-100..100) x a x 10, rounded.
    int hsl_hue[8] = {}, hsl_sat[8] = {}, hsl_lum[8] = {};
    unsigned char bw_mix_enabled = 0;
    int bw_mix[8] = {};
    // Hues in degrees, saturations x a (rounded), balance unscaled.
    int split_highlight_hue = 0, split_highlight_sat = 0, split_balance = 0;
    int split_shadow_hue = 0, split_shadow_sat = 0;
    int vignette_mode = 0;          // 1 "paint" (composite stage), 0 "exposure" (tone stage)
    float vignette_amount = 0.0f;   // amount x a / 100; negative darkens the edges
    int vignette_radius = 50, vignette_roundness = 0, vignette_feather = 50,
        vignette_highlight = 0;     // percent values as set by the user
    int grain_amount = 0, grain_size = 0, grain_roughness = 0;
    // The sharpening blur of the current render (set by the renderer, valid only
    // during it; R4's size and the target's format); null when nothing sharpens.
    const void* blurred_pixels = nullptr;

    // Derived by the normalisation.
    int hsl_hue_work[8] = {}, hsl_sat_work[8] = {}, hsl_lum_work[8] = {};
    int bw_mix_work[8] = {};
    int split_highlight_offset[3] = {}, split_shadow_offset[3] = {};  // R, G, B, 16-bit units
    int split_highlight_weight = 0, split_highlight_rest = 0;
    int split_shadow_weight = 0, split_shadow_rest = 0;
    float sharpen_base = 0.0f;  // 1 - sharpen_threshold

    // Vignetting geometry (derived).
    unsigned char vig_darken = 0;    // amount < 0
    float vig_protect = 0.0f;        // highlight protection 0..1, set when darkening
    unsigned char vig_elliptic = 0;  // roundness >= 0
    uint16_t vig_strength = 0;       // round(|amount| x 65535)
    unsigned char vig_wide = 0;      // rx >= ry
    double vig_cx = 0.0, vig_cy = 0.0, vig_rx = 0.0, vig_ry = 0.0;
    double vig_rx_over_ry = 0.0, vig_ry_over_rx = 0.0;
    double vig_corner_x = 0.0, vig_corner_y = 0.0, vig_corner_rx = 0.0, vig_corner_ry = 0.0;
    double vig_corner_rx_over_ry = 0.0, vig_corner_ry_over_rx = 0.0;
    double vig_feather_half = 0.0, vig_feather_width = 0.0;
    float vig_protect_level = 0.0f;  // (1 - vig_protect) x 65535

    // Every default (InitDevelopParams).
    DEVELOP_PARAMS();
};

struct REGION_PARAMS {
    // Weight source: the mask value at the pixel's source position minus the
    // region's offset; 0 outside the mask or without one. Not owned.
    const CSelectedRegion* mask = nullptr;
    unsigned char invert = 0;   // weight = 65535 - mask value
    unsigned char overlay = 0;  // not applied: the mask is shown as an overlay
    int denoise = 0;            // -65535..65535 (scale table)
    float sharpen = 0.0f;       // amount / 100 x a; negative blurs with a disc
    int defringe = 0;           // scale table
    float temperature = 0.0f, tint = 0.0f;  // -1..1
    float exposure = 0.0f;                  // stops
    float saturation = 0.0f;
    float highlights = 0.0f, shadows = 0.0f, midtones = 0.0f;
    float clarity = 0.0f, texture = 0.0f;
    float whites = 0.0f, blacks = 0.0f;
    float contrast = 0.0f;
    // Tone stage, blended record only: white balance and local tone curve in use,
    // the white-balance gains.
    int wb_on = 0, tone_on = 0;
    alignas(16) float wb_gain[4] = {};
    int dehaze = 0;         // value x a x 10, rounded (-1000..1000)
    int vibrance = 0;       // scale table x a, rounded
    int color_hue = 0;      // mask tint hue in degrees (360 and above: 0)
    int color_opacity = 0;  // tint opacity x a (0..100); 0 or less: no tint
    int dehaze_rest = 0;    // composite only: 65535 - |blended dehaze|
    int color_offset[3] = {};  // R, G, B offsets of the tint from its mean, 16-bit units
    float sharpen_gain = 0.0f;  // composite only: 3 x the blended positive sharpen

    // Fills color_offset from color_hue and color_opacity (develop_normalize.cpp).
    void PrepareColorTint();
};

// Every default of the block; the raw tone copy gets the neutral levels
// (0, 0, 1, 1), anchors (0.05, 0.5, 0.95, 1), exposure 0, white 1 and no
// tables (the block's previous tables are released).
void InitDevelopParams(DEVELOP_PARAMS* params);
// Clears the record as its constructor does.
void InitRegionParams(REGION_PARAMS* region);

// The mask weight (0..65535) of a record at a source position: the mask value
// there (0 outside the mask or without one), 65535 minus it when `invert` is set.
inline unsigned int RegionWeight(const REGION_PARAMS& record, int x, int y) {
    unsigned int value = 0;
    if (const CSelectedRegion* region = record.mask) {
        const int mx = x - region->x, my = y - region->y;
        const CSelectedRegionMask& mask = region->mask;
        if (mx >= 0 && my >= 0 && mx < mask.width && my < mask.height && mask.GetPixels())
            value = reinterpret_cast<const uint16_t*>(mask.GetPixels() + int64_t(my) * mask.stride)[mx];
    }
    return record.invert ? 65535u - value : value;
}

// The scale table of strength sliders: round(|v| x 655.35) with v's sign,
// +-65535 beyond +-100.
int ScaleSliderStrength(double value);
