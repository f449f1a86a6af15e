/*
 * Sets a full group of image adjustments to defaults, copies it and compares it. Two macro lists
 * name the plain fields and the arrays, and CopyValues and EqualValues both expand them, so the
 * two cover the same fields; the four curve objects are added by hand in each. Reset, assignment
 * and comparison hold a life_lock on this object, while the two helpers take none themselves. A
 * new field needs an entry in a list and a default in Reset.
 */
#include "editor/global_adjustments.h"

#include <algorithm>

// The single values, copied and compared one by one (floats compare as floats).
#define LV_GLOBAL_SCALARS(X)                                                                         \
    X(flags) X(amount) X(temp) X(tint) X(exposure) X(contrast) X(clarity) X(texture) X(dehaze)         \
    X(saturation) X(vibrance) X(levels_highlight) X(levels_shadow) X(levels_midtone) X(levels_white)  \
    X(levels_black) X(color_type) X(splittone_hightlight_hue) X(splittone_hightlight_sat)             \
    X(splittone_balance) X(splittone_shadow_hue) X(splittone_shadow_sat) X(sharpen) X(sharpen_radius) \
    X(sharpen_threshold) X(denoise) X(denoise_lum_threshold) X(denoise_lum_radius)                    \
    X(denoise_color_threshold) X(denoise_color_radius) X(defringe) X(defringe_threshold)              \
    X(vignetting_mode) X(vignetting) X(vignetting_radius) X(vignetting_round) X(vignetting_feather)   \
    X(vignetting_highlight) X(grain) X(grain_size) X(grain_roughness) X(red_hue) X(red_sat)           \
    X(green_hue) X(green_sat) X(blue_hue) X(blue_sat)

// These are walked with std::begin and std::end, so an entry must be a real array, not a pointer.
#define LV_GLOBAL_ARRAYS(X)                                                                        \
    X(curve_rgb_table) X(curve_r_table) X(curve_g_table) X(curve_b_table) X(color_hue) X(color_sat) \
    X(color_lum) X(color_bw)

GlobalAdjustments::GlobalAdjustments() { Reset(); }

// The lock part starts anew instead of being copied from the other object. CopyValues can run
// without a hold because nothing else can reach an object still under construction.
GlobalAdjustments::GlobalAdjustments(const GlobalAdjustments& other) : win32_lock() { CopyValues(other); }

void GlobalAdjustments::Reset() {
    life_lock hold(this);
    flags = 0xFFFFFFFFu;
    amount = 100;
    temp = tint = 0;
    exposure = 0.0f;
    contrast = clarity = texture = dehaze = saturation = vibrance = 0;
    levels_highlight = levels_shadow = levels_midtone = levels_white = levels_black = 0;
    static const double kEnds[2] = {0.0, 1.0};
    // One array serves as both coordinate lists, giving the end points (0, 0) and (1, 1), a
    // straight line.
    curve_rgb.Create(kEnds, kEnds, 2);
    curve_r = curve_rgb;
    curve_g = curve_rgb;
    curve_b = curve_rgb;
    // The tables hold the same straight line in steps of 256, so entry 2 is 512. They are filled
    // separately here and must agree with the curves above.
    for (int i = 0; i < kCurveTableSize; ++i)
        curve_rgb_table[i] = curve_r_table[i] = curve_g_table[i] = curve_b_table[i] = i * 256;
    color_type = 0;
    std::fill_n(color_hue, kColorRangeCount, 0);
    std::fill_n(color_sat, kColorRangeCount, 0);
    std::fill_n(color_lum, kColorRangeCount, 0);
    std::fill_n(color_bw, kColorRangeCount, 0);
    splittone_hightlight_hue = 50;
    splittone_hightlight_sat = 0;
    splittone_balance = 0;
    splittone_shadow_hue = 220;
    splittone_shadow_sat = 0;
    sharpen = 0;
    // Radii, thresholds and some other companion values have non-zero defaults, so clearing every
    // field to zero is not the same as a reset.
    sharpen_radius = 3.0f;
    sharpen_threshold = 0;
    denoise = 0;
    denoise_lum_threshold = 25;
    denoise_lum_radius = 3;
    denoise_color_threshold = 25;
    denoise_color_radius = 6;
    defringe = 0;
    defringe_threshold = 20;
    vignetting_mode = 0;
    vignetting = 0;
    vignetting_radius = 50;
    vignetting_round = 0;
    vignetting_feather = 50;
    vignetting_highlight = 0;
    grain = 0;
    grain_size = 25;
    grain_roughness = 50;
    red_hue = red_sat = green_hue = green_sat = blue_hue = blue_sat = 0;
}

GlobalAdjustments& GlobalAdjustments::operator=(const GlobalAdjustments& other) {
    // Self-assignment returns before the lock is taken, as there is nothing to copy.
    if (this == &other) return *this;
    life_lock hold(this);
    CopyValues(other);
    return *this;
}

bool GlobalAdjustments::operator==(const GlobalAdjustments& other) const {
    // The lock is taken through a non-const pointer, hence the cast; the adjustment values are
    // only read. Only this object is held, not the other operand.
    life_lock hold(const_cast<GlobalAdjustments*>(this));
    return EqualValues(other);
}

void GlobalAdjustments::CopyValues(const GlobalAdjustments& other) {
#define LV_COPY_SCALAR(f) f = other.f;
#define LV_COPY_ARRAY(f) std::copy(std::begin(other.f), std::end(other.f), std::begin(f));
    // Each list entry becomes one statement, so X(temp) turns into temp = other.temp.
    LV_GLOBAL_SCALARS(LV_COPY_SCALAR)
    LV_GLOBAL_ARRAYS(LV_COPY_ARRAY)
#undef LV_COPY_SCALAR
#undef LV_COPY_ARRAY
    curve_rgb = other.curve_rgb;
    curve_r = other.curve_r;
    curve_g = other.curve_g;
    curve_b = other.curve_b;
}

bool GlobalAdjustments::EqualValues(const GlobalAdjustments& other) const {
// Written as a negated equality, so a float holding NaN counts as different, even when an object
// is compared with itself.
#define LV_SAME_SCALAR(f) if (!(f == other.f)) return false;
#define LV_SAME_ARRAY(f) if (!std::equal(std::begin(f), std::end(f), std::begin(other.f))) return false;
    // The first difference returns at once; the curve objects are compared only when all the
    // listed fields match.
    LV_GLOBAL_SCALARS(LV_SAME_SCALAR)
    LV_GLOBAL_ARRAYS(LV_SAME_ARRAY)
#undef LV_SAME_SCALAR
#undef LV_SAME_ARRAY
    return curve_rgb.IsEqual(other.curve_rgb) && curve_r.IsEqual(other.curve_r) &&
           curve_g.IsEqual(other.curve_g) && curve_b.IsEqual(other.curve_b);
}
