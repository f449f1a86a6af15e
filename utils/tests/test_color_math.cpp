/*
 * Checks the RGB and HSV conversions against fixed tables, then against each other around the hue
 * circle. Hue is in degrees; the other components are fractions of 1.
 */
#include "utils/color_math.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorMath, RGBToHSVTable) {
    struct Case {
        double r, g, b, h, s, v;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},       {0, 1, 0, 120, 1, 1},     {0, 0, 1, 240, 1, 1},
        {0.5, 0.5, 0.5, 0, 0, 0.5}, {0, 0, 0, 0, 0, 0},      {1, 0, 0.5, 330, 1, 1},
        {0.5, 1, 0.75, 150, 0.5, 1}, {0.2, 0.1, 0.4, 260, 0.75, 0.4},
    };
    for (const Case& c : cases) {
        double h, s, v;
        RGBToHSV(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
    }
}

// Hues 0 and 360 must both give red. With zero saturation the hue has no effect, hence the grey
// for hue 30.
TEST(ColorMath, HSVToRGBTable) {
    struct Case {
        double h, s, v, r, g, b;
    } cases[] = {
        {120, 1, 1, 0, 1, 0}, {360, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0},      {60, 1, 1, 1, 1, 0},
        {180, 1, 1, 0, 1, 1}, {240, 1, 1, 0, 0, 1}, {300, 0.5, 1, 1, 0.5, 1}, {30, 0, 0.3, 0.3, 0.3, 0.3},
        {0, 1, 2, 2, 0, 0},  // value above 1 is not limited
    };
    for (const Case& c : cases) {
        double r, g, b;
        HSVToRGB(c.h, c.s, c.v, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-12) << c.h;
        EXPECT_NEAR(g, c.g, 1e-12) << c.h;
        EXPECT_NEAR(b, c.b, 1e-12) << c.h;
    }
}

TEST(ColorMath, RoundTripOverTheHueCircle) {
    // Steps of 7 meet a multiple of 60 only at 0, so the other hues fall inside the sectors.
    // Saturation and value stay above zero because a grey or black would lose its hue.
    for (int hue = 0; hue < 360; hue += 7) {
        double r, g, b, h, s, v;
        HSVToRGB(hue, 0.6, 0.8, r, g, b);
        RGBToHSV(r, g, b, h, s, v);
        EXPECT_NEAR(h, hue, 1e-9);
        EXPECT_NEAR(s, 0.6, 1e-12);
        EXPECT_NEAR(v, 0.8, 1e-12);
    }
}

}  // namespace
