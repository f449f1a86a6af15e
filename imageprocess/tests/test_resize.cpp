#include "imageprocess/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "imageprocess/histogram.h"
#include "imageprocess/tests/blur_test_util.h"
#include "platform/thread/system_info.h"

namespace {

using namespace ImageProcess;
using blur_test::GetSample;
using blur_test::SamePixels;
using blur_test::SetSample;

const int kModes[] = {RESIZE_NEAREST,   RESIZE_BILINEAR_SAMPLED, RESIZE_BILINEAR,
                      RESIZE_BILINEAR_SEPARABLE, RESIZE_BOX,     RESIZE_AUTO,
                      RESIZE_LANCZOS3};

class ResizeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProcessorCountOverride(3); }
    void TearDown() override { platform::SetProcessorCountOverride(0); }
};

// Fills channel c of every pixel with f(x, y, c).
template <class F>
void Fill(CImageDataInfo& image, F f) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c) SetSample(image, x, y, c, f(x, y, c));
}

struct Size {
    int w, h;
};
// Up, down, mixed, and the one-pixel-wide and one-pixel-high shapes.
const std::pair<Size, Size> kShapes[] = {
    {{7, 5}, {19, 13}}, {{40, 30}, {13, 9}}, {{30, 8}, {11, 21}}, {{1, 20}, {1, 7}},
    {{1, 7}, {1, 20}},  {{20, 1}, {7, 1}},   {{7, 1}, {20, 1}},   {{1, 1}, {5, 3}},
};

TEST_F(ResizeTest, ConstantsStayConstantAndRampsStayMonotone) {
    for (int mode : kModes)
        for (int bytes : {1, 2})
            for (const auto& [from, to] : kShapes) {
                const double full = bytes == 1 ? 255 : 65535;
                CImageDataInfo flat(from.w, from.h, 3, bytes, IMAGE_STORAGE_BUFFER), out;
                Fill(flat, [&](int, int, int c) { return full * (0.2 + 0.3 * c); });
                ASSERT_TRUE(ResizeImage(flat, out, to.w, to.h, mode, nullptr));
                ASSERT_EQ(out.width, to.w);
                ASSERT_EQ(out.height, to.h);
                // The sampled mode's four weights are rounded one by one and can
                // sum to 65535: it may lose one level.
                const double slack = mode == RESIZE_BILINEAR_SAMPLED ? 1 : 0;
                for (int y = 0; y < to.h; ++y)
                    for (int x = 0; x < to.w; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_NEAR(GetSample(out, x, y, c), GetSample(flat, 0, 0, c), slack)
                                << "mode " << mode << " bytes " << bytes;

                // x ramp in channel 0, y ramp in channel 1, falling x ramp in 2.
                CImageDataInfo ramp(from.w, from.h, 3, bytes, IMAGE_STORAGE_BUFFER);
                Fill(ramp, [&](int x, int y, int c) {
                    const double t = c == 1 ? (y + 0.5) / from.h : (x + 0.5) / from.w;
                    return full * (c == 2 ? 1 - t : t);
                });
                ASSERT_TRUE(ResizeImage(ramp, out, to.w, to.h, mode, nullptr));
                for (int y = 0; y < to.h; ++y)
                    for (int x = 0; x < to.w; ++x) {
                        if (x > 0) {
                            EXPECT_GE(GetSample(out, x, y, 0), GetSample(out, x - 1, y, 0))
                                << "mode " << mode << " " << from.w << "x" << from.h;
                            EXPECT_LE(GetSample(out, x, y, 2), GetSample(out, x - 1, y, 2));
                        }
                        if (y > 0) {
                            EXPECT_GE(GetSample(out, x, y, 1), GetSample(out, x, y - 1, 1))
                                << "mode " << mode;
                        }
                    }
            }
}

TEST_F(ResizeTest, EqualSizesCopyAndNearestReadsTheCentre) {
    CImageDataInfo source(9, 6, 4, 2, IMAGE_STORAGE_BUFFER), out;
    blur_test::Paint(source);
    for (int mode : kModes) {
        ASSERT_TRUE(ResizeImage(source, out, 9, 6, mode, nullptr));
        EXPECT_TRUE(SamePixels(source, out)) << mode;
    }
    ASSERT_TRUE(ResizeImage(source, out, 1, 1, RESIZE_NEAREST, nullptr));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(GetSample(out, 0, 0, c), GetSample(source, 4, 3, c));
}

// One row of 8-bit grey samples resized along x.
std::vector<int> ResizeRow(const std::vector<int>& row, int width, int mode) {
    CImageDataInfo source(int(row.size()), 1, 1, 1, IMAGE_STORAGE_BUFFER), out;
    for (size_t i = 0; i < row.size(); ++i) SetSample(source, int(i), 0, 0, row[i]);
    EXPECT_TRUE(ResizeImage(source, out, width, 1, mode, nullptr));
    std::vector<int> result;
    for (int x = 0; x < out.width; ++x) result.push_back(int(GetSample(out, x, 0, 0)));
    return result;
}

TEST_F(ResizeTest, KernelRulesOnSmallRows) {
    // 3:1 in the automatic mode is a box of exactly three samples per target.
    EXPECT_EQ(ResizeRow({3, 6, 9, 30, 60, 90, 100, 110, 120}, 3, RESIZE_AUTO),
              (std::vector<int>{6, 60, 110}));
    EXPECT_EQ(ResizeRow({3, 6, 9, 30, 60, 90, 100, 110, 120}, 3, RESIZE_BOX),
              (std::vector<int>{6, 60, 110}));
    // Enlarging bilinearly repeats the edge samples outside the outer centres.
    const std::vector<int> up = ResizeRow({10, 200}, 8, RESIZE_BILINEAR_SEPARABLE);
    EXPECT_EQ(up[0], 10);
    EXPECT_EQ(up[1], 10);
    EXPECT_EQ(up[6], 200);
    EXPECT_EQ(up[7], 200);
    // Nearest picks source column floor((2i + 1) w / 2W).
    EXPECT_EQ(ResizeRow({0, 1, 2, 3, 4, 5, 6}, 3, RESIZE_NEAREST), (std::vector<int>{1, 3, 5}));
    // Lanczos keeps a flat row and rings at a step.
    EXPECT_EQ(ResizeRow({50, 50, 50}, 7, RESIZE_LANCZOS3), std::vector<int>(7, 50));

    // A 1.5:1 shrink blends two samples with weights between 1/4 and 3/4; an
    // enlargement uses the full range.
    RESIZE_WEIGHTS w;
    w.x_ratio = 1.5;
    for (int i = 0; i < 20; ++i) w.x_positions.push_back(i * 1.5 + 0.25);
    w.mode = RESIZE_BILINEAR_SEPARABLE;
    BuildResizeWeights(30, 1, 20, 1, w);
    for (int i = 0; i < 20; ++i) {
        EXPECT_GE(w.x_axis.weights[2 * i], 16384);
        EXPECT_LE(w.x_axis.weights[2 * i], 49152);
        EXPECT_EQ(w.x_axis.weights[2 * i] + w.x_axis.weights[2 * i + 1], 65536);
    }
    // Lanczos weights are round(1000 L(x)): L(0.25) = 0.89004, L(0.75) = 0.57...
    RESIZE_WEIGHTS l;
    l.x_ratio = 0.5;
    l.x_positions = {1.25};
    l.mode = RESIZE_LANCZOS3;
    BuildResizeWeights(10, 1, 1, 1, l);
    EXPECT_EQ(l.x_axis.first[0], 0);
    EXPECT_EQ(l.x_axis.count[0], 5);  // taps 0..4 around centre 1
    EXPECT_EQ(l.x_axis.weights[1], 890);  // tap 1, x = 0.25
}

TEST_F(ResizeTest, LanczosOvershootIsClampedAndItsShrinkIsTheAutomaticMode) {
    CImageDataInfo step(12, 4, 1, 2, IMAGE_STORAGE_BUFFER), out;
    Fill(step, [](int x, int, int) { return x < 6 ? 1000 : 65535; });
    ASSERT_TRUE(ResizeImage(step, out, 48, 4, RESIZE_LANCZOS3, nullptr));
    double low = 65535, high = 0;
    for (int x = 0; x < 48; ++x) {
        low = std::min(low, GetSample(out, x, 0, 0));
        high = std::max(high, GetSample(out, x, 0, 0));
    }
    EXPECT_LT(low, 1000);      // rings below the low side
    EXPECT_EQ(high, 65535);    // and is held at full scale above, not wrapped
    EXPECT_EQ(GetSample(out, 0, 0, 0), 1000);

    CImageDataInfo source(60, 45, 3, 2, IMAGE_STORAGE_BUFFER), a, b;
    blur_test::Paint(source);
    for (const Size to : {Size{20, 15}, Size{41, 30}}) {
        ASSERT_TRUE(ResizeImage(source, a, to.w, to.h, RESIZE_LANCZOS3, nullptr));
        ASSERT_TRUE(ResizeImage(source, b, to.w, to.h, RESIZE_AUTO, nullptr));
        EXPECT_TRUE(SamePixels(a, b)) << to.w;
    }
}

TEST_F(ResizeTest, LanczosColumnPassFollowsTheRowPass) {
    CImageDataInfo wide(30, 10, 1, 2, IMAGE_STORAGE_BUFFER), a, b;
    blur_test::Paint(wide);
    // Width shrinks 3:1 (box), height doubles: the column pass keeps the box.
    ASSERT_TRUE(ResizeImage(wide, a, 10, 20, RESIZE_LANCZOS3, nullptr));
    ASSERT_TRUE(ResizeImage(wide, b, 10, 20, RESIZE_BOX, nullptr));
    EXPECT_TRUE(SamePixels(a, b));
    // Width doubles (Lanczos), height shrinks 3:1 (box): the same as Lanczos on
    // the width alone followed by a box on the height alone.
    CImageDataInfo tall(10, 30, 1, 2, IMAGE_STORAGE_BUFFER), step, c;
    blur_test::Paint(tall);
    ASSERT_TRUE(ResizeImage(tall, a, 20, 10, RESIZE_LANCZOS3, nullptr));
    ASSERT_TRUE(ResizeImage(tall, step, 20, 30, RESIZE_LANCZOS3, nullptr));
    ASSERT_TRUE(ResizeImage(step, c, 20, 10, RESIZE_BOX, nullptr));
    EXPECT_TRUE(SamePixels(a, c));
}

std::vector<std::pair<int, int>> g_reports;
void Record(int done, int total) { g_reports.emplace_back(done, total); }

TEST_F(ResizeTest, OnlyTheChangedAxisIsPassedOver) {
    platform::SetProcessorCountOverride(1);
    CImageDataInfo source(16, 12, 1, 1, IMAGE_STORAGE_BUFFER), out;
    blur_test::Paint(source);
    g_reports.clear();
    ASSERT_TRUE(ResizeImage(source, out, 8, 12, RESIZE_BILINEAR_SEPARABLE, Record));
    EXPECT_EQ(g_reports.size(), 12u);  // one pass, a report per row
    EXPECT_EQ(g_reports.back(), std::make_pair(12, 12));
    g_reports.clear();
    ASSERT_TRUE(ResizeImage(source, out, 8, 6, RESIZE_BILINEAR_SEPARABLE, Record));
    EXPECT_EQ(g_reports.size(), 18u);  // the row pass over 12 rows, then 6 target rows
}

// The box average of each pass, worked out here from the box rule: a target
// sample takes the samples of source positions [t - r/2, t + r/2] (halves up),
// and their sum times the single-precision reciprocal of their count, rounded.
// Sums past 2^24 round in the float; boxes long enough to pass 32 bits too.
TEST_F(ResizeTest, BoxAveragesEveryPassExactly) {
    struct Case {
        int channels, bytes, w, h, tw, th;
    } const cases[] = {
        {3, 2, 600, 400, 160, 107},  // the view's odd ratio 3.75
        {4, 1, 97, 61, 13, 20},      {1, 2, 64, 48, 7, 5},
        {3, 1, 33, 40000, 9, 1},     // 8-bit sums past 2^24
        {1, 2, 70000, 3, 1, 1},      // 16-bit boxes longer than 32-bit sums allow
        {3, 2, 5, 300, 1, 2},        // 16-bit sums past 2^24
    };
    // Target position i of an axis of `size` samples, read through sample(j); an axis
    // that keeps its size is not passed over.
    const auto averaged = [](int size, int target, int i, int max, const std::function<int(int)>& sample) {
        if (size == target) return sample(i);
        const double ratio = double(size) / target, t = i * ratio + (ratio - 1.0) / 2.0, h = ratio / 2.0;
        const int first = std::clamp(int(std::floor(t - h + 0.5)), 0, size - 1);
        const int last = std::max(first, std::clamp(int(std::floor(t + h)), 0, size - 1));
        uint64_t sum = 0;
        for (int j = first; j <= last; ++j) sum += uint64_t(sample(j));
        return int(std::min<long>(std::lrint(float(sum) * (1.0f / float(last - first + 1))), max));
    };
    for (const Case& c : cases) {
        const int max = c.bytes == 2 ? 65535 : 255;
        CImageDataInfo source(c.w, c.h, c.channels, c.bytes, IMAGE_STORAGE_BUFFER), out;
        uint32_t seed = 7;
        Fill(source, [&](int, int, int) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % uint32_t(max + 1)) | (seed & 1 ? max - 15 : 0);
        });
        ASSERT_TRUE(ResizeImage(source, out, c.tw, c.th, RESIZE_BOX, nullptr));
        // Each pass in turn: the width first, then the height of its rounded result.
        std::vector<int> middle(size_t(c.tw) * c.h * c.channels);
        const auto at = [&](int x, int y, int k) { return (size_t(y) * c.tw + x) * c.channels + k; };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.tw; ++x)
                for (int k = 0; k < c.channels; ++k)
                    middle[at(x, y, k)] =
                        averaged(c.w, c.tw, x, max, [&](int i) { return int(GetSample(source, i, y, k)); });
        int wrong = 0;
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x)
                for (int k = 0; k < c.channels; ++k)
                    wrong += int(GetSample(out, x, y, k)) !=
                             averaged(c.h, c.th, y, max, [&](int j) { return middle[at(x, j, k)]; });
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " to " << c.tw << "x" << c.th << ", " << c.channels
                            << " channels of " << c.bytes << " bytes";
    }
}

TEST_F(ResizeTest, RefusedArguments) {
    CImageDataInfo floats(8, 8, 3, 4, IMAGE_STORAGE_BUFFER), empty, out;
    CImageDataInfo good(8, 8, 3, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(ResizeImage(floats, out, 4, 4, RESIZE_AUTO, nullptr));
    EXPECT_FALSE(ResizeImage(empty, out, 4, 4, RESIZE_AUTO, nullptr));
    EXPECT_FALSE(ResizeImage(good, out, 0, 4, RESIZE_AUTO, nullptr));
    EXPECT_FALSE(ResizeImage(good, out, 4, 4, 7, nullptr));
    EXPECT_FALSE(ResizeImage(good, good, 4, 4, RESIZE_AUTO, nullptr));
    std::vector<uint16_t> buffer(4 * 4 * 3);
    const void* pixels = good.GetPixels();
    // Buffer size not a multiple of the height; a row that does not fit the stride.
    EXPECT_FALSE(ResizePixels16(8, 8, 3, good.stride, pixels, 4, 4, buffer.data(), 95, 5, nullptr));
    EXPECT_FALSE(ResizePixels16(8, 8, 3, good.stride, pixels, 5, 4, buffer.data(), 96, 5, nullptr));
    EXPECT_FALSE(ResizePixels16(8, 8, 2, good.stride, pixels, 4, 4, buffer.data(), 96, 5, nullptr));
    EXPECT_FALSE(ResizePixels16(8, 8, 3, good.stride, pixels, 4, 4, nullptr, 96, 5, nullptr));
    EXPECT_TRUE(ResizePixels16(8, 8, 3, good.stride, pixels, 4, 4, buffer.data(), 96, 5, nullptr));
    // A bottom-up source gives the picture upside down.
    blur_test::Paint(good);
    std::vector<uint16_t> flipped(8 * 8 * 3);
    ASSERT_TRUE(ResizePixels16(8, 8, 3, -good.stride, good.GetPixels(), 8, 8, flipped.data(),
                               flipped.size() * 2, RESIZE_BOX, nullptr));
    EXPECT_EQ(flipped[0], GetSample(good, 0, 7, 0));
}

TEST(DiscKernel, EdgeIsALinearRampOnePixelWide) {
    DISC_KERNEL k;
    ASSERT_TRUE(BuildDiscKernel(k, 0.01));
    ASSERT_EQ(k.width, 3);
    EXPECT_EQ(k.half_width, 1);
    EXPECT_EQ(std::vector<int>(k.weights, k.weights + 9),
              (std::vector<int>{0, 1, 0, 1, 100, 1, 0, 1, 0}));
    EXPECT_EQ(k.offsets[0], -4);
    EXPECT_EQ(k.offsets[8], 4);
    ASSERT_TRUE(BuildDiscKernel(k, 2.5));
    EXPECT_EQ(k.width, 7);
    EXPECT_EQ(k.weights[3 * 7 + 3], 100);
    EXPECT_EQ(k.weights[3 * 7 + 0], 50);  // distance 3 = r + 0.5
    FreeDiscKernel(k);
    EXPECT_EQ(k.width, 0);
    EXPECT_EQ(k.half_width, -1);
    EXPECT_EQ(k.weights, nullptr);
}

TEST(HistogramPreview, SmallImagesAreCopiedLargeOnesReduced) {
    CImageDataInfo small(300, 400, 3, 2, IMAGE_STORAGE_BUFFER), target;
    blur_test::Paint(small);
    ASSERT_TRUE(MakeHistogramPreview(target, small));
    EXPECT_TRUE(SamePixels(small, target));
    CImageDataInfo large(400, 400, 3, 2, IMAGE_STORAGE_BUFFER);
    std::memset(large.GetPixels(), 0x40, size_t(large.stride) * 400);
    ASSERT_TRUE(MakeHistogramPreview(target, large));
    EXPECT_EQ(target.width, 362);
    EXPECT_EQ(target.height, 362);
    EXPECT_EQ(GetSample(target, 100, 100, 1), 0x4040);
    CImageDataInfo thin(200000, 1, 3, 2, IMAGE_STORAGE_BUFFER);
    std::memset(thin.GetPixels(), 0, size_t(thin.stride));
    ASSERT_TRUE(MakeHistogramPreview(target, thin));
    EXPECT_EQ(target.height, 1);
    CImageDataInfo empty;
    EXPECT_FALSE(MakeHistogramPreview(target, empty));
    EXPECT_FALSE(target.IsValid(false));
}

}  // namespace
