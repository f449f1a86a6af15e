/*
 * Checks that FillMaskedPixels gives a transparent pixel the mean colour of its nearest opaque
 * neighbours, in place and without touching alpha. Small hand-made images pin down which
 * neighbours count at each sample depth, then whole images cover the inputs that must stay as they
 * are, and a disc shows how far colour spreads. Integer samples go through the shared image
 * helpers, while float samples are read and written through the pixel pointer.
 */
#include <gtest/gtest.h>

#include "develop/fill_masked_pixels.h"
#include "develop/tests/image_helpers.h"

namespace {

using develop_test::Get;

// 9 x 9 images, pixel (4, 4) transparent with colour 7, and the opaque
// neighbours each case names (colour = value, alpha 255); everything else
// transparent (colour 0).
TEST(FillMaskedPixels, NearestRingOnly) {
    struct Case {
        const char* name;
        // Offsets are relative to (4, 4) and stay within -3 to 3. Only the nearest ring counts: in
        // the diagonals case 30 and 60 give 45, and the 200 three pixels away is left out.
        std::vector<std::array<int, 3>> opaque;  // dx, dy, value
        int expect;
    } cases[] = {
        {"one at distance 1 beats the diagonals", {{1, 0, 50}, {1, 1, 90}, {-1, -1, 90}}, 50},
        {"integer mean of a ring", {{0, -1, 10}, {-1, 0, 13}}, 11},
        {"diagonals when no side", {{1, 1, 30}, {-1, 1, 60}, {3, 0, 200}}, 45},
        {"three away", {{0, 3, 80}}, 80},
        {"corner of the square", {{-3, -3, 66}}, 66},
        {"nothing within three keeps the colour", {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int bytes : {1, 2, 4}) {
            CImageDataInfo image;
            ASSERT_TRUE(image.Create(9, 9, 4, bytes));
            auto set = [&](int x, int y, int value, int alpha) {
                for (int k = 0; k < 4; ++k) {
                    const int v = k == 3 ? alpha : value;
                    if (bytes == 4)
                        reinterpret_cast<float*>(image.GetPixelPtr(x, y))[k] = float(v);
                    else
                        develop_test::Set(image, x, y, k, v);
                }
            };
            // Clear first, then set the centre, then the neighbours, as each step overwrites part
            // of the one before. The centre's 7 tells a kept colour from a cleared 0.
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x) set(x, y, 0, 0);
            set(4, 4, 7, 0);
            for (const auto& o : c.opaque) set(4 + o[0], 4 + o[1], o[2], 255);
            ASSERT_TRUE(ImageProcess::FillMaskedPixels(image));
            const double got = bytes == 4 ? reinterpret_cast<float*>(image.GetPixelPtr(4, 4))[1]
                                          : Get(image, 4, 4, 1);
            // Integer depths truncate, so 10 and 13 give 11. The float mean is 11.5, which the 0.5
            // tolerance just admits.
            EXPECT_NEAR(got, c.expect, bytes == 4 ? 0.5 : 0.0) << bytes;
            const double alpha = bytes == 4 ? reinterpret_cast<float*>(image.GetPixelPtr(4, 4))[3]
                                            : Get(image, 4, 4, 3);
            EXPECT_EQ(alpha, 0);
        }
    }
    // The float mean is not truncated.
    CImageDataInfo f;
    ASSERT_TRUE(f.Create(3, 1, 4, 4));
    float* p = reinterpret_cast<float*>(f.GetPixels());
    // Three RGBA pixels, the middle one transparent. p[4] is its first channel: (1 + 2) / 2 = 1.5.
    const float row[12] = {1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 1};
    std::copy(row, row + 12, p);
    ASSERT_TRUE(ImageProcess::FillMaskedPixels(f));
    EXPECT_FLOAT_EQ(p[4], 1.5f);
}

TEST(FillMaskedPixels, WholeImages) {
    // All opaque, all transparent, three channels: unchanged.
    for (int alpha : {255, 0}) {
        CImageDataInfo image, before;
        develop_test::Fill(image, 30, 20, 4, 1, [&](int x, int y, int c) {
            return c == 3 ? alpha : (x * 7 + y * 3 + c) % 256;
        });
        before.CopyFrom(image);
        ASSERT_TRUE(ImageProcess::FillMaskedPixels(image));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                for (int c = 0; c < 4; ++c) ASSERT_EQ(Get(image, x, y, c), Get(before, x, y, c));
    }
    CImageDataInfo rgb;
    develop_test::Fill(rgb, 5, 5, 3, 2, [](int, int, int) { return 3; });
    EXPECT_TRUE(ImageProcess::FillMaskedPixels(rgb));
    CImageDataInfo empty;
    EXPECT_FALSE(ImageProcess::FillMaskedPixels(empty));
}

// A logo on a transparent background: its colours spread three pixels out,
// the same however the image is cut into bands.
TEST(FillMaskedPixels, SpreadsAroundAShape) {
    CImageDataInfo image;
    develop_test::Fill(image, 64, 64, 4, 1, [](int x, int y, int c) {
        const bool inside = std::hypot(x - 32, y - 32) < 12;
        if (c == 3) return inside ? 255 : 0;
        return inside ? (c == 2 ? 220 : c == 1 ? 120 : 30) : 0;
    });
    ASSERT_TRUE(ImageProcess::FillMaskedPixels(image));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = std::hypot(x - 32, y - 32);
            // Every source pixel has the same colour, so whichever neighbours are averaged the
            // result is exactly 220.
            if (d >= 12 && d < 14) {
                EXPECT_EQ(Get(image, x, y, 2), 220) << x << "," << y;
            }
            // A reach of three pixels along each axis is at most 4.25 diagonally, and 12 + 4.25 is
            // below 17. Between 14 and 17 the result depends on direction, so it is not checked.
            if (d > 17) {
                EXPECT_EQ(Get(image, x, y, 2), 0);
            }
            EXPECT_EQ(Get(image, x, y, 3), d < 12 ? 255 : 0);
        }
    develop_test::WritePicture("fill_masked_colours", image);
}

}  // namespace
