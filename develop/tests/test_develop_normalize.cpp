// Normalisation of the parameter block, the vignetting geometry and weight, the
// fixed-point HSV conversions and the tint colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "develop/develop_normalize.h"
#include "develop/hsv16.h"
#include "develop/tests/develop_test_env.h"

namespace {

using namespace ImageProcess;

// Compares derived develop values with numbers worked out by hand. The parameter tests fill a
// block or record, call the preparation function and read back the fields it wrote, so the
// preparation has to run after the inputs are set and again after a change. Full scale is 65535
// for 16-bit data and 255 for 8-bit data, and the expected values also fix whether a product is
// truncated or rounded. The hue conversions need no block: they are tested at the sector borders
// first and then by a round trip over pseudo-random colours.
TEST(Normalize, ClampsAndWorkingCopies) {
    DEVELOP_PARAMS p;
    p.scale = 2.5;
    p.sharpen_radius = 0.0f;
    p.sharpen_threshold = 0.25f;
    p.hsl_hue_enabled = p.hsl_sat_enabled = p.hsl_lum_enabled = 1;
    // Values on both sides of the limit of 1000, plus 1, -1 and 999, where truncating and rounding
    // the scaled saturation give different results.
    const int values[8] = {500, 1500, -1000, -1200, 0, 1, -1, 999};
    std::memcpy(p.hsl_hue, values, sizeof values);
    std::memcpy(p.hsl_sat, values, sizeof values);
    std::memcpy(p.hsl_lum, values, sizeof values);
    NormalizeDevelopParams16(&p);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_FLOAT_EQ(p.sharpen_radius, 0.1f);
    // The base is 1 minus the threshold: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(p.sharpen_base, 0.75f);
    const int clamped[8] = {500, 1000, -1000, -1000, 0, 1, -1, 999};
    // Saturation is clamped, then scaled by 65535 / 1000 and cut towards zero: 500 gives 32767.5
    // and is stored as 32767, -1 gives -65.535 and is stored as -65.
    const int saturation[8] = {32767, 65535, -65535, -65535, 0, 65, -65, 65469};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.hsl_hue_work[i], clamped[i]) << i;
        EXPECT_EQ(p.hsl_lum_work[i], clamped[i]) << i;
        EXPECT_EQ(p.hsl_sat_work[i], saturation[i]) << i;
    }
    // Normalising again changes nothing.
    DEVELOP_PARAMS again = p;
    NormalizeDevelopParams16(&again);
    // The work rows are derived from the untouched slider rows. Scaling a row that had already
    // been scaled would make this comparison fail.
    EXPECT_EQ(std::memcmp(again.hsl_sat_work, p.hsl_sat_work, sizeof p.hsl_sat_work), 0);
    EXPECT_EQ(again.scale, p.scale);

    // Black and white turns the HSL rows off and keeps its own mix.
    DEVELOP_PARAMS bw;
    bw.bw_enabled = bw.bw_mix_enabled = 1;
    bw.hsl_sat_enabled = 1;
    std::memcpy(bw.bw_mix, values, sizeof values);
    NormalizeDevelopParams8(&bw);
    EXPECT_EQ(bw.hsl_sat_enabled, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bw.bw_mix_work[i], clamped[i]);
}

// The weights fit a share of full scale of 0.7 - balance / 500 for highlights and 0.3 - balance /
// 500 for shadows, cut to an integer. Balance 50 gives 0.6 and 0.2, so 39321 and 13107 in 16 bits;
// balance 0 in 8 bits gives 178.5 and 76.5, stored as 178 and 76.
TEST(Normalize, SplitToningColoursAndBalance) {
    struct Case {
        int balance;
        bool eight;
        int highlight, shadow;
    } cases[] = {
        {0, false, 45874, 19660}, {0, true, 178, 76},       {50, false, 39321, 13107},
        {-50, false, 52428, 26214}, {50, true, 153, 51},
    };
    for (const Case& c : cases) {
        DEVELOP_PARAMS p;
        p.split_highlight_hue = 360;
        p.split_highlight_sat = 100;
        p.split_shadow_hue = 240;
        p.split_shadow_sat = 40;
        p.split_balance = c.balance;
        c.eight ? NormalizeDevelopParams8(&p) : NormalizeDevelopParams16(&p);
        const int full = c.eight ? 255 : 65535;
        EXPECT_EQ(p.split_highlight_weight, c.highlight) << c.balance << c.eight;
        // Weight and rest must add up to exactly full scale, so the rest is taken from the
        // truncated weight and not truncated separately.
        EXPECT_EQ(p.split_highlight_rest, full - c.highlight);
        EXPECT_EQ(p.split_shadow_weight, c.shadow) << c.balance << c.eight;
        EXPECT_EQ(p.split_shadow_rest, full - c.shadow);
        // A hue of 360 is stored as 0 and is red; the shadow hue 240 is blue.
        EXPECT_EQ(p.split_highlight_hue, 0);
        EXPECT_GT(p.split_highlight_offset[0], 0);
        EXPECT_LT(p.split_highlight_offset[1], 0);
        EXPECT_LT(p.split_highlight_offset[2], 0);
        EXPECT_GT(p.split_shadow_offset[2], 0);
        EXPECT_LT(p.split_shadow_offset[0], 0);
        // Offsets from the mean sum to about 0.
        EXPECT_LE(std::abs(p.split_highlight_offset[0] + p.split_highlight_offset[1] +
                           p.split_highlight_offset[2]),
                  2);
        // Half saturation: the colour's spread stays well inside full scale.
        EXPECT_LT(p.split_highlight_offset[0], 32768);
    }
}

TEST(Normalize, ColourTintOfARecord) {
    REGION_PARAMS r;
    r.color_hue = 480;  // beyond 359: treated as 0
    r.color_opacity = 0;
    // A stale offset: preparing a record without opacity has to clear it, not just skip the
    // calculation.
    r.color_offset[0] = 77;
    r.PrepareColorTint();
    EXPECT_EQ(r.color_offset[0], 0) << "no tint without opacity";
    r.color_opacity = 100;
    r.PrepareColorTint();
    // The replaced hue is written back to the record, not just used for the offsets.
    EXPECT_EQ(r.color_hue, 0);
    EXPECT_GT(r.color_offset[0], 0);
    r.color_hue = 120;
    r.PrepareColorTint();
    EXPECT_GT(r.color_offset[1], 0);
    EXPECT_LT(r.color_offset[0], 0);
    int weaker[3];
    ColourOffsetsOfHue(120, 50, weaker);
    // Half the strength gives about half the offset; the margin is 5% of the full green offset.
    EXPECT_NEAR(weaker[1], r.color_offset[1] / 2.0, r.color_offset[1] * 0.05);
}

TEST(Vignette, GeometryCases) {
    DEVELOP_PARAMS p;
    // The marker would become 500, the centre of a 1001 pixel wide image, if the geometry were
    // computed.
    p.vig_cx = 123.0;  // amount 0: nothing is touched
    PrepareVignetteGeometry(1001, 601, &p);
    EXPECT_EQ(p.vig_cx, 123.0);

    p.vignette_amount = -0.5f;
    p.vignette_highlight = 40;
    p.vignette_roundness = 0;
    PrepareVignetteGeometry(1001, 601, &p);
    EXPECT_EQ(p.vig_darken, 1);
    EXPECT_FLOAT_EQ(p.vig_protect, 0.4f);
    // Protection starts at the remaining share of full scale: 1 - 0.4 = 0.6.
    EXPECT_FLOAT_EQ(p.vig_protect_level, 0.6f * 65535);
    EXPECT_EQ(p.vig_elliptic, 1);
    // The strength is the size of the amount without its sign, rounded: 0.5 * 65535 = 32767.5
    // becomes 32768. The sign is kept in vig_darken.
    EXPECT_EQ(p.vig_strength, 32768);
    // The centre lies between the first and last pixel: (1001 - 1) / 2 = 500 and (601 - 1) / 2 =
    // 300.
    EXPECT_DOUBLE_EQ(p.vig_cx, 500.0);
    EXPECT_DOUBLE_EQ(p.vig_cy, 300.0);
    // Radius 50: s = 1; roundness 0 does not pull the radii together.
    EXPECT_DOUBLE_EQ(p.vig_rx, 500.0);
    EXPECT_DOUBLE_EQ(p.vig_ry, 300.0);
    EXPECT_EQ(p.vig_wide, 1);
    // The feather follows the shorter radius: at the default of 50 it is 300 * 0.525 = 157.5.
    EXPECT_DOUBLE_EQ(p.vig_feather_half, 300.0 * (0.5 * 0.95 + 0.05));

    // Roundness 100 makes a circle.
    p.vignette_roundness = 100;
    PrepareVignetteGeometry(1001, 601, &p);
    // Both radii meet at the mean of 500 and 300.
    EXPECT_DOUBLE_EQ(p.vig_rx, 400.0);
    EXPECT_DOUBLE_EQ(p.vig_ry, 400.0);

    // Rounded rectangles: above -50 the corner moves from the centre towards A;
    // at -50 and below the second formula starts at A (h = 0).
    p.vignette_roundness = -50;
    PrepareVignetteGeometry(1001, 601, &p);
    EXPECT_EQ(p.vig_elliptic, 0);
    // The point A lies at (300, 300). It is built from the radii 500 and 300 although the call
    // before left both at 400, so each call must start from the image size again.
    const double a = (500.0 - 500.0) + 300.0, ay = (300.0 - 300.0) + 300.0;
    EXPECT_DOUBLE_EQ(p.vig_corner_x, a);
    EXPECT_DOUBLE_EQ(p.vig_corner_y, ay);
    p.vignette_roundness = -25;
    PrepareVignetteGeometry(1001, 601, &p);
    // Half way to -50 the corner has gone half the distance from 500 to 300, which is 400.
    EXPECT_DOUBLE_EQ(p.vig_corner_x, (a - 500.0) * 0.5 + 500.0);
    p.vignette_roundness = -100;
    PrepareVignetteGeometry(1001, 601, &p);
    EXPECT_DOUBLE_EQ(p.vig_corner_x, 0.2 * 300.0);
    EXPECT_DOUBLE_EQ(p.vig_corner_rx, 0.2 * 300.0);
}

TEST(Vignette, WeightRisesTowardsTheCorners) {
    // 0 keeps the radii apart and 60 pulls them together; -30 and -80 lie on either side of the
    // switch between the two corner formulas.
    for (int roundness : {0, 60, -30, -80}) {
        DEVELOP_PARAMS p;
        p.vignette_amount = 1.0f;
        p.vignette_roundness = roundness;
        p.vignette_radius = 30;
        PrepareVignetteGeometry(801, 401, &p);
        EXPECT_EQ(VignetteWeight(400, 200, p), 0.0f) << roundness;
        EXPECT_EQ(VignetteWeight(0, 0, p), 1.0f) << roundness;
        EXPECT_EQ(VignetteWeight(800, 400, p), 1.0f) << roundness;
        float previous = 0.0f;
        // Walks along the diagonal from the centre (400, 200) to the corner (800, 400). Steps of
        // 10 keep t / 2 a whole number, so the points stay exactly on the line.
        for (int t = 0; t <= 400; t += 10) {
            const float w = VignetteWeight(400 + t, 200 + t / 2, p);
            ASSERT_GE(w, previous) << roundness << " " << t;
            previous = w;
        }
        // Symmetric about the centre.
        EXPECT_EQ(VignetteWeight(100, 50, p), VignetteWeight(700, 350, p)) << roundness;
    }
    // An image one pixel wide has no shape: no vignetting rather than NaN.
    DEVELOP_PARAMS thin;
    thin.vignette_amount = -1.0f;
    PrepareVignetteGeometry(1, 50, &thin);
    // The half width is (1 - 1) / 2 = 0. NaN compares unequal to everything, so this check would
    // catch it as well.
    EXPECT_EQ(VignetteWeight(0, 0, thin), 0.0f);
}

// A full turn is 65536 and a sector 65536 / 6, about 10922.67, which puts yellow at 10923 and blue
// at 43691. With blue at 300, red lies 300 / 65535 of a sector before the full turn, about 50
// steps, hence 65486.
TEST(Hsv16, HueOfPrimariesAndEdges) {
    struct Case {
        int r, g, b, hue;
    } cases[] = {
        {65535, 0, 0, 0},        {0, 65535, 0, 21845},     {0, 0, 65535, 43691},
        {65535, 65535, 0, 10923}, {0, 65535, 65535, 32768}, {65535, 0, 65535, 54613},
        {65535, 0, 1, 0},         // just short of 360 degrees: wraps to 0, not 65536
        {65535, 0, 300, 65486},  {40000, 20000, 20000, 0},
    };
    for (const Case& c : cases) {
        const int max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
        EXPECT_EQ(RgbToHue16(c.r, c.g, c.b, max, max - min), c.hue) << c.r << " " << c.g << " " << c.b;
    }
    int r, g, b;
    // Without saturation the hue must not matter: each channel equals the value.
    HsvToRgb16(12345, 0, 40000, r, g, b);
    EXPECT_EQ(r, 40000);
    EXPECT_EQ(g, 40000);
    EXPECT_EQ(b, 40000);
    HsvToRgb16(65535, 65535, 65535, r, g, b);  // sector 5: red, a trace of blue
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 0);
    // One hue step before the full turn leaves 65535 / 10922.67, about 6 levels of blue.
    EXPECT_LE(b, 8);
    // Round trip through hue, saturation and value.
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        int c[3];
        for (int& v : c) {
            // The fixed seed repeats the same colours on every run. The upper 16 bits are used
            // because the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            v = int(seed >> 16);
        }
        const int max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
        // Grey has no hue, and its spread of 0 could not serve as a divisor. Past this line max is
        // above 0, so the division for s is defined.
        if (max == min) continue;
        const int h = RgbToHue16(c[0], c[1], c[2], max, max - min);
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 65535);
        // Rounded to nearest by adding half the divisor. The product can reach 65535 * 65535,
        // which does not fit in 32 signed bits.
        const int s = int((int64_t(max - min) * 65535 + max / 2) / max);
        HsvToRgb16(h, s, max, r, g, b);
        // A hue step moves a channel by up to about 6 levels, so the rounded hue and saturation
        // cannot give back exact values.
        ASSERT_NEAR(r, c[0], 8) << i;
        ASSERT_NEAR(g, c[1], 8) << i;
        ASSERT_NEAR(b, c[2], 8) << i;
    }
}

}  // namespace
