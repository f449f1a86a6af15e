#include <gtest/gtest.h>

#include <cmath>

#include "develop/red_eye.h"
#include "develop/tests/image_helpers.h"

namespace {

using develop_test::Get;
using ImageProcess::REDEYE_AREA;

REDEYE_AREA Area(double left, double top, double width, double height, double pupil,
                 double darken) {
    REDEYE_AREA a;
    a.left = left, a.top = top, a.width = width, a.height = height, a.pupil = pupil,
    a.darken = darken;
    return a;
}

// Single pixels (blue, green, red) at a chosen normalised distance from the
// centre of a 40 x 40 area at (0, 0).
TEST(RedEye, PixelTable) {
    struct Case {
        const char* name;
        int bgr[3];
        int dx;  // distance from the centre (20, 20) along x: I = dx / 20
        double pupil, darken;
        int expect[3];
    } cases[] = {
        {"darken 1: min of green and blue", {60, 40, 200}, 0, 0.5, 1.0, {40, 40, 40}},
        {"darken 0: the mean", {60, 40, 200}, 0, 0.5, 0.0, {100, 100, 100}},
        {"grey never changes", {90, 90, 90}, 0, 0.5, 1.0, {90, 90, 90}},
        {"bluish never changes", {200, 160, 150}, 0, 0.5, 1.0, {200, 160, 150}},
        // Red above green only still counts.
        {"red above green", {220, 40, 200}, 0, 0.5, 1.0, {40, 40, 40}},
        // Pupil 1: grey up to I = 0.5, blended to I = 0.6, left beyond.
        {"pupil 1 inside", {40, 40, 200}, 10, 1.0, 1.0, {40, 40, 40}},
        {"pupil 1 band", {40, 40, 200}, 11, 1.0, 1.0, {40, 40, 120}},
        {"pupil 1 beyond", {40, 40, 200}, 13, 1.0, 1.0, {40, 40, 200}},
        // Pupil 0.01: grey to 0.203, blended to 0.303.
        {"pupil 0.01 inside", {40, 40, 200}, 4, 0.01, 1.0, {40, 40, 40}},
        {"pupil 0.01 beyond", {40, 40, 200}, 7, 0.01, 1.0, {40, 40, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int bytes : {1, 2}) {
            const int scale = bytes == 1 ? 1 : 257;
            CImageDataInfo image;
            develop_test::Fill(image, 48, 48, 3, bytes,
                               [&](int, int, int k) { return c.bgr[k] * scale; });
            REDEYE_AREA area = Area(0, 0, 40, 40, c.pupil, c.darken);
            ASSERT_TRUE(ImageProcess::ApplyRedEyeCorrection(image, &area, 1));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(Get(image, 20 + c.dx, 20, k), c.expect[k] * scale, scale) << k;
            // Outside the rectangle nothing changes.
            EXPECT_EQ(Get(image, 44, 20, 2), c.bgr[2] * scale);
            EXPECT_DOUBLE_EQ(area.aspect, 1.0);
            EXPECT_DOUBLE_EQ(area.inner, double(0.2f) + double(0.3f) * c.pupil);
        }
    }
}

TEST(RedEye, AreasActInOrder) {
    // The first area leaves the pixel half grey (I = 0.25, s = 0.5, mean 93.3);
    // the second, covering it fully, greys what the first left: min = 67, not 40.
    CImageDataInfo image;
    develop_test::Fill(image, 40, 40, 3, 1, [](int, int, int k) { return k == 2 ? 200 : 40; });
    REDEYE_AREA areas[2] = {Area(0, 0, 40, 40, 0.0, 0.0), Area(15, 10, 20, 20, 1.0, 1.0)};
    ASSERT_TRUE(ImageProcess::ApplyRedEyeCorrection(image, areas, 2));
    EXPECT_EQ(Get(image, 25, 20, 0), 67);
    EXPECT_EQ(Get(image, 25, 20, 2), 67);
}

TEST(RedEye, Refusals) {
    CImageDataInfo image, floats, grey;
    develop_test::Fill(image, 20, 20, 3, 1, [](int, int, int k) { return k == 2 ? 200 : 40; });
    ASSERT_TRUE(floats.Create(20, 20, 3, 4));
    develop_test::Fill(grey, 20, 20, 1, 1, [](int, int, int) { return 200; });
    REDEYE_AREA area = Area(0, 0, 20, 20, 0.5, 1);
    EXPECT_FALSE(ImageProcess::ApplyRedEyeCorrection(image, nullptr, 1));
    EXPECT_FALSE(ImageProcess::ApplyRedEyeCorrection(image, &area, 0));
    EXPECT_FALSE(ImageProcess::ApplyRedEyeCorrection(floats, &area, 1));
    EXPECT_FALSE(ImageProcess::ApplyRedEyeCorrection(grey, &area, 1));
    EXPECT_EQ(Get(image, 10, 10, 2), 200);
    // A rectangle of no height (a click without a drag) is skipped, not divided by.
    REDEYE_AREA two[2] = {Area(0, 0, 20, 0, 0.5, 1), Area(0, 0, 20, 20, 0.5, 1)};
    ASSERT_TRUE(ImageProcess::ApplyRedEyeCorrection(image, two, 2));
    EXPECT_EQ(Get(image, 10, 10, 2), 40);
}

// A drawn eye: skin, white, an iris, a red pupil with a highlight.
TEST(RedEye, SyntheticEye) {
    auto eye = [](int x, int y, int c) {
        const double d = std::hypot(x - 60, (y - 40) * 1.6);
        const int skin[3] = {120, 150, 210}, white[3] = {235, 235, 240}, iris[3] = {140, 110, 70},
                  pupil[3] = {45, 40, 190};
        if (std::hypot(x - 56, y - 36) < 2.5) return 250;  // highlight
        if (d > 45) return skin[c];
        if (std::hypot(x - 60, y - 40) > 22) return white[c];
        if (std::hypot(x - 60, y - 40) > 11) return iris[c];
        return pupil[c];
    };
    CImageDataInfo image;
    develop_test::Fill(image, 120, 80, 3, 1, eye);
    develop_test::WritePicture("red_eye_before", image);
    REDEYE_AREA area = Area(38, 18, 44, 44, 0.8, 0.8);  // grey to 9.7 px, blended to 11.9
    ASSERT_TRUE(ImageProcess::ApplyRedEyeCorrection(image, &area, 1));
    develop_test::WritePicture("red_eye_after", image);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const double d = std::hypot(x - 60, y - 40);
            if (d < 8 && std::hypot(x - 56, y - 36) >= 2.5) {  // the pupil, not its highlight
                EXPECT_EQ(Get(image, x, y, 2), Get(image, x, y, 1));
                EXPECT_LT(Get(image, x, y, 2), 100);
            }
            if (d > 22 * 0.54 + 1 || x < 38 || y < 18) {  // outside the outer ring
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(Get(image, x, y, c), eye(x, y, c)) << x << "," << y;
            }
        }
}

}  // namespace
