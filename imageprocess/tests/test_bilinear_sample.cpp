/*
 * Checks bilinear sampling of 16-bit and 8-bit pictures at fractional positions: the weighting of
 * the four neighbours, positions outside the picture, rows stored bottom-up and rounding at full
 * white. The 16-bit tests write samples through Image16::At and read them through Image16::Sample,
 * which hands the buffer to SampleBilinear16. The 8-bit test lays out its bytes by hand and calls
 * SampleBilinear8 directly. Expected values are worked out by hand or taken from a second position
 * that must give the same pixel.
 */
#include "imageprocess/bilinear_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A small 16-bit image, rows 64 bytes apart; stored bottom-up when asked.
struct Image16 {
    int width, height, channels, stride;
    std::vector<unsigned char> bytes;
    // A row must fit in 64 bytes; the widest used here, 5 pixels of 4 channels, takes 40.
    Image16(int w, int h, int c, bool bottom_up = false)
        : width(w), height(h), channels(c), stride(bottom_up ? -64 : 64), bytes(64 * h) {}
    uint16_t& At(int x, int y, int k) {
        // In a bottom-up image of height 4, row 0 lies last, at byte 192. The sampler still gets
        // the start of the buffer, with the stride negative.
        const int row = stride > 0 ? y : height - 1 - y;
        return reinterpret_cast<uint16_t*>(bytes.data() + row * 64)[x * channels + k];
    }
    std::vector<uint16_t> Sample(double x, double y, const uint16_t* fill = nullptr) {
        std::vector<uint16_t> out(channels);
        ImageProcess::SampleBilinear16(width, height, channels, stride, bytes.data(), x, y,
                                       out.data(), fill);
        return out;
    }
};

TEST(SampleBilinear16, InterpolatesBetweenNeighbours) {
    Image16 img(4, 2, 1);
    const uint16_t row[4] = {0, 500, 1000, 3000};
    for (int x = 0; x < 4; ++x) img.At(x, 0, 0) = img.At(x, 1, 0) = row[x];
    // Halfway between 1000 and 3000. At 2.25 the result is 1000 + 0.25 x 2000 = 1500, and y = 0.5
    // changes nothing because both rows are equal.
    EXPECT_EQ(img.Sample(2.5, 0)[0], 2000);
    EXPECT_EQ(img.Sample(2.0, 0)[0], 1000);
    EXPECT_EQ(img.Sample(2.25, 0.5)[0], 1500);
    EXPECT_EQ(img.Sample(1.0, 1.0)[0], 500);
}

TEST(SampleBilinear16, MirrorsOrFillsOutsideTheImage) {
    Image16 img(3, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k) img.At(x, y, k) = uint16_t(1000 * (y * 3 + x) + k);
    // Every corner of (-0.5, -0.5) mirrors to pixel (0, 0).
    EXPECT_EQ(img.Sample(-0.5, -0.5), (std::vector<uint16_t>{0, 1, 2}));
    // Far off: mirrored with period 2 x size (x = -4 -> 3 -> 2; y = 7 -> 1).
    EXPECT_EQ(img.Sample(-4, 7), img.Sample(2, 1));
    // The edge pixel is repeated by the mirror, so column 3 is column 2 again.
    EXPECT_EQ(img.Sample(3, 0), img.Sample(2, 0));
    // With a fill pixel the three corners outside take it: (p + 3 fill) / 4.
    const uint16_t fill[3] = {40000, 40001, 40002};
    // Channel 0 is (0 + 3 x 40000) / 4 = 30000.
    EXPECT_EQ(img.Sample(-0.5, -0.5, fill), (std::vector<uint16_t>{30000, 30001, 30002}));
    // All four neighbours lie outside, so the fill comes back exactly; at (1, 1) all four lie
    // inside and the fill plays no part.
    EXPECT_EQ(img.Sample(10, 10, fill), (std::vector<uint16_t>{40000, 40001, 40002}));
    EXPECT_EQ(img.Sample(1, 1, fill), img.Sample(1, 1));
}

TEST(SampleBilinear16, BottomUpRowsGiveTheSamePicture) {
    Image16 top(5, 4, 4), bottom(5, 4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 4; ++k)
                top.At(x, y, k) = bottom.At(x, y, k) = uint16_t(x * 9000 + y * 700 + k);
    for (double y : {-0.7, 0.0, 1.3, 3.9})
        for (double x : {-1.2, 0.5, 2.25, 4.6}) EXPECT_EQ(top.Sample(x, y), bottom.Sample(x, y));
}

// The four weights are rounded one by one and sum to 65535, 65536 or 65537: full
// white stays within a level of full white; it must not wrap round to black.
TEST(SampleBilinear16, FullScaleStaysFullScale) {
    Image16 img(2, 2, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) img.At(x, y, 0) = 65535;
    int over = 0;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            // The small offsets matter: with plain multiples of 1/256 each product times 65536 is
            // a whole number, so nothing would be rounded and the sum would stay 65536. Both
            // fractions stay below 1.
            const float fx = i / 256.0f + 0.0013f * (i % 3), fy = j / 256.0f + 0.0007f * (j % 5);
            const long sum = std::lrint((1 - fx) * (1 - fy) * 65536.0f) +
                             std::lrint(fx * (1 - fy) * 65536.0f) +
                             std::lrint((1 - fx) * fy * 65536.0f) + std::lrint(fx * fy * 65536.0f);
            over += sum > 65536;
            ASSERT_GE(img.Sample(fx, fy)[0], 65534) << fx << ", " << fy;
        }
    }
    EXPECT_GT(over, 0) << "the positions tried should include weight sums above 65536";
}

TEST(SampleBilinear8, MirrorsAndInterpolates) {
    std::vector<unsigned char> px(32 * 2, 0);
    const unsigned char a[4] = {10, 20, 30, 40}, b[4] = {110, 120, 130, 140};
    std::memcpy(&px[0], a, 4);
    std::memcpy(&px[4], b, 4);
    std::memcpy(&px[32], a, 4);
    std::memcpy(&px[36], b, 4);
    unsigned char out[4];
    ImageProcess::SampleBilinear8(2, 2, 4, 32, px.data(), -0.5, -0.5, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(a, a + 4));
    // Both rows are alike, so only x counts: halfway between 10 and 110 is 60.
    ImageProcess::SampleBilinear8(2, 2, 4, 32, px.data(), 0.5, 0.75, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4),
              (std::vector<unsigned char>{60, 70, 80, 90}));
    // No output value is compared here; the call only has to return.
    ImageProcess::SampleBilinear8(2, 2, 4, 32, px.data(), std::nan(""), 1e300, out);
    SUCCEED() << "points that are not numbers or far off stay defined";
}

}  // namespace
