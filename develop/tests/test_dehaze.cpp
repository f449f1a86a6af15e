// Dehaze estimation: the pixel reader, the atmospheric light, the dark-channel
// transmission against a direct window minimum, luma, black images, and a
// synthetic hazy scene whose refined transmission follows the haze.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "develop/dehaze.h"
#include "develop/tests/develop_test_util.h"
#include "platform/thread/system_info.h"

using namespace ImageProcess;
using developtest::Fill;
using developtest::GetSample;
using developtest::Sample;
using developtest::SamePixels;

namespace {

using DehazeTest = developtest::BandedTest;

// Checks haze estimation from single pixel reads up to a whole synthetic scene. Integer steps are
// compared with a slow direct calculation or with numbers worked out by hand, while the refined
// result is judged by how well it follows known haze. The light estimated from an image is passed
// on to the dehaze call, which yields two coefficient images; transmission is the first times luma
// plus the second. Lights are ordered red, green, blue, whereas pixels are stored blue, green,
// red.
const double kWhite[3] = {1, 1, 1};

TEST_F(DehazeTest, PixelRgbReadsRedGreenBlueOnTheUnitScale) {
    CImageDataInfo i8, i16, f32, grey;
    Fill(i8, 3, 2, 3, 1, [](int, int, int c) { return 51 * (c + 1); });      // B 51, G 102, R 153
    // 13107 is 65535 / 5, so the channels land exactly on fifths. The fourth channel holds 0.8 and
    // must not appear in the result.
    Fill(i16, 3, 2, 4, 2, [](int, int, int c) { return 13107 * (c + 1); });  // B .2, G .4, R .6
    Fill(grey, 3, 2, 1, 2, [](int, int, int) { return 1; });
    ASSERT_TRUE(f32.Create(3, 2, 3, 4));
    const float rgb[3] = {0.25f, 1.5f, -0.5f};
    // Only this pixel of the float image is written, so it is the only one read back. The values
    // above 1 and below 0 show that floats are passed through without clamping.
    std::memcpy(f32.GetPixelPtr(2, 1), rgb, sizeof rgb);
    double r = -1, g = -1, b = -1;
    ASSERT_TRUE(i8.GetPixelRGB(1, 1, r, g, b));
    EXPECT_DOUBLE_EQ(r, 0.6);
    EXPECT_DOUBLE_EQ(g, 0.4);
    EXPECT_DOUBLE_EQ(b, 0.2);
    ASSERT_TRUE(i16.GetPixelRGB(0, 0, r, g, b));
    EXPECT_DOUBLE_EQ(r, 0.6);
    EXPECT_DOUBLE_EQ(b, 0.2);
    ASSERT_TRUE(f32.GetPixelRGB(2, 1, r, g, b));  // channel 2 first, unscaled
    EXPECT_DOUBLE_EQ(r, -0.5);
    EXPECT_DOUBLE_EQ(g, 1.5);
    EXPECT_DOUBLE_EQ(b, 0.25);
    // The marker shows that a refused read leaves red as it was. The refusals cover x equal to the
    // width, a negative y, a single-channel image and an empty image.
    r = -7;
    EXPECT_FALSE(i8.GetPixelRGB(3, 0, r, g, b));
    EXPECT_FALSE(i8.GetPixelRGB(0, -1, r, g, b));
    EXPECT_FALSE(grey.GetPixelRGB(0, 0, r, g, b));
    EXPECT_FALSE(CImageDataInfo().GetPixelRGB(0, 0, r, g, b));
    EXPECT_EQ(r, -7);
}

// The transmission by its definition: a window minimum over the border-repeating
// dark channel, for every pixel of `rect`.
std::vector<int> DirectTransmission(const CImageDataInfo& source, const IntRect& rect, int radius, const double light[3]) {
    const int F = source.bytes_per_channel == 2 ? 65535 : 255;
    auto dark = [&](int x, int y) {
        // Coordinates are clamped to the source image, not to the rectangle: pixels outside the
        // rectangle but inside the image still count towards the window.
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        // A single-channel image is its own dark channel, and the light is not applied to it.
        if (source.channels == 1) return Sample(source, x, y, 0);
        int m = F;
        for (int c = 0; c < 3; ++c) {
            // Holding the light at 1 or more keeps the division below defined when the light is
            // black. The index 2 - c turns the stored blue, green, red order into the light's red,
            // green, blue.
            const int a = std::max(1, int(std::nearbyint(light[2 - c] * F)));
            // 65535 x 65535 does not fit in 32 bits, hence the 64-bit product. In 8 bits a light
            // of 0.8 is 204: a sample of 102 gives 102 x 255 / 204 = 127, and one brighter than
            // the light is capped at 255.
            m = std::min({m, int(int64_t(Sample(source, x, y, c)) * F / a), F});
        }
        return m;
    };
    std::vector<int> out;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            int m = F;
            for (int j = y - radius; j <= y + radius; ++j)
                for (int i = x - radius; i <= x + radius; ++i) m = std::min(m, dark(i, j));
            // Taking 19/20 of the dark channel leaves a little haze in place, so transmission
            // never reaches 0. For m = 65535 it is 65535 - 62258 = 3277.
            out.push_back(F - m * 19 / 20);
        }
    return out;
}

TEST_F(DehazeTest, TransmissionIsTheWindowMinimumWithRepeatedBorders) {
    std::mt19937 random(21);
    const double light[3] = {0.9, 0.8, 0.7};
    struct Case {
        int bytes, channels, radius;
        IntRect rect;
    } cases[] = {
        {2, 3, 2, {0, 0, 30, 20}},  {2, 4, 3, {4, 5, 27, 20}}, {1, 3, 1, {0, 3, 30, 11}},
        {1, 1, 2, {10, 0, 30, 20}}, {2, 3, 25, {0, 0, 30, 20}},  // window wider than the image
    };
    for (const Case& c : cases) {
        const int full = c.bytes == 2 ? 65535 : 255;
        CImageDataInfo source, t;
        // Random samples put window minima at arbitrary places. The image stays small because the
        // direct method visits 51 x 51 positions per pixel at radius 25.
        Fill(source, 30, 20, c.channels, c.bytes, [&](int, int, int) { return int(random() % (full + 1)); });
        ASSERT_TRUE(ComputeDarkChannelTransmission(t, source, c.rect, c.radius, light));
        ASSERT_EQ(t.channels, 1);
        ASSERT_EQ(t.bytes_per_channel, c.bytes);
        const std::vector<int> expected = DirectTransmission(source, c.rect, c.radius, light);
        // The size check must come before the loop, which uses the output's width to index the
        // expected values.
        ASSERT_EQ(t.width * t.height, int(expected.size()));
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                ASSERT_EQ(Sample(t, x, y, 0), expected[size_t(y) * t.width + x]) << c.radius << " " << x << "," << y;
    }
}

TEST_F(DehazeTest, TransmissionOfWhiteBlackAndUnlitImages) {
    struct Case {
        int bytes;
        int value;
        double light;
        int expected;
    } cases[] = {
        {2, 65535, 1.0, 65535 - 62258},  // white under a white light: 3277
        {1, 255, 1.0, 255 - 242},
        {2, 0, 1.0, 65535},  // a black neighbourhood is clear
        {2, 0, 0.0, 65535},  // black image, black light: no division by zero
        {1, 0, 0.0, 255},
        {2, 1, 0.0, 3277},   // the light counts as 1 / F: any light pixel is haze
    };
    for (const Case& c : cases) {
        CImageDataInfo source, t;
        Fill(source, 9, 7, 3, c.bytes, [&](int, int, int) { return c.value; });
        // All three lights are equal, so these cases do not depend on channel order. With light 0
        // and value 1, the light counts as 1, the ratio becomes 65535, and the result is 3277 as
        // for pure white.
        const double light[3] = {c.light, c.light, c.light};
        ASSERT_TRUE(ComputeDarkChannelTransmission(t, source, IntRect{0, 0, 9, 7}, 1, light));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_EQ(Sample(t, x, y, 0), c.expected) << c.value << " " << c.light;
    }
}

TEST_F(DehazeTest, LumaIsBt601OnTheSourceScale) {
    CImageDataInfo source, luma;
    Fill(source, 4, 3, 4, 2, [](int x, int y, int c) { return c == 3 ? 0 : (x * 9000 + y * 4000 + c * 11000) % 65536; });
    // The rectangle runs past the 4 x 3 image and is clipped to 3 x 2 rather than refused.
    ASSERT_TRUE(ComputeLumaImage(luma, source, IntRect{1, 1, 9, 9}));
    ASSERT_EQ(luma.width, 3);
    ASSERT_EQ(luma.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t b = Sample(source, x + 1, y + 1, 0), g = Sample(source, x + 1, y + 1, 1),
                           r = Sample(source, x + 1, y + 1, 2);
            // The weights add up to 32768, so dividing by 2^15 keeps white at full scale, and
            // adding 16384 rounds to nearest. The largest sum, 65535 x 32768 + 16384, fits in 32
            // bits.
            EXPECT_EQ(Sample(luma, x, y, 0), int((9798 * r + 19235 * g + 3735 * b + 16384) >> 15));
        }
    CImageDataInfo white8, luma8;
    Fill(white8, 2, 2, 3, 1, [](int, int, int) { return 255; });
    ASSERT_TRUE(ComputeLumaImage(luma8, white8, IntRect{0, 0, 2, 2}));
    EXPECT_EQ(Sample(luma8, 1, 1, 0), 255);
    // The rectangle starts at the right edge of a 2-pixel-wide image, so clipping leaves nothing
    // and the call fails.
    EXPECT_FALSE(ComputeLumaImage(luma8, white8, IntRect{2, 0, 4, 2}));
}

TEST_F(DehazeTest, AtmosphericLightIsGreyAndPrefersAFlatHazyRegionToASaturatedSpot) {
    // Hazy sky on top, darker ground below, and a small saturated red lamp.
    CImageDataInfo image;
    Fill(image, 300, 200, 3, 2, [](int x, int y, int c) {
        // The lamp's red is brighter than anything in the sky, but it covers just 12 x 12 pixels
        // and its other channels are dark. An estimate that picked the brightest sample would
        // return 1.0.
        if (x >= 250 && x < 262 && y >= 150 && y < 162) return c == 2 ? 65535 : 6000;
        if (y < 80) return int(65535 * (c == 0 ? 0.93 : c == 1 ? 0.9 : 0.86));
        return int(65535 * (0.25 + 0.1 * c + 0.05 * ((x / 7 + y / 5) % 3)));
    });
    double light[3] = {};
    ASSERT_TRUE(EstimateAtmosphericLight(light, image));
    EXPECT_EQ(light[0], light[1]);
    EXPECT_EQ(light[1], light[2]);
    // The expected grey is the sky's strongest channel, blue at 0.93, not the mean of its three
    // channels, which is near 0.90.
    EXPECT_NEAR(light[0], 0.93, 0.01);
}

TEST_F(DehazeTest, AtmosphericLightOfSpecialImages) {
    double light[3] = {0.5, 0.5, 0.5};
    CImageDataInfo grey, black, empty;
    Fill(grey, 20, 20, 1, 2, [](int, int, int) { return 30000; });
    EXPECT_TRUE(EstimateAtmosphericLight(light, grey));
    // A single-channel image succeeds with white light, whatever its level.
    EXPECT_EQ(light[0], 1.0);
    // Reset so that the 1.0 checked below must come from the failing call: an empty image is
    // refused, yet the light is still set to white.
    light[2] = 0.5;
    EXPECT_FALSE(EstimateAtmosphericLight(light, empty));
    EXPECT_EQ(light[2], 1.0);
    // The opaque fourth channel must not count as brightness; the light of a black image is 0, not
    // the white fallback.
    Fill(black, 40, 30, 4, 1, [](int, int, int c) { return c == 3 ? 255 : 0; });
    ASSERT_TRUE(EstimateAtmosphericLight(light, black));
    EXPECT_EQ(light[0], 0.0);
    EXPECT_EQ(light[2], 0.0);
}

TEST_F(DehazeTest, ABlackImageDehazesWithoutFaultAndStaysClear) {
    for (int bytes : {1, 2}) {
        CImageDataInfo black, a, b;
        Fill(black, 64, 48, 3, bytes, [](int, int, int) { return 0; });
        double light[3];
        ASSERT_TRUE(EstimateAtmosphericLight(light, black));
        // The light passed here is 0, so the division by the light is exercised through the full
        // call as well.
        ASSERT_TRUE(ApplyDehaze(a, b, black, IntRect{0, 0, 64, 48}, 2, light));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Transmission is a x luma + b, so a = 0 and b = 1 mean full transmission whatever
                // the luma.
                ASSERT_NEAR(GetSample(a, x, y, 0), 0.0, 1e-6);
                ASSERT_NEAR(GetSample(b, x, y, 0), 1.0, 1e-6);  // transmission 1: nothing to remove
            }
    }
}

TEST_F(DehazeTest, RadiiAndRectanglesOfApplyDehaze) {
    std::mt19937 random(2);
    CImageDataInfo source;
    Fill(source, 50, 40, 3, 2, [&](int, int, int) { return int(random() % 65536); });
    CImageDataInfo a1, b1, a0, b0, part_a, part_b;
    ASSERT_TRUE(ApplyDehaze(a1, b1, source, IntRect{0, 0, 50, 40}, 1, kWhite));
    ASSERT_TRUE(ApplyDehaze(a0, b0, source, IntRect{0, 0, 50, 40}, 0, kWhite));
    // Radius 0 is treated as radius 1, with identical bits in both coefficient images.
    EXPECT_TRUE(SamePixels(a0, a1));
    EXPECT_TRUE(SamePixels(b0, b1));
    // Clipped to the image this becomes columns 30 to 49 and rows 0 to 24, hence 20 x 25.
    ASSERT_TRUE(ApplyDehaze(part_a, part_b, source, IntRect{30, -10, 70, 25}, 1, kWhite));
    ASSERT_EQ(part_a.width, 20);
    ASSERT_EQ(part_a.height, 25);
    // The work area reaches 16 pixels around the part: inside the whole image the
    // two agree.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_NEAR(GetSample(part_a, x, y, 0), GetSample(a1, x + 30, y, 0), 1e-5);
    CImageDataInfo fl;
    ASSERT_TRUE(fl.Create(10, 10, 3, 4));
    // Refused are a rectangle that begins at the right edge and so has no overlap, a float source
    // and an empty source.
    EXPECT_FALSE(ApplyDehaze(a1, b1, source, IntRect{50, 0, 60, 40}, 1, kWhite));
    EXPECT_FALSE(ApplyDehaze(a1, b1, fl, IntRect{0, 0, 10, 10}, 1, kWhite));
    EXPECT_FALSE(ApplyDehaze(a1, b1, CImageDataInfo(), IntRect{0, 0, 10, 10}, 1, kWhite));
}

TEST_F(DehazeTest, TheRefinedTransmissionOfAHazySceneFollowsTheHaze) {
    // A colourful textured scene under haze that thickens towards the top:
    // I = J t + A (1 - t), t from 0.35 below the sky to 0.95 at the bottom; the
    // sky (the top 30 rows) is almost all haze.
    const int width = 240, height = 180, sky = 30;
    const double A = 0.9;
    auto scene = [](int x, int y, int c) {
        const int patch = (x / 20 + 2 * (y / 20)) % 4;
        // Each patch colour has one channel at 0.2 or less. Dark-channel estimation relies on
        // this: without haze the local minimum is low, so a high minimum points to haze.
        const double base[4][3] = {{0.1, 0.4, 0.2}, {0.15, 0.2, 0.6}, {0.5, 0.3, 0.1}, {0.2, 0.5, 0.5}};
        return base[patch][c] * (0.7 + 0.3 * ((x * 7 + y * 13) % 5) / 4.0);
    };
    // Below the sky transmission rises linearly from 0.35 at row 30 to 0.35 + 0.6 x 149 / 149 =
    // 0.95 at row 179.
    auto true_t = [&](int y) { return y < sky ? 0.03 : 0.35 + 0.6 * (y - sky) / (height - sky - 1); };
    CImageDataInfo clear, hazy;
    Fill(clear, width, height, 3, 2, [&](int x, int y, int c) { return int(std::nearbyint(65535 * scene(x, y, c))); });
    Fill(hazy, width, height, 3, 2, [&](int x, int y, int c) {
        const double t = true_t(y);
        return int(std::nearbyint(65535 * (scene(x, y, c) * t + A * (1 - t))));
    });
    double light[3];
    ASSERT_TRUE(EstimateAtmosphericLight(light, hazy));
    // The sky does not quite reach A: with t = 0.03 its brightest samples are near 0.9 x 0.97 +
    // 0.6 x 0.03 = 0.891, which the tolerance allows for.
    EXPECT_NEAR(light[0], A, 0.02);
    CImageDataInfo a, b;
    // The radius scales with the image height: 0.014 x 180 = 2.52 rounds to 3.
    const int radius = std::max(1, int(std::nearbyint(0.014 * height)));
    ASSERT_TRUE(ApplyDehaze(a, b, hazy, IntRect{0, 0, width, height}, radius, light));

    // Refined transmission per pixel, and the scene recovered with it.
    CImageDataInfo recovered, t_map;
    // Both images need their storage before single samples can be set in them.
    Fill(t_map, width, height, 1, 2, [](int, int, int) { return 0; });
    Fill(recovered, width, height, 3, 2, [](int, int, int) { return 0; });
    std::vector<double> row_t(height, 0.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The coefficients apply to the luma of the hazy input, so it is computed here with
            // the same integer weights and rounding that the luma test expects.
            const double luma = ((9798 * Sample(hazy, x, y, 2) + 19235 * Sample(hazy, x, y, 1) +
                                  3735 * Sample(hazy, x, y, 0) + 16384) >> 15) / 65535.0;
            // The lower limit of 0.1 keeps the division below from amplifying noise more than
            // tenfold where almost everything is haze, as in the sky.
            const double t = std::clamp(GetSample(a, x, y, 0) * luma + GetSample(b, x, y, 0), 0.1, 1.0);
            row_t[size_t(y)] += t / width;
            blur_test::SetSample(t_map, x, y, 0, int(t * 65535));
            for (int c = 0; c < 3; ++c) {
                // Solves I = J t + A (1 - t) for J. With A = 0.9, t = 0.5 and I = 0.6 this gives
                // 0.9 - 0.3 / 0.5 = 0.3. One light value serves all channels because the estimate
                // is grey.
                const double v = light[0] - (light[0] - Sample(hazy, x, y, c) / 65535.0) / t;
                blur_test::SetSample(recovered, x, y, c, int(std::clamp(v, 0.0, 1.0) * 65535));
            }
        }
    developtest::Snapshot("dehaze_clear", clear, 2);
    developtest::Snapshot("dehaze_hazy", hazy, 2);
    developtest::Snapshot("dehaze_transmission", t_map, 2);
    developtest::Snapshot("dehaze_recovered", recovered, 2);
    // Thicker haze, lower transmission: top rows well below bottom rows, and the
    // estimate rises with the true transmission.
    double top = 0, bottom = 0;
    // The sky rows are left out. The true means of the two 40-row bands are about 0.43 and 0.87,
    // so a required gap of 0.25 leaves room for estimation error.
    for (int y = sky; y < sky + 40; ++y) top += row_t[size_t(y)] / 40;
    for (int y = height - 40; y < height; ++y) bottom += row_t[size_t(y)] / 40;
    EXPECT_LT(top + 0.25, bottom);
    // Contrast of the upper band: the haze flattens it, the recovery restores it.
    auto contrast = [&](const CImageDataInfo& image) {
        // Contrast is the standard deviation of green over rows 40 to 89, taken as the mean of the
        // squares less the square of the mean.
        double sum = 0, square = 0;
        int n = 0;
        for (int y = sky + 10; y < sky + 60; ++y)
            for (int x = 0; x < width; ++x, ++n) {
                const double v = Sample(image, x, y, 1) / 65535.0;
                sum += v;
                square += v * v;
            }
        return std::sqrt(square / n - (sum / n) * (sum / n));
    };
    const double before = contrast(hazy), after = contrast(recovered), original = contrast(clear);
    EXPECT_GT(after, 1.5 * before);
    // The bound works both ways, so overshooting fails too. If haze cut the contrast from 0.12 to
    // 0.04, the recovered value would have to lie within 0.02 of 0.12.
    EXPECT_NEAR(after, original, 0.25 * (original - before));
}

}  // namespace
