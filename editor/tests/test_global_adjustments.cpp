// The global adjustment record: defaults, comparison of every value and copying.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/global_adjustments.h"

namespace {

// One change to a record, named for the failure message.
struct Change {
    const char* name;
    // Must leave the record different from its defaults; a change that wrote a default value would
    // make the comparison test fail.
    std::function<void(GlobalAdjustments&)> apply;
};

// Create alone does not touch the table, so it is rebuilt here to keep curve and table in step.
// The function returns void because ASSERT_TRUE needs that.
void SetCurve(CubicSpline& curve, int* table, double mid_y) {
    const double xs[3] = {0.0, 0.5, 1.0}, ys[3] = {0.0, mid_y, 1.0};
    ASSERT_TRUE(curve.Create(xs, ys, 3));
    BuildCurveTable(table, curve);
}

// The first, a middle and the last value of every part of the record.
std::vector<Change> Changes() {
    // The values sit close to the defaults on purpose where that is sharper: 65535 against 65536
    // in the last table entry, 221 against 220 for the shadow hue.
    return {
        {"flags", [](GlobalAdjustments& g) { g.flags &= ~ADJUST_GROUP_CURVES; }},
        {"amount", [](GlobalAdjustments& g) { g.amount = 50; }},
        {"exposure", [](GlobalAdjustments& g) { g.exposure = 0.01f; }},
        {"levels_black", [](GlobalAdjustments& g) { g.levels_black = -3; }},
        {"blue table entry 200", [](GlobalAdjustments& g) { g.curve_b_table[200] += 1; }},
        {"rgb table entry 256", [](GlobalAdjustments& g) { g.curve_rgb_table[256] = 65535; }},
        {"red curve", [](GlobalAdjustments& g) { SetCurve(g.curve_r, g.curve_r_table, 0.6); }},
        {"green curve points only", [](GlobalAdjustments& g) {
             // Only the points change here and the table keeps its identity values, so a
             // comparison that looked at tables alone would call the records equal.
             const double xs[2] = {0.0, 1.0}, ys[2] = {0.1, 1.0};
             g.curve_g.Create(xs, ys, 2);
         }},
        {"color_type", [](GlobalAdjustments& g) { g.color_type = 3; }},
        {"color_hue red", [](GlobalAdjustments& g) { g.color_hue[0] = 1; }},
        {"color_sat cyan", [](GlobalAdjustments& g) { g.color_sat[4] = -1; }},
        {"color_lum magenta", [](GlobalAdjustments& g) { g.color_lum[6] = 7; }},
        {"color_bw purple", [](GlobalAdjustments& g) { g.color_bw[7] = 9; }},
        {"splittone_shadow_hue", [](GlobalAdjustments& g) { g.splittone_shadow_hue = 221; }},
        {"sharpen_radius", [](GlobalAdjustments& g) { g.sharpen_radius = 3.1f; }},
        {"denoise_color_radius", [](GlobalAdjustments& g) { g.denoise_color_radius = 7; }},
        {"vignetting_highlight", [](GlobalAdjustments& g) { g.vignetting_highlight = 1; }},
        {"grain_roughness", [](GlobalAdjustments& g) { g.grain_roughness = 51; }},
        {"blue_sat", [](GlobalAdjustments& g) { g.blue_sat = -100; }},
    };
}

}  // namespace

TEST(GlobalAdjustments, NewAndResetRecordsAreTheDefaults) {
    GlobalAdjustments fresh, reset;
    // All changes go into one record before the reset, so a listed value that Reset leaves alone
    // shows up as a difference from the fresh record.
    for (const Change& change : Changes()) change.apply(reset);
    reset.Reset();
    EXPECT_TRUE(fresh == reset);
    EXPECT_EQ(fresh.flags, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.amount, 100);
    // The identity table maps entry i to i * 256, for example 128 to 32768. The last entry, 256,
    // is 65536 and so does not fit in 16 bits.
    for (const int* table : {fresh.curve_rgb_table, fresh.curve_r_table, fresh.curve_g_table, fresh.curve_b_table})
        for (int i = 0; i < kCurveTableSize; ++i) ASSERT_EQ(table[i], i * 256) << i;
    EXPECT_EQ(fresh.curve_b_table[256], 65536);
    // The identity curves are real two-point curves, so a table rebuilt from them agrees.
    int rebuilt[kCurveTableSize];
    BuildCurveTable(rebuilt, fresh.curve_g);
    EXPECT_TRUE(std::equal(rebuilt, rebuilt + kCurveTableSize, fresh.curve_g_table));
}

TEST(GlobalAdjustments, EveryValueTakesPartInComparisonAndCopy) {
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.name);
        // Fresh records for each change: with a single difference between them, a value left out
        // of the comparison cannot hide behind another one.
        GlobalAdjustments base, changed;
        change.apply(changed);
        EXPECT_FALSE(base == changed);
        EXPECT_TRUE(base != changed);
        // Asked from both sides, since equality has to be symmetric.
        EXPECT_FALSE(changed == base);
        base = changed;
        EXPECT_TRUE(base == changed);
        // Copy construction is a separate path from the assignment above and has to carry the same
        // values.
        GlobalAdjustments constructed(changed);
        EXPECT_TRUE(constructed == changed);
    }
}

// Equality follows float rules and not the bytes. A bytewise comparison would get the last two
// parts wrong: it would call identical NaN bits equal, and 0.0 and -0.0 different.
TEST(GlobalAdjustments, FloatsCompareAsFloats) {
    GlobalAdjustments a, b;
    // Two writes from the same slider position (125 units of 0.01 stops).
    a.exposure = 125 / 100.0f;
    // One value is divided in float, the other multiplied in double and then narrowed; both arrive
    // at 1.25.
    b.exposure = static_cast<float>(125 * 0.01);
    EXPECT_TRUE(a == b);
    a.exposure = b.exposure = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == b);
    // A record holding a NaN is not equal even to itself, so the comparison cannot take a shortcut
    // when both sides are the same object.
    EXPECT_FALSE(a == a);
    a.exposure = 0.0f;
    b.exposure = -0.0f;
    EXPECT_TRUE(a == b);
}

TEST(GlobalAdjustments, SelfCopyKeepsTheValues) {
    GlobalAdjustments g, expected;
    // Both records get the same changes in the same order, so expected tells what g must still
    // hold after the assignment.
    for (const Change& change : Changes()) {
        change.apply(g);
        change.apply(expected);
    }
    GlobalAdjustments& same = g;
    // Assigning through the reference makes source and target one object. A curve that dropped its
    // points before copying them would lose them here.
    g = same;
    EXPECT_TRUE(g == expected);
    // The red curve was made from three points, and n is then 2: it counts the intervals, not the
    // points.
    EXPECT_EQ(g.curve_r.n, 2);
}
