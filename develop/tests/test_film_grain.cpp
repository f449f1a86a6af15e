// Film grain: the same grain for a pixel whichever tile renders it, at every
// render scale (the smallest included); strength by amount, fading near black
// and white; texture mixing by roughness; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "develop/film_grain.h"
#include "develop/tests/develop_test_util.h"
#include "imageprocess/data_pack.h"
#include "imageprocess/blur.h"
#include "imageprocess/data_tables.h"

using namespace ImageProcess;
using developtest::Fill;
using developtest::Sample;
using developtest::SamePixels;

namespace {

class FilmGrainTest : public developtest::BandedTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(GetDataPackReader().Open(LUMIVUE_IP_DAT));
        ASSERT_TRUE(GetDataPackReader().LoadAll());
        CreateDataTables();
    }
    static void TearDownTestSuite() { DeleteDataTables(); }
};

// A scene with smooth and sharp parts across the whole range.
void MakeScene(CImageDataInfo& image, int width, int height, int bytes) {
    const int full = bytes == 2 ? 65535 : 255;
    Fill(image, width, height, 3, bytes, [&](int x, int y, int c) {
        const double sky = 0.55 + 0.35 * y / height;
        const double hill = (y > height * (0.6 + 0.1 * std::sin(x * 0.05))) ? 0.35 + 0.1 * c : sky - 0.1 * c;
        const double sun = std::hypot(x - width * 0.7, y - height * 0.25) < height * 0.08 ? 0.97 : hill;
        return int(std::nearbyint(full * sun));
    });
}

// Grain of the whole image, then of tiles with margins: every tile pixel gets the
// grain of the whole image's pixel at the same place. With a grain size the
// image is blurred first, and the recursive blur of a tile differs from the
// whole image's near the tile's border by a few levels; the grain added to the
// blurred pixel is still the same.
TEST_F(FilmGrainTest, EveryTileGetsTheGrainOfTheWholeImageAtEveryScale) {
    struct Case {
        int bytes;
        double scale;
        int size;
    } cases[] = {{2, 1.0, 0},  {2, 0.5, 0},   {2, 0.1, 0},   {2, 0.004, 0}, {1, 1.0, 0},
                 {1, 0.25, 0}, {2, 1.0, 30}, {2, 0.25, 60}, {1, 0.5, 40}};
    for (const Case& c : cases) {
        const int W = 311, H = 233, amount = 60;
        const int full = c.bytes == 2 ? 65535 : 255, fade = c.bytes == 2 ? 4095 : 15;
        const double radius = std::max(W, H) * 0.001 * (amount * 0.0001 * c.size);
        CImageDataInfo source, whole, whole_blur;
        MakeScene(source, W, H, c.bytes);
        ASSERT_TRUE(whole.Create(W, H, 3, c.bytes));
        ASSERT_TRUE(whole_blur.Create(W, H, 3, c.bytes));
        ASSERT_TRUE(ApplyFilmGrain(whole, source, W, H, 0, 0, 0, 0, c.scale, amount, c.size, 40, nullptr));
        ASSERT_TRUE(GaussianBlur(source, whole_blur, 0, 0, radius, nullptr));
        // Tiles read from a source region with an 8-pixel margin where there is room.
        for (const IntRect tile : {IntRect{0, 0, 100, 90}, IntRect{100, 90, 237, 180}, IntRect{250, 170, 311, 233}}) {
            IntRect region;
            region.Intersect(IntRect{tile.left - 8, tile.top - 8, tile.right + 8, tile.bottom + 8}, IntRect{0, 0, W, H});
            const int dx = tile.left - region.left, dy = tile.top - region.top;
            CImageDataInfo part, out, blur;
            Fill(part, region.right - region.left, region.bottom - region.top, 3, c.bytes,
                 [&](int x, int y, int ch) { return Sample(source, x + region.left, y + region.top, ch); });
            ASSERT_TRUE(out.Create(tile.right - tile.left, tile.bottom - tile.top, 3, c.bytes));
            ASSERT_TRUE(blur.Create(out.width, out.height, 3, c.bytes));
            ASSERT_TRUE(ApplyFilmGrain(out, part, W, H, region.left, region.top, dx, dy, c.scale, amount, c.size,
                                       40, nullptr));
            ASSERT_TRUE(GaussianBlur(part, blur, dx, dy, radius, nullptr));
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        const int wx = x + tile.left, wy = y + tile.top;
                        if (c.size == 0) {
                            ASSERT_EQ(Sample(out, x, y, ch), Sample(whole, wx, wy, ch))
                                << c.bytes << " " << c.scale << " at " << wx << "," << wy;
                            continue;
                        }
                        // Away from the ends, where nothing fades or clips, the grain is
                        // the difference to the blurred pixel.
                        const int n = Sample(blur, x, y, ch), whole_n = Sample(whole_blur, wx, wy, ch);
                        const int grain = Sample(out, x, y, ch) - n, whole_grain = Sample(whole, wx, wy, ch) - whole_n;
                        if (std::min({n, whole_n, full - n, full - whole_n}) < fade + full / 6) continue;
                        ASSERT_EQ(grain, whole_grain) << c.bytes << " " << c.scale << " " << c.size << " at " << wx
                                                      << "," << wy;
                    }
        }
    }
}

// Standard deviation of the grain (output minus input, channel 1) over the image.
double GrainDeviation(const CImageDataInfo& out, const CImageDataInfo& in) {
    double sum = 0, square = 0;
    const int n = out.width * out.height;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const double d = Sample(out, x, y, 1) - Sample(in, x, y, 1);
            sum += d;
            square += d * d;
        }
    return std::sqrt(square / n - (sum / n) * (sum / n));
}

void Flat(CImageDataInfo& image, int width, int height, int bytes, int value) {
    Fill(image, width, height, 3, bytes, [&](int, int, int) { return value; });
}

double GrainOnFlat(int bytes, int value, double scale, int amount, int size, int roughness) {
    CImageDataInfo in, out;
    Flat(in, 400, 300, bytes, value);
    out.Create(400, 300, 3, bytes);
    EXPECT_TRUE(ApplyFilmGrain(out, in, 400, 300, 0, 0, 0, 0, scale, amount, size, roughness, nullptr));
    return GrainDeviation(out, in);
}

TEST_F(FilmGrainTest, AmountSetsTheStrengthAndFiftyAddsTheTextureAsItIs) {
    for (int bytes : {1, 2}) {
        const double full = bytes == 2 ? 65535 : 255;
        const int mid = bytes == 2 ? 32768 : 128;
        const double at50 = GrainOnFlat(bytes, mid, 1.0, 50, 0, 0);
        // The fine texture deviates 8 % of full scale; the cross-fades add a little.
        EXPECT_NEAR(at50 / full, 0.08, 0.015) << bytes;
        EXPECT_NEAR(GrainOnFlat(bytes, mid, 1.0, 100, 0, 0) / at50, 2.0, 0.05) << bytes;
        EXPECT_NEAR(GrainOnFlat(bytes, mid, 1.0, 25, 0, 0) / at50, 0.5, 0.05) << bytes;
        EXPECT_EQ(GrainOnFlat(bytes, mid, 1.0, 0, 0, 0), 0.0);
    }
}

TEST_F(FilmGrainTest, GrainFadesOutTowardsBlackAndWhite) {
    struct Case {
        int bytes, value;
        double factor;  // of the grain at mid grey
    } cases[] = {
        {2, 0, 0.0},        {2, 65535, 0.0},           {2, 1024, 1024 / 4095.0}, {2, 65535 - 2048, 2048 / 4095.0},
        {2, 4095, 1.0},     {2, 20000, 1.0},           {1, 0, 0.0},              {1, 255, 0.0},
        {1, 5, 5 / 15.0},   {1, 250, 5 / 15.0},        {1, 15, 1.0},
    };
    // A light grain, so that it is not clipped at the ends as well.
    const double mid16 = GrainOnFlat(2, 32768, 1.0, 10, 0, 0), mid8 = GrainOnFlat(1, 128, 1.0, 10, 0, 0);
    for (const Case& c : cases) {
        const double grain = GrainOnFlat(c.bytes, c.value, 1.0, 10, 0, 0);
        EXPECT_NEAR(grain, c.factor * (c.bytes == 2 ? mid16 : mid8), 0.02 * (c.bytes == 2 ? mid16 : mid8) + 0.5)
            << c.bytes << " " << c.value;
    }
}

TEST_F(FilmGrainTest, StrongGrainNearBlackKeepsItsSign) {
    // Products of 16-bit values with large amounts pass 32 bits: the grain must
    // still push each pixel the way the weak grain does, and stay in range.
    CImageDataInfo in, weak, strong;
    Flat(in, 200, 150, 2, 3000);
    weak.Create(200, 150, 3, 2);
    strong.Create(200, 150, 3, 2);
    ASSERT_TRUE(ApplyFilmGrain(weak, in, 200, 150, 0, 0, 0, 0, 1.0, 10, 0, 0, nullptr));
    ASSERT_TRUE(ApplyFilmGrain(strong, in, 200, 150, 0, 0, 0, 0, 1.0, 5000, 0, 0, nullptr));
    int darker = 0, lighter = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const int w = Sample(weak, x, y, 0) - 3000, s = Sample(strong, x, y, 0);
            if (w < 0) {
                ASSERT_LT(s, 3000) << x << "," << y;
            } else if (w > 0) {
                ASSERT_GT(s, 3000) << x << "," << y;
            }
            darker += s == 0;
            lighter += s > 3000;
        }
    EXPECT_GT(darker, 1000);
    EXPECT_GT(lighter, 1000);
}

TEST_F(FilmGrainTest, GrainStaysVisibleAtSmallRenderScales) {
    // The whole image is 4000 pixels wide at full size; its preview at `scale` is
    // 4000 x scale wide. The grain of the preview shrinks with the texture but
    // does not vanish, and the smallest scales still render.
    const double full_deviation = GrainOnFlat(2, 32768, 1.0, 50, 25, 50);
    for (double scale : {0.5, 0.25, 0.1}) {
        const int W = int(4000 * scale), H = int(3000 * scale);
        CImageDataInfo in, out;
        Flat(in, W, H, 2, 32768);
        out.Create(W, H, 3, 2);
        ASSERT_TRUE(ApplyFilmGrain(out, in, W, H, 0, 0, 0, 0, scale, 50, 25, 50, nullptr));
        const double deviation = GrainDeviation(out, in);
        EXPECT_GT(deviation, 0.15 * full_deviation) << scale;
        EXPECT_GT(deviation / 65535, 0.01) << scale;  // more than 1 % of full scale
    }
    for (double scale : {0.01, 0.002, 1e-6}) {
        CImageDataInfo in, out;
        Flat(in, 40, 30, 2, 32768);
        out.Create(40, 30, 3, 2);
        EXPECT_TRUE(ApplyFilmGrain(out, in, 40, 30, 0, 0, 0, 0, scale, 50, 25, 50, nullptr)) << scale;
    }
    // More tiles than the orientation table holds: the table repeats.
    CImageDataInfo in, out;
    Flat(in, 60, 8, 2, 32768);
    out.Create(60, 8, 3, 2);
    EXPECT_TRUE(ApplyFilmGrain(out, in, 2000000, 8, 1999900, 0, 0, 0, 0.002, 50, 0, 50, nullptr));
}

TEST_F(FilmGrainTest, RoughnessPicksTheTextures) {
    const DataTables& tables = *GetDataTables();
    struct Case {
        int roughness;
        int slot;
    } cases[] = {{0, DATA_SLOT_GRAIN_A_16}, {100, DATA_SLOT_GRAIN_B_16}};
    for (const Case& c : cases) {
        auto texture = std::make_unique<GRAIN_TEXTURE>();
        // 1000 pixels wide at full size: a border h of 2, the 508 x 508 block at (2, 2).
        ASSERT_TRUE(BuildGrainTexture16(1000, 800, 3, 4, 1.0, 50, 0, c.roughness, *texture));
        ASSERT_EQ(texture->texture.width, 508);
        EXPECT_EQ(texture->overlap, (508 + 25) / 50);
        EXPECT_EQ(texture->origin_x, 3);
        const uint16_t* table = tables.Get<uint16_t>(c.slot);
        for (int y = 0; y < 508; y += 37)
            for (int x = 0; x < 508; x += 41)
                ASSERT_EQ(Sample(texture->texture, x, y, 0), table[size_t(y + 2) * 512 + x + 2]);
        const uint16_t* orientation = tables.Get<uint16_t>(DATA_SLOT_GRAIN_ORIENTATION_16);
        EXPECT_EQ(texture->orientation[7][200], orientation[200 * 512 + 7] & 3);
    }
    // Half way: the rounded mean of the two.
    auto half = std::make_unique<GRAIN_TEXTURE>();
    ASSERT_TRUE(BuildGrainTexture8(1000, 800, 0, 0, 1.0, 50, 0, 50, *half));
    const uint8_t* a = tables.Get<uint8_t>(DATA_SLOT_GRAIN_A_8);
    const uint8_t* b = tables.Get<uint8_t>(DATA_SLOT_GRAIN_B_8);
    EXPECT_EQ(Sample(half->texture, 10, 20, 0), (a[22 * 512 + 12] * 50 + 50 * b[22 * 512 + 12] + 50) / 100);
    // A small scale shrinks the texture to a multiple of 4, never below 4.
    ASSERT_TRUE(BuildGrainTexture16(1000, 800, 0, 0, 0.1, 50, 0, 0, *half));
    EXPECT_EQ(half->texture.width, 48);  // g = 10: 492 x 0.1 = 49.2 -> 49 -> 48
    ASSERT_TRUE(BuildGrainTexture16(1000, 800, 0, 0, 0.001, 50, 0, 0, *half));
    EXPECT_EQ(half->texture.width, 4);
}

TEST_F(FilmGrainTest, PicturesAtEveryScale) {
    for (double scale : {1.0, 0.5, 0.25}) {
        const int W = int(600 * scale), H = int(400 * scale);
        CImageDataInfo scene, out;
        MakeScene(scene, W, H, 2);
        out.Create(W, H, 3, 2);
        ASSERT_TRUE(ApplyFilmGrain(out, scene, W, H, 0, 0, 0, 0, scale, 40, 25, 50, nullptr));
        developtest::Snapshot("grain_scene_" + std::to_string(int(scale * 100)), out, scale < 1 ? 2 : 1);
    }
}

TEST_F(FilmGrainTest, ImagesThatDoNotFitAreRefused) {
    CImageDataInfo in16, in8, out16, out4, fl, empty;
    Flat(in16, 20, 10, 2, 100);
    Flat(in8, 20, 10, 1, 100);
    out16.Create(20, 10, 3, 2);
    out4.Create(20, 10, 4, 2);
    fl.Create(20, 10, 3, 4);
    EXPECT_FALSE(ApplyFilmGrain(out16, in8, 20, 10, 0, 0, 0, 0, 1.0, 50, 0, 0, nullptr));
    EXPECT_FALSE(ApplyFilmGrain(out4, in16, 20, 10, 0, 0, 0, 0, 1.0, 50, 0, 0, nullptr));
    EXPECT_FALSE(ApplyFilmGrain(fl, fl, 20, 10, 0, 0, 0, 0, 1.0, 50, 0, 0, nullptr));
    EXPECT_FALSE(ApplyFilmGrain(empty, in16, 20, 10, 0, 0, 0, 0, 1.0, 50, 0, 0, nullptr));
    EXPECT_FALSE(ApplyFilmGrain(out16, in16, 20, 10, 0, 0, 0, 0, 0.0, 50, 0, 0, nullptr));
    EXPECT_FALSE(ApplyFilmGrain(out16, in16, 20, 10, 0, 0, 0, 0, std::nan(""), 50, 0, 0, nullptr));
    DeleteDataTables();
    EXPECT_FALSE(ApplyFilmGrain(out16, in16, 20, 10, 0, 0, 0, 0, 1.0, 50, 0, 0, nullptr));
    CreateDataTables();
}

}  // namespace
