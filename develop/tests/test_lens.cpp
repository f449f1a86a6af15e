#include <gtest/gtest.h>

#include <cmath>

#include "develop/lens_correction.h"
#include "develop/lens_vignetting.h"
#include "develop/tests/develop_test_env.h"
#include "develop/tests/image_helpers.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/mask_ops.h"
#include "imageprocess/row_executor.h"

namespace {

using develop_test::Get;
using ImageProcess::LENS_CORRECTION_PARAMS;

bool Correct(const CImageDataInfo& source, CImageDataInfo& target,
             const LENS_CORRECTION_PARAMS& p) {
    target.CopyFrom(source);
    return ImageProcess::ApplyLensCorrection(target, source, p, nullptr);
}

TEST(LensCorrection, NeutralAndScale) {
    CImageDataInfo ramp, out;
    develop_test::Fill(ramp, 81, 61, 3, 2, [](int x, int y, int c) { return 100 * x + 7 * y + c; });
    LENS_CORRECTION_PARAMS p;
    ASSERT_TRUE(Correct(ramp, out, p));
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 81; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(Get(out, x, y, c), Get(ramp, x, y, c));
    // Scale 2: the middle half of the source fills the target (bilinear on a
    // ramp is exact).
    p.scale = 2;
    ASSERT_TRUE(Correct(ramp, out, p));
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 81; ++x) {
            const double sx = (x - 40) / 2.0 + 40, sy = (y - 30) / 2.0 + 30;
            ASSERT_NEAR(Get(out, x, y, 0), 100 * sx + 7 * sy, 1.0) << x << "," << y;
        }
}

// A grid seen through a barrel-distorting lens is drawn, corrected with the
// matching distortion, and its lines measured: straight again.
TEST(LensCorrection, BarrelGridComesOutStraight) {
    const int w = 241, h = 181;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r2max = cx * cx + cy * cy;
    const double distortion = -1.0, k = distortion * 0.2;
    auto grid = [](double x, double y) {
        // Dark lines every 20 pixels with a soft profile, so that sampling
        // them does not move them.
        auto line = [](double v) {
            const double d = std::remainder(v - 10, 20.0);
            return std::exp(-d * d / (2 * 1.3 * 1.3));
        };
        return 60000 - 50000 * std::max(line(x), line(y));
    };
    // The lens: the undistorted point whose corrected mapping lands here.
    CImageDataInfo barrel;
    develop_test::Fill(barrel, w, h, 1, 2, [&](int x, int y, int) {
        const double sx = x - cx, sy = y - cy, rs = std::hypot(sx, sy);
        // Solve rs = ru (k ru^2 / R^2 + 1) / (k + 1) for ru by Newton steps.
        double ru = rs;
        for (int i = 0; i < 30; ++i) {
            const double f = ru * (k * ru * ru / r2max + 1) / (k + 1) - rs;
            const double df = (3 * k * ru * ru / r2max + 1) / (k + 1);
            ru -= f / df;
        }
        const double s = rs > 0 ? ru / rs : 1;
        return grid(cx + sx * s, cy + sy * s);
    });
    LENS_CORRECTION_PARAMS p;
    p.distortion = distortion;
    CImageDataInfo straight;
    ASSERT_TRUE(Correct(barrel, straight, p));
    // Each horizontal line: the darkness-weighted row per column, against the
    // true row, where the corrected picture has a source (the fill colour
    // shows beyond).
    ImageProcess::LENS_TRANSFORM t;
    ImageProcess::SetupLensTransform(t, p, w, h);
    auto sourced = [&](int x, int y) {
        double sx, sy;
        return ImageProcess::MapLensPoint(sx, sy, x - cx, y - cy, t) && sx >= 0 && sy >= 0 &&
               sx <= w - 1 && sy <= h - 1;
    };
    auto bow = [&](const CImageDataInfo& image) {
        double worst = 0;
        for (int line = 30; line <= 150; line += 20) {
            for (int x = 10; x < w - 10; ++x) {
                if (!sourced(x, line - 6) || !sourced(x, line + 6)) continue;
                double sum = 0, weight = 0;
                for (int y = line - 6; y <= line + 6; ++y) {
                    const double dark = std::max(0, 60000 - Get(image, x, y, 0));
                    sum += dark * y, weight += dark;
                }
                if (weight > 0) worst = std::max(worst, std::fabs(sum / weight - line));
            }
        }
        return worst;
    };
    EXPECT_GT(bow(barrel), 2.0);
    EXPECT_LT(bow(straight), 0.35);
    develop_test::WritePicture("lens_grid_barrel", barrel);
    develop_test::WritePicture("lens_grid_corrected", straight);
}

TEST(LensCorrection, RotationWithAndWithoutConstrainedScale) {
    CImageDataInfo picture, out;
    develop_test::Fill(picture, 120, 80, 3, 2, [](int x, int y, int c) {
        return c == 1 ? 30000 + 100 * ((x / 8 + y / 8) % 2) : 20000;
    });
    LENS_CORRECTION_PARAMS p;
    p.rotation = 5;
    p.fill[0] = 1;  // red
    auto is_fill = [&](int x, int y) {
        return Get(out, x, y, 2) == 65535 && Get(out, x, y, 1) == 0 && Get(out, x, y, 0) == 0;
    };
    ASSERT_TRUE(Correct(picture, out, p));
    EXPECT_TRUE(is_fill(0, 0) && is_fill(119, 79) && is_fill(119, 0) && is_fill(0, 79));
    develop_test::WritePicture("lens_rotate_5", out);
    p.constrain_scale = true;
    ASSERT_TRUE(Correct(picture, out, p));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_FALSE(Get(out, x, y, 2) > 20000) << x << "," << y;
    ImageProcess::LENS_TRANSFORM t;
    ImageProcess::SetupLensTransform(t, p, 120, 80);
    EXPECT_GT(t.scale, 1.05);
    EXPECT_LT(t.scale, 1.3);
    develop_test::WritePicture("lens_rotate_5_constrained", out);
}

TEST(LensCorrection, VerticalPerspective) {
    CImageDataInfo ramp, out;
    develop_test::Fill(ramp, 101, 41, 1, 2, [](int x, int, int) { return 600 * x; });
    LENS_CORRECTION_PARAMS p;
    p.vertical = 0.5;
    ASSERT_TRUE(Correct(ramp, out, p));
    // The top row keeps its width; the bottom row samples a narrower span.
    for (int x = 0; x < 101; ++x) ASSERT_EQ(Get(out, x, 0, 0), Get(ramp, x, 0, 0));
    const double g = 40.0 / ((0.5 + 1) * 41) * 0.5 + 1;
    EXPECT_NEAR(Get(out, 0, 40, 0), 600 * (50 - 50 / g), 2);
    EXPECT_NEAR(Get(out, 100, 40, 0), 600 * (50 + 50 / g), 2);
}

TEST(LensCorrection, MaskFollowsTheImage) {
    // The worker's remap of a selection: a new zero mask of the image size,
    // the old mask as the source placed at minus its offset, zero fill.
    CSelectedRegion old;
    develop_test::MakeRegion(old, 30, 20, 10, 6, [](int, int) { return 65535; });
    for (double scale : {1.0, 2.0}) {
        LENS_CORRECTION_PARAMS p;
        p.scale = scale;
        ImageProcess::LENS_TRANSFORM t;
        ImageProcess::SetupLensTransform(t, p, 101, 61);
        CSelectedRegion remapped;
        ASSERT_TRUE(remapped.Create(0, 0, 101, 61));
        ASSERT_TRUE(ImageProcess::ParallelRowsPair16From16(
            ImageProcess::LensRemapRows, true, 101, 61, 1, remapped.mask.stride,
            remapped.mask.GetPixels(), old.mask.width, old.mask.height, 1, old.mask.stride,
            old.mask.GetPixels(), -old.x, -old.y, &t, nullptr, 0, 0, nullptr));
        ASSERT_TRUE(remapped.TrimToContent());
        if (scale == 1.0) {
            EXPECT_EQ(remapped.x, 30);
            EXPECT_EQ(remapped.y, 20);
            EXPECT_EQ(remapped.mask.width, 10);
            EXPECT_EQ(remapped.mask.height, 6);
        } else {
            // Doubled about the centre (50, 30): columns 30..39 -> 10..68.
            EXPECT_NEAR(remapped.x, 10, 1);
            EXPECT_NEAR(remapped.mask.width, 20, 2);
        }
    }
}

TEST(LensCorrection, Refusals) {
    CImageDataInfo picture, other, eight, out, empty;
    develop_test::Fill(picture, 20, 10, 3, 2, [](int, int, int) { return 5000; });
    develop_test::Fill(other, 21, 10, 3, 2, [](int, int, int) { return 9; });
    develop_test::Fill(eight, 20, 10, 3, 1, [](int, int, int) { return 9; });
    LENS_CORRECTION_PARAMS good;
    struct Case {
        const char* name;
        CImageDataInfo* target;
        const CImageDataInfo* source;
        LENS_CORRECTION_PARAMS p;
    } cases[] = {
        {"no source pixels", &other, &empty, good},
        {"target of another size", &other, &picture, good},
        {"8-bit", &eight, &eight, good},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImageProcess::ApplyLensCorrection(*c.target, *c.source, c.p, nullptr));
    }
    // Parameters that would divide by zero or are not numbers.
    LENS_CORRECTION_PARAMS bad[4];
    bad[0].scale = 0;
    bad[1].distortion = -5;
    bad[2].rotation = std::nan("");
    bad[3].vertical = INFINITY;
    for (const auto& p : bad) {
        out.CopyFrom(picture);
        develop_test::Set(out, 0, 0, 0, 1);
        EXPECT_FALSE(ImageProcess::ApplyLensCorrection(out, picture, p, nullptr));
        EXPECT_EQ(Get(out, 0, 0, 0), 1);  // untouched
    }
    // A 1 x 1 image with distortion has no half diagonal to divide by.
    CImageDataInfo dot, dot_out;
    develop_test::Fill(dot, 1, 1, 3, 2, [](int, int, int) { return 1234; });
    LENS_CORRECTION_PARAMS d;
    d.distortion = 2;
    ASSERT_TRUE(Correct(dot, dot_out, d));
    EXPECT_EQ(Get(dot_out, 0, 0, 1), 1234);
    // Perspective so strong that border points have no source, with the scale
    // constrained: the search ends, and those pixels take the fill.
    LENS_CORRECTION_PARAMS wild;
    wild.vertical = -1e6;
    wild.scale = 0.01;
    wild.constrain_scale = true;
    ASSERT_TRUE(Correct(picture, out, wild));
}

TEST(LensVignetting, Brightening) {
    CImageDataInfo flat, out;
    develop_test::Fill(flat, 101, 81, 3, 2, [](int, int, int) { return 10000; });
    out.CopyFrom(flat);
    ASSERT_TRUE(ImageProcess::ApplyLensVignetting(out, flat, 1.0f, 0.0f));
    // Full gain at the corners (the ramp ends at 65535), nothing within 0.75 R.
    EXPECT_EQ(Get(out, 0, 0, 0), 40000);
    EXPECT_EQ(Get(out, 100, 80, 2), 40000);
    const double corner = std::hypot(50, 40);
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 101; ++x) {
            const double d = std::hypot(x - 50, y - 40);
            if (d <= 0.75 * corner - 0.01) {
                ASSERT_EQ(Get(out, x, y, 1), 10000);
            }
        }
    // Brightness grows along the diagonal.
    for (int i = 1; i <= 40; ++i)
        EXPECT_GE(Get(out, 50 - i, 40 - i, 0), Get(out, 51 - i, 41 - i, 0));
    develop_test::WritePicture("vignetting_plus_1", out);
}

TEST(LensVignetting, Table) {
    struct Case {
        const char* name;
        int width, height, channels, bytes;
        int value;
        float amount, range;
        bool ok;
        int corner;  // expected top-left colour; -1: untouched sentinel
        int centre;  // expected centre colour
    } cases[] = {
        {"darkening quarters", 51, 31, 3, 1, 200, -1.0f, 0.5f, true, 50, 200},
        {"clamped at full scale 8", 51, 31, 3, 1, 200, 1.0f, 0.5f, true, 255, 200},
        {"clamped at full scale 16", 51, 31, 1, 2, 30000, 1.0f, 0.5f, true, 65535, 30000},
        // Range 1 starts the ramp at the centre, whose own pixel is kept.
        {"range one", 51, 31, 3, 2, 20000, -1.0f, 1.0f, true, 5000, 20000},
        {"one pixel", 1, 1, 3, 2, 777, 1.0f, 1.0f, true, 777, 777},
        {"amount zero", 51, 31, 3, 2, 20000, 0.0f, 0.5f, true, -1, -1},
        {"amount too large", 51, 31, 3, 2, 20000, 1.5f, 0.5f, false, -1, -1},
        {"range negative", 51, 31, 3, 2, 20000, 0.5f, -0.1f, false, -1, -1},
        {"amount not a number", 51, 31, 3, 2, 20000, std::nanf(""), 0.5f, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageDataInfo source, target;
        develop_test::Fill(source, c.width, c.height, c.channels, c.bytes,
                           [&](int, int, int) { return c.value; });
        develop_test::Fill(target, c.width, c.height, c.channels, c.bytes,
                           [](int, int, int) { return 3; });
        EXPECT_EQ(ImageProcess::ApplyLensVignetting(target, source, c.amount, c.range), c.ok);
        EXPECT_EQ(Get(target, 0, 0, 0), c.corner < 0 ? 3 : c.corner);
        EXPECT_EQ(Get(target, c.width / 2, c.height / 2, 0), c.centre < 0 ? 3 : c.centre);
    }
    // Images that do not match, and alpha left as it was.
    CImageDataInfo a, b, four, four_out;
    develop_test::Fill(a, 10, 10, 3, 2, [](int, int, int) { return 1; });
    develop_test::Fill(b, 11, 10, 3, 2, [](int, int, int) { return 1; });
    EXPECT_FALSE(ImageProcess::ApplyLensVignetting(b, a, 0.5f, 0.5f));
    develop_test::Fill(four, 10, 10, 4, 1, [](int, int, int c) { return c == 3 ? 128 : 100; });
    develop_test::Fill(four_out, 10, 10, 4, 1, [](int, int, int) { return 9; });
    ASSERT_TRUE(ImageProcess::ApplyLensVignetting(four_out, four, 0.5f, 0.5f));
    EXPECT_EQ(Get(four_out, 0, 0, 3), 9);
    EXPECT_GT(Get(four_out, 0, 0, 0), 100);
}

// The falloff comes from the data pack: without it the correction is refused, not run
// on a missing table.
TEST(LensVignetting, RefusedWithoutTheDataPack) {
    CImageDataInfo flat, out;
    develop_test::Fill(flat, 21, 11, 3, 2, [](int, int, int) { return 10000; });
    out.CopyFrom(flat);
    ImageProcess::DeleteDataTables();
    const bool ran = ImageProcess::ApplyLensVignetting(out, flat, 1.0f, 0.5f);
    ImageProcess::CreateDataTables();
    EXPECT_FALSE(ran);
    EXPECT_EQ(Get(out, 0, 0, 0), 10000);
}

}  // namespace
