// Normalisation of the develop parameter block and the vignetting geometry.
#include "develop/develop_normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "develop/hsv16.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"

namespace ImageProcess {

// The sRGB colour is built first, taken through the working-space transform, and only then reduced
// to offsets from its mean, so the offsets describe the colour as the renderer sees it.
void ColourOffsetsOfHue(int hue, int saturation, int offset[3]) {
    int r, g, b;
    // The full hue circle spans 65536 steps, so 120 degrees gives 21845; a saturation of 100 gives
    // 32767 and one of 50 gives 16384.
    HsvToRgb16(static_cast<int>(std::nearbyint(hue * 65536.0 / 360.0)),
               (saturation * 65535 + 50) / 200, 65535, r, g, b);
    // Stored blue first to match the BGR16 layout of the transform; the index 2 - c below turns
    // the result back to R, G, B.
    uint16_t bgr[3] = {uint16_t(b), uint16_t(g), uint16_t(r)};
    // Without the working profiles (before start-up) the sRGB colour stands.
    if (const ColorProfile::TransformSet* set = ColorProfile::GetSrgbToCameraRgbTransformSet())
        ColorProfile::TransformPixels(set, ColorProfile::COLOR_LAYOUT_BGR16, bgr, bgr, 1, 1, 6);
    // With the mean taken off, the three offsets sum to zero apart from rounding, so adding them
    // shifts colour and hardly moves the channel mean.
    const double mean = (double(bgr[0]) + bgr[1] + bgr[2]) / 3.0;
    for (int c = 0; c < 3; ++c) offset[c] = static_cast<int>(std::nearbyint(bgr[2 - c] - mean));
}

namespace {

// Clamps the setting in place as well as copying it, so a second run starts from the same values
// and refills the working copy.
void ClampMix(int* values, int* work) {
    for (int i = 0; i < 8; ++i) {
        values[i] = std::clamp(values[i], -1000, 1000);
        work[i] = values[i];
    }
}

// Split-toning weight: the share of the range below the balance point.
int SplitWeight(int balance, double base, int fixed, int full) {
    // At balance 0 the product falls on a half (0.7 x 255 = 178.5, 0.3 x 65535 = 19660.5), so a
    // fixed weight is taken instead of relying on rounding. A balance of 50 with base 0.7 gives
    // 0.6 of full, 39321 in 16 bits.
    return balance ? static_cast<int>(std::nearbyint((base - balance * 0.002) * full)) : fixed;
}

void Normalize(DEVELOP_PARAMS* p, int full) {
    const bool eight = full == 255;
    p->scale = std::min(p->scale, 1.0);
    p->sharpen_radius = std::max(p->sharpen_radius, 0.1f);
    p->sharpen_base = 1.0f - p->sharpen_threshold;
    if (p->bw_enabled) {
        // Black and white switches the colour-range adjustments off in the block itself, so the
        // caller's flags are gone afterwards.
        p->hsl_hue_enabled = p->hsl_sat_enabled = p->hsl_lum_enabled = 0;
        if (p->bw_mix_enabled) ClampMix(p->bw_mix, p->bw_mix_work);
    } else {
        if (p->hsl_hue_enabled) ClampMix(p->hsl_hue, p->hsl_hue_work);
        if (p->hsl_lum_enabled) ClampMix(p->hsl_lum, p->hsl_lum_work);
        if (p->hsl_sat_enabled) {
            ClampMix(p->hsl_sat, p->hsl_sat_work);
            // Rescales -1000..1000 to -65535..65535, for example 500 to 32767. Only the working
            // copy is scaled, and it was just refilled, so repeated runs do not scale it twice.
            for (int& v : p->hsl_sat_work) v = v * 65535 / 1000;
        }
    }
    if (p->split_highlight_sat > 0) {
        // Hues of 360 and above become 0 rather than wrapping: 400 gives 0, not 40.
        if (p->split_highlight_hue >= 360) p->split_highlight_hue = 0;
        ColourOffsetsOfHue(p->split_highlight_hue, p->split_highlight_sat, p->split_highlight_offset);
        p->split_highlight_weight = SplitWeight(p->split_balance, 0.7, eight ? 178 : 45874, full);
        // The complement is taken from the rounded weight, so the two add up to exactly full.
        p->split_highlight_rest = full - p->split_highlight_weight;
    }
    if (p->split_shadow_sat > 0) {
        if (p->split_shadow_hue >= 360) p->split_shadow_hue = 0;
        ColourOffsetsOfHue(p->split_shadow_hue, p->split_shadow_sat, p->split_shadow_offset);
        // The balance moves both weights the same way: 50 lowers the highlight share from 0.7 to
        // 0.6 and the shadow share from 0.3 to 0.2.
        p->split_shadow_weight = SplitWeight(p->split_balance, 0.3, eight ? 76 : 19660, full);
        p->split_shadow_rest = full - p->split_shadow_weight;
    }
    PrepareVignetteGeometry(p->full_width, p->full_height, p);
}

}  // namespace

void NormalizeDevelopParams16(DEVELOP_PARAMS* params) { Normalize(params, 65535); }
void NormalizeDevelopParams8(DEVELOP_PARAMS* params) { Normalize(params, 255); }

void PrepareVignetteGeometry(int width, int height, DEVELOP_PARAMS* p) {
    if (p->vignette_amount == 0.0f) return;
    const int roundness = p->vignette_roundness;
    p->vig_darken = p->vignette_amount < 0.0f;
    p->vig_elliptic = roundness >= 0;
    if (p->vig_darken) p->vig_protect = p->vignette_highlight * 0.01f;
    // Maps a feather of 0..100 to 0.05..1 of the radius, so even feather 0 keeps a narrow band and
    // the division by its width stays defined for a normal shape.
    const double feather = p->vignette_feather * 0.01 * 0.95 + 0.05;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    p->vig_cx = cx;
    p->vig_cy = cy;
    // An amount of 1 already fills the 16 bits, so |amount| must not exceed 1.
    p->vig_strength = static_cast<uint16_t>(std::nearbyint(std::fabs(p->vignette_amount) * 65535.0));
    // Radius 0, 50 and 100 give 0.6, 1.0 and 1.4 of the half-size; at 50 the plain ellipse touches
    // the middle of each image edge.
    const double s = p->vignette_radius * 0.008 + 0.6;
    double rx = s * cx, ry = s * cy;
    if (roundness >= 0) {
        // Positive roundness pulls both radii towards their mean, reaching a circle at 100. Radii
        // of 300 and 200 at roundness 50 become 275 and 225.
        const double l = roundness * 0.01, u = (rx + ry) / 2.0;
        rx += (u - rx) * l;
        ry += (u - ry) * l;
    }
    p->vig_rx = rx;
    p->vig_ry = ry;
    p->vig_rx_over_ry = rx / ry;
    p->vig_ry_over_rx = ry / rx;
    p->vig_wide = rx >= ry;
    p->vig_feather_half = std::min(rx, ry) * feather;
    // Negative roundness gives a rounded rectangle, described by the centre of its top-left corner
    // arc. Down to -50 that centre moves from the image centre to where the arc is a circle of the
    // shorter radius w; from there to -100 the arc shrinks to 0.2 w. At -75 its radius is 0.6 w.
    if (roundness < 0) {
        const double m = -roundness * 0.01;
        const double g = std::min(1.0, 2.0 * m), h = std::max(0.0, m - 0.5) * 2.0;
        const double w = std::min(rx, ry);
        const double ax = (cx - rx) + w, ay = (cy - ry) + w;
        const double bx = (cx - rx) + 0.2 * w, by = (cy - ry) + 0.2 * w;
        if (roundness > -50) {
            p->vig_corner_x = (ax - cx) * g + cx;
            p->vig_corner_y = (ay - cy) * g + cy;
        } else {
            p->vig_corner_x = (bx - ax) * h + ax;
            p->vig_corner_y = (by - ay) * h + ay;
        }
        // The arc radii are the distances from the left and top sides of the shape to the arc
        // centre.
        p->vig_corner_rx = p->vig_corner_x - (cx - rx);
        p->vig_corner_ry = p->vig_corner_y - (cy - ry);
        p->vig_corner_rx_over_ry = p->vig_corner_rx / p->vig_corner_ry;
        p->vig_corner_ry_over_rx = p->vig_corner_ry / p->vig_corner_rx;
        // Replaces the value above: the feather now follows the corner radius, which shrinks as
        // the shape gets squarer.
        p->vig_feather_half = std::min(p->vig_corner_rx, p->vig_corner_ry) * feather;
    }
    p->vig_feather_width = 2.0 * p->vig_feather_half;
    p->vig_protect_level = (1.0f - p->vig_protect) * 65535.0f;
}

// Measures how far the pixel lies from the outline, negative inside, after scaling the longer axis
// down so that the ellipse becomes a circle of the shorter radius. PrepareVignetteGeometry must
// have filled the geometry first.
float VignetteWeight(int x, int y, const DEVELOP_PARAMS& p) {
    double e;
    if (p.vig_elliptic) {
        const double dx = x - p.vig_cx, dy = y - p.vig_cy;
        e = p.vig_wide ? std::sqrt((dx * p.vig_ry_over_rx) * (dx * p.vig_ry_over_rx) + dy * dy) - p.vig_ry
                       : std::sqrt(dx * dx + (dy * p.vig_rx_over_ry) * (dy * p.vig_rx_over_ry)) - p.vig_rx;
    } else {
        // The shape is symmetric, so the pixel is folded into the top-left quarter. Capping at the
        // arc centre then makes lx or ly 0 along the straight sides, where the distance runs
        // square to the edge.
        double px = x, py = y;
        if (px > p.vig_cx) px = 2.0 * p.vig_cx - px;
        if (py > p.vig_cy) py = 2.0 * p.vig_cy - py;
        const double lx = std::min(px, p.vig_corner_x) - p.vig_corner_x;
        const double ly = std::min(py, p.vig_corner_y) - p.vig_corner_y;
        e = p.vig_wide ? std::sqrt((lx * p.vig_corner_ry_over_rx) * (lx * p.vig_corner_ry_over_rx) + ly * ly) -
                             p.vig_corner_ry
                       : std::sqrt(lx * lx + (ly * p.vig_corner_rx_over_ry) * (ly * p.vig_corner_rx_over_ry)) -
                             p.vig_corner_rx;
    }
    // The band is centred on the outline: a pixel right on it (e = 0) gets 0.5.
    const float w = static_cast<float>((e + p.vig_feather_half) / p.vig_feather_width);
    // Written so that a degenerate shape (NaN) gives 0.
    return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
}

}  // namespace ImageProcess

// The opacity acts as the saturation of the tint, so a stronger tint gives larger offsets.
// Clearing them below 1 keeps a reused record from holding an old tint.
void REGION_PARAMS::PrepareColorTint() {
    if (color_opacity < 1) {
        color_offset[0] = color_offset[1] = color_offset[2] = 0;
        return;
    }
    if (color_hue >= 360) color_hue = 0;
    ImageProcess::ColourOffsetsOfHue(color_hue, color_opacity, color_offset);
}
