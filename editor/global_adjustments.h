// The record of every global (whole-image) adjustment value of one edit. The
// application's working record is written by the panels on the UI thread while the
// live-preview thread copies it, so the record carries its own lock: writers bracket
// each change with Lock/Unlock, and whoever copies from or compares with a record
// another thread may be writing holds that record's lock around the call.
#pragma once

#include <cstdint>

#include "utils/locks.h"
#include "utils/spline.h"

// The enable bits of `GlobalAdjustments::flags`; a group's values take part in
// rendering only while its bit is set. `amount` belongs to no group.
enum ADJUST_GROUP : uint32_t {
    ADJUST_GROUP_BASIC = 0x01,
    ADJUST_GROUP_LEVELS = 0x02,
    ADJUST_GROUP_CURVES = 0x04,
    ADJUST_GROUP_COLOR = 0x08,
    ADJUST_GROUP_SPLITTONE = 0x10,
    ADJUST_GROUP_DETAILS = 0x20,
    ADJUST_GROUP_EFFECTS = 0x40,
    ADJUST_GROUP_COLOR_CORRECTION = 0x80,
};

// The eight colour ranges of the colour mixing values, in their index order.
inline constexpr int kColorRangeCount = 8;
inline constexpr const wchar_t* kColorRangeNames[kColorRangeCount] = {
    L"red", L"orange", L"yellow", L"green", L"cyan", L"blue", L"magenta", L"purple"};

// Entries of each curve table: the curve sampled at x = i / 256, scaled to 0..65536.
inline constexpr int kCurveTableSize = 257;

class GlobalAdjustments : public win32_lock {
public:
    uint32_t flags;  // ADJUST_GROUP bits
    int amount;      // 0..100, percent of every global adjustment
    // White balance and tone.
    int temp, tint;
    float exposure;  // stops, -5..+5
    int contrast, clarity, texture, dehaze, saturation, vibrance;
    int levels_highlight, levels_shadow, levels_midtone, levels_white, levels_black;
    // Tone curves of the composite and of red, green and blue, with their tables.
    CubicSpline curve_rgb, curve_r, curve_g, curve_b;
    int curve_rgb_table[kCurveTableSize];
    int curve_r_table[kCurveTableSize];
    int curve_g_table[kCurveTableSize];
    int curve_b_table[kCurveTableSize];
    // 0, 1, 2: colour mixing (the hue, saturation or luminance page shown); 3: black and white.
    int color_type;
    int color_hue[kColorRangeCount], color_sat[kColorRangeCount], color_lum[kColorRangeCount],
        color_bw[kColorRangeCount];
    int splittone_hightlight_hue, splittone_hightlight_sat, splittone_balance, splittone_shadow_hue,
        splittone_shadow_sat;
    int sharpen;
    float sharpen_radius;
    int sharpen_threshold;
    int denoise, denoise_lum_threshold, denoise_lum_radius, denoise_color_threshold, denoise_color_radius;
    int defringe, defringe_threshold;
    int vignetting_mode;  // 0 exposure, 1 paint
    int vignetting, vignetting_radius, vignetting_round, vignetting_feather, vignetting_highlight;
    int grain, grain_size, grain_roughness;
    int red_hue, red_sat, green_hue, green_sat, blue_hue, blue_sat;

    // Every value at its default (Reset).
    GlobalAdjustments();
    // A copy of other's values with a lock of its own; other is read without its lock.
    GlobalAdjustments(const GlobalAdjustments& other);
    ~GlobalAdjustments() override = default;

    // Under this record's lock: every value at its default, curves the identity line
    // through (0, 0) and (1, 1), table entry i = i x 256.
    void Reset();
    // Copies every value under this record's lock only (the lock itself is never copied).
    GlobalAdjustments& operator=(const GlobalAdjustments& other);
    // Under this record's lock only: every value equal (floats as floats, so NaN differs
    // from everything; curves by CubicSpline equality; all 257 entries of each table).
    bool operator==(const GlobalAdjustments& other) const;
    bool operator!=(const GlobalAdjustments& other) const { return !(*this == other); }

private:
    // The values without the lock: what assignment and comparison work on.
    void CopyValues(const GlobalAdjustments& other);
    bool EqualValues(const GlobalAdjustments& other) const;
};
