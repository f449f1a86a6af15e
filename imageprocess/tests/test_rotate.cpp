/*
 * Checks the quarter turns, half turns, mirrors and free-angle rotation of images, and the
 * matching moves of selected regions. The exact moves are tested pixel by pixel: a numbered
 * picture is turned, and each target pixel is compared with the source pixel that a small mapping
 * function names. Free angles resample the picture, so those tests compare sizes, corner fill and
 * the centre of mass of a bright spot instead. Region tests turn a region and a picture of that
 * region separately, then draw the turned region and expect both to agree.
 */
#include "imageprocess/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "imageprocess/tests/blur_test_util.h"
#include "platform/thread/system_info.h"

namespace {

using namespace ImageProcess;
using blur_test::GetSample;
using blur_test::SamePixels;
using blur_test::SetSample;

// The processor count is pinned at 3 so that results do not depend on the machine, and TearDown
// passes 0 so that the pinned count does not carry over into later tests.
class RotateTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProcessorCountOverride(3); }
    void TearDown() override { platform::SetProcessorCountOverride(0); }
};

// Every sample tells where it came from: 100 y + x + 1 plus 20 per channel.
void Label(CImageDataInfo& image) {
    // Pixel (2, 1), for example, gets 103, 123 and 143 in its first three channels. The + 1 keeps
    // channel 0 of the first pixel different from zero.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c) SetSample(image, x, y, c, 100 * y + x + 1 + 20 * c);
}

using SourceOf = std::function<std::pair<int, int>(int x, int y, int w, int h)>;

// The target has the expected size and target (x, y) holds source `from(x, y)`.
void ExpectMapped(const CImageDataInfo& source, const CImageDataInfo& target, int w, int h,
                  const SourceOf& from) {
    // The size is checked first because the loops below read the target at positions up to w and
    // h. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(target.width, w);
    ASSERT_EQ(target.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mapping gets the source's size, not the target's: after a quarter turn the two
            // are swapped, and the formulas need the source's.
            const auto [sx, sy] = from(x, y, source.width, source.height);
            for (int c = 0; c < source.channels; ++c)
                ASSERT_EQ(GetSample(target, x, y, c), GetSample(source, sx, sy, c))
                    << x << "," << y;
        }
}

TEST_F(RotateTest, QuarterTurnsAndMirrorsMoveEveryPixel) {
    for (int bytes : {1, 2})
        for (int channels : {1, 3, 4})
            for (const auto& [w, h] : {std::pair{5, 3}, std::pair{1, 7}, std::pair{40, 23}}) {
                // The 1 x 7 shape turns into a single row, where a mix-up of width and height
                // would show at once.
                CImageDataInfo source(w, h, channels, bytes, IMAGE_STORAGE_BUFFER), out;
                Label(source);
                ASSERT_TRUE(RotateImage90(source, out, true, nullptr));
                // Clockwise: source (x, y) lands at (h - 1 - y, x).
                ExpectMapped(source, out, h, w, [](int x, int y, int, int sh) {
                    return std::pair{y, sh - 1 - x};
                });
                ASSERT_TRUE(RotateImage90(source, out, false, nullptr));
                // Counter-clockwise, the top right corner comes to the top left: with a 5 x 3
                // source, target (0, 0) reads source (4, 0).
                ExpectMapped(source, out, h, w, [](int x, int y, int sw, int) {
                    return std::pair{sw - 1 - y, x};
                });
                ASSERT_TRUE(RotateImage180(source, out, nullptr));
                ExpectMapped(source, out, w, h, [](int x, int y, int sw, int sh) {
                    return std::pair{sw - 1 - x, sh - 1 - y};
                });
                // FlipImage works in place, so the picture is copied afresh before each mirror;
                // otherwise the second would act on the result of the first.
                out.CopyFrom(source);
                ASSERT_TRUE(FlipImage(out, FLIP_LEFT_RIGHT, nullptr));
                ExpectMapped(source, out, w, h, [](int x, int y, int sw, int) {
                    return std::pair{sw - 1 - x, y};
                });
                out.CopyFrom(source);
                ASSERT_TRUE(FlipImage(out, FLIP_TOP_BOTTOM, nullptr));
                ExpectMapped(source, out, w, h, [](int x, int y, int, int sh) {
                    return std::pair{x, sh - 1 - y};
                });
            }
}

// A clockwise and a counter-clockwise turn must cancel, and so must four clockwise turns, made
// here as two rounds of two. The images a and b take turns as source and target, and a swaps
// between 37 x 19 and 19 x 37 shapes with b.
TEST_F(RotateTest, TurnsUndoEachOther) {
    CImageDataInfo source(37, 19, 3, 2, IMAGE_STORAGE_BUFFER), a, b;
    Label(source);
    ASSERT_TRUE(RotateImage90(source, a, true, nullptr));
    ASSERT_TRUE(RotateImage90(a, b, false, nullptr));
    EXPECT_TRUE(SamePixels(source, b));
    for (int turn = 0; turn < 2; ++turn) {
        ASSERT_TRUE(RotateImage90(b, a, true, nullptr));
        ASSERT_TRUE(RotateImage90(a, b, true, nullptr));
    }
    EXPECT_TRUE(SamePixels(source, b));
}

TEST_F(RotateTest, RawFormsCheckTheirBuffersAndHonourBottomUpRows) {
    CImageDataInfo source(6, 4, 3, 2, IMAGE_STORAGE_BUFFER);
    Label(source);
    // The quarter turn of 6 x 4 is 4 wide and 6 high: 6 rows of 24 bytes, 144 in all. The half
    // turn further down uses the same 144 bytes as 4 rows of 36.
    std::vector<uint16_t> target(4 * 6 * 3);
    const size_t size = target.size() * 2;
    EXPECT_FALSE(RotatePixels90_16(6, 4, 3, source.stride, source.GetPixels(), target.data(),
                                   size - 2, true, nullptr));  // not rows x stride
    EXPECT_FALSE(RotatePixels90_16(6, 4, 3, source.stride, source.GetPixels(), target.data(),
                                   6 * 12, true, nullptr));  // a row of 24 bytes will not fit
    EXPECT_FALSE(RotatePixels90_16(6, 4, 2, source.stride, source.GetPixels(), target.data(),
                                   size, true, nullptr));
    EXPECT_FALSE(RotatePixels180_16(6, 4, 3, source.stride, source.GetPixels(), nullptr, size,
                                    nullptr));
    EXPECT_FALSE(FlipPixels16(6, 4, 3, source.stride, source.GetPixels(), 10, 0, nullptr));
    // The buffer size is right in this call, so it is the flip kind 2 that gets refused.
    EXPECT_FALSE(FlipPixels16(6, 4, 3, source.stride, source.GetPixels(),
                              size_t(source.stride) * 4, 2, nullptr));
    // Read bottom-up, the source is its own top-bottom mirror: a half turn of it
    // is the left-right mirror of the picture.
    ASSERT_TRUE(RotatePixels180_16(6, 4, 3, -source.stride, source.GetPixels(), target.data(),
                                   size, nullptr));
    // Row y of the bottom-up view is stored row 3 - y. The half turn reads view pixel (5 - x, 3 -
    // y), which is stored pixel (5 - x, y). The target rows are packed, hence the index without a
    // stride.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target[(y * 6 + x) * 3], GetSample(source, 5 - x, y, 0));
}

// Centre of mass of channel 0.
std::pair<double, double> Centroid(const CImageDataInfo& image) {
    // An all-zero channel gives 0 / 0, a NaN, and EXPECT_NEAR fails on it. A rotation that lost
    // the spot therefore cannot pass.
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double v = GetSample(image, x, y, 0);
            sx += v * x;
            sy += v * y;
            total += v;
        }
    return {sx / total, sy / total};
}

TEST_F(RotateTest, FreeAngleTurnsClockwiseAboutTheCentre) {
    CImageDataInfo source(101, 61, 3, 2, IMAGE_STORAGE_BUFFER), out;
    // The background and the fill colour are both 0, so the 3 x 3 dot alone decides the centre of
    // mass.
    std::memset(source.GetPixels(), 0, size_t(source.stride) * source.height);
    for (int y = 19; y <= 21; ++y)
        for (int x = 69; x <= 71; ++x) SetSample(source, x, y, 0, 60000);
    ASSERT_TRUE(RotateImageByAngle(source, out, 30.0, false, 0, nullptr));
    int w = 0, h = 0;
    GetRotatedImageSize(101, 61, w, h, 30.0, false);
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    // The dot at (70, 20) lies (19.5, -10.5) from the centre (50.5, 30.5); turned
    // 30 degrees towards +y it lands at the new centre plus (22.14, 0.66).
    const double a = 30.0 * M_PI / 180.0;
    // The turn is x cos - y sin across and x sin + y cos down, with x = 19.5 and y = -10.5. The
    // final - 0.5 goes from the centre w / 2, measured from the image's edge, to a pixel index.
    const double ex = 19.5 * std::cos(a) + 10.5 * std::sin(a) + w / 2.0 - 0.5;
    const double ey = 19.5 * std::sin(a) - 10.5 * std::cos(a) + h / 2.0 - 0.5;
    const auto [cx, cy] = Centroid(out);
    EXPECT_NEAR(cx, ex, 1.0);
    EXPECT_NEAR(cy, ey, 1.0);
}

TEST_F(RotateTest, FreeAngleSizesFillAndClamp) {
    int w = 0, h = 0;
    GetRotatedImageSize(100, 100, w, h, 45.0, false);
    // The corners sit at -50 and +49 from the centre (50, 50): turned, they reach
    // from -20.004 to 120.004 across and from -20.71 to 119.30 down.
    EXPECT_EQ(w, 143);
    // Rounded outwards, that is -21 to 121 across, 143 pixels, and -21 to 120 down, 142 pixels.
    EXPECT_EQ(h, 142);
    GetRotatedImageSize(100, 100, w, h, 45.0, true);
    EXPECT_EQ(w, h);
    // The largest upright square inside a 100 square turned by 45 degrees has a side of 100 / (cos
    // + sin), about 70.7, which lies between the two bounds.
    EXPECT_LT(w, 100);
    EXPECT_GT(w, 60);
    GetRotatedImageSize(300, 200, w, h, -10.0, true);
    EXPECT_LT(w, 300);
    EXPECT_LT(h, 200);
    // The cut keeps the 300 : 200 proportion; the tolerance leaves room for rounding to whole
    // pixels.
    EXPECT_NEAR(double(w) / h, 1.5, 0.02);  // the image's own diagonals

    CImageDataInfo source(40, 30, 4, 2, IMAGE_STORAGE_BUFFER), a, b;
    Label(source);
    ASSERT_TRUE(RotateImageByAngle(source, a, 0.0, true, 0, nullptr));
    EXPECT_TRUE(SamePixels(source, a));
    ASSERT_TRUE(RotateImageByAngle(source, a, 60.0, false, 0xFFFFFF, nullptr));
    // 60 degrees must give the same picture as 45, since the angle is limited to 45.
    ASSERT_TRUE(RotateImageByAngle(source, b, 45.0, false, 0xFFFFFF, nullptr));
    EXPECT_TRUE(SamePixels(a, b));
    // A corner is all fill: white in the colour channels, nothing in the fourth.
    EXPECT_EQ(GetSample(a, 0, 0, 0), 65535);
    EXPECT_EQ(GetSample(a, 0, 0, 2), 65535);
    EXPECT_EQ(GetSample(a, 0, 0, 3), 0);
    // COLORREF order: red in the low byte goes to the third (red) sample.
    ASSERT_TRUE(RotateImageByAngle(source, a, 20.0, false, 0x0000FF, nullptr));
    EXPECT_EQ(GetSample(a, 0, 0, 2), 65535);
    EXPECT_EQ(GetSample(a, 0, 0, 0), 0);
    CImageDataInfo floats(8, 8, 3, 4, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(RotateImageByAngle(floats, a, 10.0, false, 0, nullptr));
    // A NaN compares false with any limit, so a range check written as two comparisons would let
    // it through.
    EXPECT_FALSE(RotateImageByAngle(source, a, std::nan(""), false, 0, nullptr));
}

// The region drawn onto an empty image of the given size.
void Paint(const CSelectedRegion& region, CImageDataInfo& canvas, int w, int h) {
    // Pixels the region does not cover are not written, so the comparisons rest on the new image
    // starting out cleared.
    ASSERT_TRUE(canvas.CreateGray16(w, h));
    for (int j = 0; j < region.mask.height; ++j)
        for (int i = 0; i < region.mask.width; ++i) {
            // A region may reach past the image on any side; those mask pixels are skipped.
            const int x = region.x + i, y = region.y + j;
            if (x >= 0 && y >= 0 && x < w && y < h)
                SetSample(canvas, x, y, 0, GetSample(region.mask, i, j, 0));
        }
}

void MakeRegion(CSelectedRegion& region, int x, int y, int w, int h) {
    // The left third and the lower part are full and the rest is 9000, so a mirrored or wrongly
    // turned mask differs from the right one. No mask sample is zero, which the scaling test
    // relies on.
    ASSERT_TRUE(region.Create(x, y, w, h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) SetSample(region.mask, i, j, 0, (i < w / 3 || j > h / 2) ? 65535 : 9000);
}

TEST_F(RotateTest, RegionsFollowTheirImage) {
    CSelectedRegion region;
    MakeRegion(region, 10, 20, 30, 40);
    CImageDataInfo canvas, turned, expected;
    Paint(region, canvas, 200, 100);
    // Near the centre, so that the cropped rotations keep it.
    CSelectedRegion central;
    MakeRegion(central, 88, 36, 24, 30);
    CImageDataInfo central_canvas;
    Paint(central, central_canvas, 200, 100);
    for (bool clockwise : {true, false}) {
        CSelectedRegion out;
        ASSERT_TRUE(region.Rotate90(out, clockwise, 200, 100, nullptr));
        EXPECT_EQ(out.mask.width, 40);
        EXPECT_EQ(out.mask.height, 30);
        if (clockwise) {
            // The region's bottom edge at 20 + 40 = 60 lies 40 rows above the image's bottom at
            // 100, and a clockwise turn makes that distance the new x. The old x of 10 becomes the
            // new y.
            EXPECT_EQ(out.x, 40);
            EXPECT_EQ(out.y, 10);
        }
        ASSERT_TRUE(RotateImage90(canvas, turned, clockwise, nullptr));
        Paint(out, expected, 100, 200);
        EXPECT_TRUE(SamePixels(turned, expected)) << clockwise;
    }
    // Off the centre without crop (70 degrees turns as far as the image, 45), and
    // near it with crop, so that the cut keeps the region.
    const struct {
        const CSelectedRegion& region;
        const CImageDataInfo& canvas;
        bool crop;
        double angle;
    } cases[] = {{region, canvas, false, 12.0},        {region, canvas, false, -30.0},
                 {region, canvas, false, 70.0},        {central, central_canvas, true, 12.0},
                 {central, central_canvas, true, -30.0}, {central, central_canvas, true, 60.0}};
    for (const auto& c : cases) {
        CSelectedRegion out;
        ASSERT_TRUE(c.region.RotateByAngle(out, c.angle, c.crop, 200, 100, nullptr));
        ASSERT_TRUE(RotateImageByAngle(c.canvas, turned, c.angle, c.crop, 0, nullptr));
        Paint(out, expected, turned.width, turned.height);
        // Centres of mass are compared instead of pixels, because the mask is resampled separately
        // from the picture and need not match it sample for sample.
        const auto [ex, ey] = Centroid(turned);
        const auto [ax, ay] = Centroid(expected);
        EXPECT_NEAR(ax, ex, 1.0) << c.angle << " " << c.crop;
        EXPECT_NEAR(ay, ey, 1.0) << c.angle << " " << c.crop;
    }
    EXPECT_FALSE(region.Rotate90(region, true, 0, 100, nullptr));
    CSelectedRegion empty, out;
    EXPECT_FALSE(empty.RotateByAngle(out, 5.0, false, 10, 10, nullptr));
    EXPECT_FALSE(empty.Scale(out, 0.5, nullptr));
}

TEST_F(RotateTest, ScaledRegionsNeverLoseACoveredPixel) {
    CSelectedRegion region, out;
    MakeRegion(region, 5, 7, 11, 9);
    // The origin is rounded down and the far edge up: x runs from 2.5 to 8 and becomes 2 to 8, y
    // from 3.5 to 8 and becomes 3 to 8.
    ASSERT_TRUE(region.Scale(out, 0.5, nullptr));
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 3);
    EXPECT_EQ(out.mask.width, 6);   // ceil(5.5 + 2.5) - 2
    EXPECT_EQ(out.mask.height, 5);  // ceil(4.5 + 3.5) - 3
    // The first result column spans source columns 4 and 5, of which only 5 belongs to the region;
    // even so it must stay above zero.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) EXPECT_GT(GetSample(out.mask, i, j, 0), 0);
    ASSERT_TRUE(region.Scale(out, 3.0, nullptr));
    EXPECT_EQ(out.x, 15);
    EXPECT_EQ(out.mask.width, 33);
    EXPECT_FALSE(region.Scale(out, 0.0, nullptr));
    EXPECT_FALSE(region.Scale(out, -2.0, nullptr));
}

}  // namespace
