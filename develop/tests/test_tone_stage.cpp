// Multi-scale luminance and the tone stage rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "develop/develop_normalize.h"
#include "develop/luminance_stage.h"
#include "develop/raw_tone_data.h"
#include "develop/tests/develop_test_env.h"
#include "develop/tone_pixel.h"
#include "develop/tone_stage.h"
#include "imageprocess/blur.h"
#include "imageprocess/data_tables.h"

namespace {

using namespace ImageProcess;
using develop_test::Pixel16;
using develop_test::Pixel8;

// A grey picture: a dark left half and a bright right half, with a fine
// texture in the bright half.
void FillStep(CImageDataInfo& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int v = x < image.width / 2 ? 3000 : 30000 + ((x + y) % 4) * 2000;
            for (int c = 0; c < image.channels; ++c) Pixel16(image, x, y)[c] = uint16_t(v);
        }
}

std::vector<int> g_progress;
void RecordProgress(int done, int total) {
    g_progress.push_back(done);
    EXPECT_EQ(total, 11);
}

TEST(MultiScaleLuminance, FlatAndSteppedPictures) {
    CImageDataInfo flat(40, 30, 3, 2, IMAGE_STORAGE_BUFFER), lum;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) Pixel16(flat, x, y)[c] = 20000;
    g_progress.clear();
    ASSERT_TRUE(ComputeMultiScaleLuminance(lum, flat, nullptr, RecordProgress));
    EXPECT_EQ(g_progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(lum.channels, 4);
    const uint16_t encoded = GetDataTables()->Get<uint16_t>(DATA_SLOT_LUMINANCE_ENCODE)[20000];
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint16_t* p = Pixel16(lum, x, y);
            ASSERT_EQ(p[LUM_PIXEL], encoded);
            ASSERT_NEAR(p[LUM_BASE], encoded, 1);
            ASSERT_NEAR(int16_t(p[LUM_COARSE]), 0, 1);
            ASSERT_NEAR(int16_t(p[LUM_FINE]), 0, 1);
        }

    CImageDataInfo step(200, 120, 3, 2, IMAGE_STORAGE_BUFFER);
    FillStep(step);
    ASSERT_TRUE(ComputeMultiScaleLuminance(lum, step, nullptr, nullptr));
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 200; x += 3) {
            const uint16_t* p = Pixel16(lum, x, y);
            // The bands add up to the pixel: base + coarse + fine = pixel.
            const int sum = p[LUM_BASE] + int16_t(p[LUM_COARSE]) + int16_t(p[LUM_FINE]);
            ASSERT_NEAR(sum, p[LUM_PIXEL], 2) << x << " " << y;
        }
    // The base keeps the edge: three pixels from it, it stays on its own side's
    // level far closer than the widest blur would.
    const uint16_t* dark = Pixel16(lum, 96, 60);
    const uint16_t* bright = Pixel16(lum, 104, 60);
    EXPECT_LT(dark[LUM_BASE], dark[LUM_PIXEL] + 2500);
    EXPECT_GT(bright[LUM_BASE] + 2500, bright[LUM_PIXEL]);
    // The fine texture of the bright half sits in the detail bands, not the base.
    int base_spread = 0, pixel_spread = 0;
    for (int x = 150; x < 154; ++x) {
        base_spread =
            std::max(base_spread, std::abs(Pixel16(lum, x, 60)[LUM_BASE] - Pixel16(lum, 150, 60)[LUM_BASE]));
        pixel_spread = std::max(pixel_spread,
                                std::abs(Pixel16(lum, x, 60)[LUM_PIXEL] - Pixel16(lum, 150, 60)[LUM_PIXEL]));
    }
    EXPECT_LT(base_spread * 4, pixel_spread);
}

TEST(MultiScaleLuminance, RectangleOfTheSourceAndSmallSources) {
    EXPECT_DOUBLE_EQ(LuminanceRadius(10, 10), 2.0);
    EXPECT_DOUBLE_EQ(LuminanceRadius(3, 500), 1.0);
    CImageDataInfo small(10, 10, 4, 2, IMAGE_STORAGE_BUFFER), lum;
    FillStep(small);
    ASSERT_TRUE(ComputeMultiScaleLuminance(lum, small, nullptr, nullptr));
    EXPECT_EQ(lum.width, 10);

    // A rectangle with its full margin inside the source gives the whole
    // picture's values there.
    CImageDataInfo step(300, 200, 3, 2, IMAGE_STORAGE_BUFFER), whole, part;
    FillStep(step);
    ASSERT_TRUE(ComputeMultiScaleLuminance(whole, step, nullptr, nullptr));
    const IntRect rect{120, 60, 200, 140};
    ASSERT_TRUE(ComputeMultiScaleLuminance(part, step, &rect, nullptr));
    ASSERT_EQ(part.width, 80);
    ASSERT_EQ(part.height, 80);
    int worst = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int16_t(Pixel16(part, x, y)[c]) -
                                                 int16_t(Pixel16(whole, x + 120, y + 60)[c])));
    EXPECT_LE(worst, 2);

    const IntRect outside{400, 0, 500, 10};
    EXPECT_FALSE(ComputeMultiScaleLuminance(part, step, &outside, nullptr));
    CImageDataInfo grey(10, 10, 1, 2, IMAGE_STORAGE_BUFFER);
    EXPECT_FALSE(ComputeMultiScaleLuminance(part, grey, nullptr, nullptr));
}

// A large photo's blurs come from a reduced copy, for a tile of it (a 1:1 view) as for
// the whole photo (a save): the factor chosen, and the look within the stated tolerance
// of the full-size blurs, at the coarsest reduction the choice makes (finest blur 4
// pixels wide there): the pixel's own luminance exact, the local base and the detail
// bands within 1 % of the range; the tone stage's output with shadows, highlights,
// clarity and texture at their extremes within 1 % of the range (2.5 levels of 8 bits)
// for all but 0.5 % of the samples, within 6.5 % at worst (beside the hard edge of a
// bright sky and dark hills) and 0.2 % (half a level of 8 bits) on average.
TEST(MultiScaleLuminance, ALargePhotoFromAReducedCopy) {
    const IntRect view{5000, 3500, 6000, 4300};
    EXPECT_EQ(LuminanceReduction(12288, 8192, &view), 4) << "1:1 of 100 MP";
    EXPECT_EQ(LuminanceReduction(12288, 8192, nullptr), 4) << "the whole photo";
    EXPECT_EQ(LuminanceReduction(6000, 4000, &view), 2);
    EXPECT_EQ(LuminanceReduction(6000, 4000, nullptr), 2);
    EXPECT_EQ(LuminanceReduction(3000, 2000, &view), 1) << "finest blur too narrow to reduce";
    EXPECT_EQ(LuminanceReduction(3000, 2000, nullptr), 1);

    // Sky, a horizon, dark hills with texture and a bright building with sharp edges.
    const int w = 4000, h = 4000;
    CImageDataInfo source(w, h, 3, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int horizon = 1700 + int(300 * std::sin(x / 400.0));
            int v[3];
            if (y < horizon) {
                v[0] = 30000 + y * 20, v[1] = 36000 + y * 15, v[2] = 52000 - y * 5;
            } else {
                const int t = ((x * 7 + y * 13) % 23) * 300 + ((x / 5 + y / 3) % 2) * 2500;
                v[0] = 3000 + t, v[1] = 5000 + t, v[2] = 2500 + t / 2;
            }
            if (x > 1900 && x < 2500 && y > 1400 && y < 2600) v[0] = v[1] = v[2] = 60000 - ((x / 40 + y / 40) % 2) * 25000;
            for (int c = 0; c < 3; ++c) Pixel16(source, x, y)[2 - c] = uint16_t(v[c]);
        }
    REGION_PARAMS record;
    record.invert = 1;
    record.shadows = 1.0f, record.highlights = -1.0f, record.clarity = 1.0f, record.texture = 1.0f;
    const IntRect tile{1500, 1600, 2500, 2400}, whole{0, 0, w, h};
    const struct {
        const char* name;
        const IntRect* rect;
        IntRect area;
    } cases[] = {{"a tile", &tile, tile}, {"the whole photo", nullptr, whole}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const IntRect& area = row.area;
        const auto tone = [&](const CImageDataInfo& lum, CImageDataInfo& out) {
            DEVELOP_PARAMS params;
            NormalizeDevelopParams16(&params);
            TONE_STAGE_CONTEXT context{&params, &record, 1, &lum};
            return out.Create(area.right - area.left, area.bottom - area.top, 3, 2) &&
                   ParallelRowsPair(ToneRows16, true, out, source, area.left, area.top, &context, nullptr, 0, 0,
                                    nullptr);
        };
        CImageDataInfo full, toned_full;
        ASSERT_TRUE(ComputeMultiScaleLuminance(full, source, row.rect, nullptr, 1));
        ASSERT_TRUE(tone(full, toned_full));
        const int factor = LuminanceReduction(w, h, row.rect);
        ASSERT_EQ(factor, 2) << "the finest blur 8 pixels wide: halved";
        CImageDataInfo reduced, toned;
        ASSERT_TRUE(ComputeMultiScaleLuminance(reduced, source, row.rect, nullptr));
        ASSERT_EQ(reduced.width, full.width);
        ASSERT_EQ(reduced.height, full.height);
        int worst[4] = {};
        for (int y = 0; y < full.height; ++y)
            for (int x = 0; x < full.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int a = Pixel16(full, x, y)[c], b = Pixel16(reduced, x, y)[c];
                    const int d = c < LUM_COARSE ? std::abs(a - b) : std::abs(int16_t(a) - int16_t(b));
                    worst[c] = std::max(worst[c], d);
                }
        EXPECT_EQ(worst[LUM_PIXEL], 0);
        for (int c : {LUM_BASE, LUM_COARSE, LUM_FINE}) EXPECT_LE(worst[c], 655) << c;
        ASSERT_TRUE(tone(reduced, toned));
        int most = 0;
        int64_t beyond = 0;
        double sum = 0;
        for (int y = 0; y < toned.height; ++y)
            for (int x = 0; x < toned.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(Pixel16(toned, x, y)[c] - Pixel16(toned_full, x, y)[c]);
                    most = std::max(most, d);
                    beyond += d > 655;
                    sum += d;
                }
        const double samples = 3.0 * toned.width * toned.height;
        EXPECT_LE(beyond, samples * 0.005) << "samples more than 1 % apart";
        EXPECT_LE(most, 4260) << "worst sample";
        EXPECT_LE(sum / samples, 131.0) << "mean";
        std::printf("%s reduced by %d: base %d coarse %d fine %d; toned: worst %d, %.3f %% beyond 1 %%, mean %.1f "
                    "(of 65535)\n",
                    row.name, factor, worst[LUM_BASE], worst[LUM_COARSE], worst[LUM_FINE], most,
                    100.0 * beyond / samples, sum / samples);
    }

    // A tile's reduced copy takes the whole photo's boxes wherever the tile starts, so the
    // 1:1 view shows what a save writes, within a few levels (the blurs' edges differ).
    CImageDataInfo whole_photo;
    ASSERT_TRUE(ComputeMultiScaleLuminance(whole_photo, source, nullptr, nullptr));
    for (const IntRect& at : {IntRect{1500, 1600, 2500, 2400}, IntRect{1501, 1601, 2501, 2401}}) {
        CImageDataInfo part;
        ASSERT_TRUE(ComputeMultiScaleLuminance(part, source, &at, nullptr));
        int worst[4] = {};
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int a = Pixel16(part, x, y)[c], b = Pixel16(whole_photo, x + at.left, y + at.top)[c];
                    worst[c] = std::max(worst[c], c < LUM_COARSE ? std::abs(a - b) : std::abs(int16_t(a) - int16_t(b)));
                }
        EXPECT_EQ(worst[LUM_PIXEL], 0);
        for (int c : {LUM_BASE, LUM_COARSE, LUM_FINE}) EXPECT_LE(worst[c], 8) << "tile at " << at.left << ", " << c;
    }
}

// The stage worked out the plain way: the encoded luminance plane, its four
// blurs, the edge planes blurred at their scales, and the mix of every pixel.
void ReferenceLuminance(const CImageDataInfo& source, CImageDataInfo& out) {
    const int w = source.width, h = source.height;
    const bool eight = source.bytes_per_channel == 1;
    const uint16_t* encode = GetDataTables()->Get<uint16_t>(DATA_SLOT_LUMINANCE_ENCODE);
    CImageDataInfo plane(w, h, 1, 2, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *Pixel16(plane, x, y) =
                EncodedLuminance(source.GetPixels() + int64_t(y) * source.stride, x, source.channels, eight, encode);
    const double radius = LuminanceRadius(w, h);
    const double radii[4] = {radius, radius / std::cbrt(100.0), radius / std::cbrt(10000.0), radius / 100.0};
    CImageDataInfo blurs[4], edges[3];
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(blurs[k].Create(w, h, 1, 2));
        EXPECT_TRUE(GaussianBlur(plane, blurs[k], 0, 0, radii[k], nullptr));
    }
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(edges[k].Create(w, h, 1, 2));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *Pixel16(edges[k], x, y) = uint16_t(
                    std::min(65535, 24 * std::abs(int(*Pixel16(blurs[k], x, y)) - int(*Pixel16(blurs[k + 1], x, y)))));
        EXPECT_TRUE(GaussianBlur(edges[k], edges[k], 0, 0, radii[k], nullptr));
    }
    ASSERT_TRUE(out.Create(w, h, 4, 2));
    auto signed_sample = [](float v) { return uint16_t(int16_t(std::lrint(std::clamp(v, -32768.0f, 32767.0f)))); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float w0 = *Pixel16(edges[0], x, y) / 65535.0f, w1 = *Pixel16(edges[1], x, y) / 65535.0f,
                        w2 = *Pixel16(edges[2], x, y) / 65535.0f;
            const float b0 = *Pixel16(blurs[0], x, y), b1 = *Pixel16(blurs[1], x, y), b2 = *Pixel16(blurs[2], x, y),
                        b3 = *Pixel16(blurs[3], x, y);
            const float base = (((1 - w0) * b0 + w0 * b1) * (1 - w1) + w1 * b2) * (1 - w2) + w2 * b3;
            const float m = ((1 - w1) * b1 + w1 * b2) * (1 - w2) + w2 * b3;
            const float r = (1 - w2) * b2 + w2 * b3;
            const uint16_t l = *Pixel16(plane, x, y);
            const float d1 = m - base, d2 = r - m, d3 = b3 - r, d4 = float(l) - b3;
            uint16_t* q = Pixel16(out, x, y);
            q[LUM_PIXEL] = l;
            q[LUM_BASE] = uint16_t(std::clamp<long>(std::lrint(base), 0, 65535));
            q[LUM_COARSE] = signed_sample(d1 + 0.75f * d2 + 0.5f * d3 + 0.25f * d4);
            q[LUM_FINE] = signed_sample(0.25f * d2 + 0.5f * d3 + 0.75f * d4);
        }
}

// Hard edges (the edge weights reach their limit), fine texture and a width
// that leaves a remainder after whole groups of pixels; 8 and 16 bits.
TEST(MultiScaleLuminance, EveryPixelFollowsTheFormula) {
    for (int bytes : {2, 1}) {
        SCOPED_TRACE(bytes);
        CImageDataInfo source(203, 77, 3, bytes, IMAGE_STORAGE_BUFFER);
        uint32_t seed = 7;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    const int level = ((x / 23 + y / 19) % 3) * 30000 + int(seed >> 21) + c * 300;
                    if (bytes == 2)
                        Pixel16(source, x, y)[c] = uint16_t(std::min(level, 65535));
                    else
                        Pixel8(source, x, y)[c] = uint8_t(std::min(level, 65535) >> 8);
                }
        CImageDataInfo lum;
        ASSERT_TRUE(ComputeMultiScaleLuminance(lum, source, nullptr, nullptr));
        CImageDataInfo expected;
        ReferenceLuminance(source, expected);
        int differing = 0;
        for (int y = 0; y < source.height; ++y)
            differing += std::memcmp(Pixel16(lum, 0, y), Pixel16(expected, 0, y), size_t(source.width) * 8) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ";
    }
}

TEST(ToneStage, WhiteBalancePreparation) {
    REGION_PARAMS r;
    r.exposure = 1.0f;
    r.highlights = 0.3f;
    PrepareWhiteBalance(r);
    EXPECT_EQ(r.wb_on, 0) << "temperature and tint zero: no white balance";
    EXPECT_EQ(r.wb_gain[0], 0.0f);
    EXPECT_EQ(r.tone_on, 1);
    r = REGION_PARAMS();
    r.temperature = 0.5f;
    PrepareWhiteBalance(r);
    EXPECT_EQ(r.wb_on, 1);
    EXPECT_EQ(r.tone_on, 0);
    EXPECT_GT(r.wb_gain[0], r.wb_gain[2]) << "warmer: red gains over blue";
}

// Runs the tone rows over a whole source with the given records.
bool RunTone(const CImageDataInfo& source, CImageDataInfo& target, DEVELOP_PARAMS& params,
             const REGION_PARAMS* records, int count) {
    CImageDataInfo lum;
    if (!ComputeMultiScaleLuminance(lum, source, nullptr, nullptr)) return false;
    NormalizeDevelopParams16(&params);
    TONE_STAGE_CONTEXT context{&params, records, count, &lum};
    target.Create(source.width, source.height, source.channels, source.bytes_per_channel);
    return ParallelRowsPair(source.bytes_per_channel == 2 ? ToneRows16 : ToneRows8, true, target, source, 0,
                            0, &context, nullptr, 0, 0, nullptr);
}

// The expected developed value of one pixel with a given blended record.
void ExpectedPixel(const CImageDataInfo& source, int x, int y, REGION_PARAMS blended,
                   const DEVELOP_PARAMS& params, float full, float out[3]) {
    float pixel[4];
    for (int c = 0; c < 3; ++c)
        pixel[2 - c] =
            (source.bytes_per_channel == 2 ? Pixel16(source, x, y)[c] : Pixel8(source, x, y)[c]) / full;
    const uint16_t lum[4] = {};
    PrepareWhiteBalance(blended);
    ApplyToneToPixel(pixel, lum, blended, params, params.raw_tone);
    for (int c = 0; c < 3; ++c) out[c] = pixel[c];
}

TEST(ToneStage, RecordsBlendByMaskWeights) {
    CImageDataInfo source(64, 8, 3, 2, IMAGE_STORAGE_BUFFER), target;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            uint16_t* p = Pixel16(source, x, y);
            p[0] = uint16_t(500 * x), p[1] = uint16_t(800 * x + 100), p[2] = uint16_t(1000 * x + 50);
        }
    // Mask: weight 0 on the left quarter, half in the middle, full on the right.
    CSelectedRegion region;
    ASSERT_TRUE(region.Create(16, 0, 48, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 48; ++x) Pixel16(region.mask, x, y)[0] = x < 16 ? 32768 : 65535;
    REGION_PARAMS records[4];
    records[0].invert = 1;  // global, full weight everywhere
    records[0].exposure = 0.25f;
    records[1].mask = &region;
    records[1].exposure = 1.0f;
    records[1].temperature = 0.4f;
    records[2].mask = &region;
    records[2].invert = 1;
    records[2].contrast = 0.5f;
    records[3].mask = &region;
    records[3].overlay = 1;  // shown, not applied
    records[3].exposure = -5.0f;
    DEVELOP_PARAMS params;
    ASSERT_TRUE(RunTone(source, target, params, records, 4));
    for (int x : {3, 20, 40}) {
        const float w = x < 16 ? 0.0f : x < 32 ? 32768 / 65535.0f : 1.0f;
        REGION_PARAMS blended;
        blended.exposure = 0.25f + w * 1.0f;
        blended.temperature = w * 0.4f;
        blended.contrast = (1.0f - w) * 0.5f;
        float expected[3];
        ExpectedPixel(source, x, 2, blended, params, 65535.0f, expected);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Pixel16(target, x, 2)[2 - c], expected[c] * 65535.0f, 1.0) << x << " " << c;
    }
}

TEST(ToneStage, EightBitSourcesAndNoRecords) {
    CImageDataInfo source(32, 4, 4, 1, IMAGE_STORAGE_BUFFER), target;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = Pixel8(source, x, y);
            p[0] = uint8_t(x * 8), p[1] = uint8_t(x * 5), p[2] = uint8_t(255 - x * 3), p[3] = uint8_t(x + y);
        }
    DEVELOP_PARAMS params;
    ASSERT_TRUE(RunTone(source, target, params, nullptr, 0));
    for (int x = 0; x < 32; ++x) {
        float expected[3];
        ExpectedPixel(source, x, 1, REGION_PARAMS(), params, 255.0f, expected);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Pixel8(target, x, 1)[2 - c], std::lrint(expected[c] * 255.0f)) << x;
        EXPECT_EQ(Pixel8(target, x, 1)[3], x + 1) << "the fourth channel is copied";
    }
}

TEST(ToneStage, ExposureVignettingDarkensTheEdges) {
    CImageDataInfo source(101, 61, 3, 2, IMAGE_STORAGE_BUFFER), target;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 101; ++x)
            for (int c = 0; c < 3; ++c) Pixel16(source, x, y)[c] = 12000;
    for (int mode : {0, 1}) {
        DEVELOP_PARAMS params;
        params.full_width = 101;
        params.full_height = 61;
        params.vignette_mode = mode;
        params.vignette_amount = -0.6f;
        ASSERT_TRUE(RunTone(source, target, params, nullptr, 0));
        const int centre = Pixel16(target, 50, 30)[1], corner = Pixel16(target, 0, 0)[1];
        if (mode == 0) {
            EXPECT_LT(corner, centre * 0.6) << "the corner loses stops";
        } else {
            EXPECT_EQ(corner, centre) << "paint vignetting is left to the composite stage";
        }
    }
}

// Every pixel of the exposure vignetting has the bits of its formula (the shape
// from the position, the highlight protection from the pixel's own luminance),
// whatever the stage shares between columns and luminance values: both shapes,
// with and without protection, on a textured picture whose luminance varies.
TEST(ToneStage, ExposureVignettingFollowsItsFormulaInEveryPixel) {
    struct Case {
        const char* name;
        int roundness, highlight;
    } cases[] = {{"ellipse", 0, 0},
                 {"ellipse, protected highlights", 20, 70},
                 {"rounded rectangle, protected", -60, 40}};
    const int width = 121, height = 70;
    CImageDataInfo source(width, height, 3, 2, IMAGE_STORAGE_BUFFER), target, lum;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                Pixel16(source, x, y)[c] = uint16_t(2000 + 500 * x + 97 * ((x * 13 + y * 7 + c * 5) % 40));
    ASSERT_TRUE(ComputeMultiScaleLuminance(lum, source, nullptr, nullptr));
    const float* domain = GetDataTables()->Get<float>(DATA_SLOT_TONE_DOMAIN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEVELOP_PARAMS params;
        params.full_width = width;
        params.full_height = height;
        params.vignette_amount = -0.8f;
        params.vignette_roundness = c.roundness;
        params.vignette_highlight = c.highlight;
        params.vignette_radius = 20;
        // Highlight and shadow levels inside the picture's range, so that the
        // protection varies from pixel to pixel.
        params.raw_tone.log_levels[2] = -0.2f;
        params.raw_tone.log_anchors[0] = -2.0f;
        ASSERT_TRUE(RunTone(source, target, params, nullptr, 0));
        const double a = params.raw_tone.log_levels[2], b = params.raw_tone.log_anchors[0];
        int differ = 0, protected_pixels = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                REGION_PARAMS blended;
                const double w = VignetteWeight(x, y, params);
                if (w != 0.0) {
                    double n = std::exp(-(3.0 * (w - 1.0)) * (3.0 * (w - 1.0)));
                    if (params.vig_protect != 0.0f) {
                        const double t = 3.0 * (domain[Pixel16(lum, x, y)[LUM_PIXEL]] - a) / (a - b);
                        n *= 1.0 - params.vig_protect * std::exp(-t * t);
                        protected_pixels += t * t < 4.0;
                    }
                    blended.exposure = static_cast<float>(params.vignette_amount * 5.0 * n);
                }
                float expected[3];
                ExpectedPixel(source, x, y, blended, params, 65535.0f, expected);
                for (int ch = 0; ch < 3; ++ch)
                    differ += Pixel16(target, x, y)[2 - ch] !=
                              std::clamp(std::lrint(expected[ch] * 65535.0f), 0L, 65535L);
            }
        EXPECT_EQ(differ, 0);
        if (c.highlight) {
            EXPECT_GT(protected_pixels, 100) << "the protection acts on part of the picture";
        }
    }
}

// A row that holds both columns of a pair mirrored about the centre gives the
// second the first's vignetting; every pixel must still have the bits of its own
// computation, here the tone stage run one column at a time. Odd and even widths
// (a centre on a column or between two), a tile off the image's origin, both
// shapes, and the highlight protection (which reads each pixel).
TEST(ToneStage, ExposureVignettingOfMirroredColumnsKeepsItsBits) {
    struct Case {
        const char* name;
        int width, roundness, highlight, origin_x;
    } cases[] = {{"odd width, ellipse", 101, 0, 0, 0},        {"even width, ellipse", 100, 30, 0, 0},
                 {"rounded rectangle", 101, -60, 0, 0},       {"highlight protection", 101, 0, 70, 0},
                 {"tile off the origin", 64, 0, 0, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 9;
        CImageDataInfo source(c.width, height, 3, 2, IMAGE_STORAGE_BUFFER);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    Pixel16(source, x, y)[ch] = uint16_t(9000 + 300 * ((x * 7 + y * 3 + ch) % 50));
        CImageDataInfo lum;
        ASSERT_TRUE(ComputeMultiScaleLuminance(lum, source, nullptr, nullptr));
        DEVELOP_PARAMS params;
        params.full_width = c.width + 2 * c.origin_x;
        params.full_height = height + 40;
        params.vignette_amount = -0.7f;
        params.vignette_roundness = c.roundness;
        params.vignette_highlight = c.highlight;
        params.vignette_radius = 10;
        NormalizeDevelopParams16(&params);
        params.origin_x = c.origin_x;
        params.origin_y = 20;
        TONE_STAGE_CONTEXT context{&params, nullptr, 0, &lum};
        CImageDataInfo whole(c.width, height, 3, 2, IMAGE_STORAGE_BUFFER);
        CImageDataInfo columns(c.width, height, 3, 2, IMAGE_STORAGE_BUFFER);
        const IntRect all{0, 0, c.width, height};
        ASSERT_TRUE(ToneRows16(1, &all, c.width, height, 3, 6, whole.stride, whole.GetPixels(), c.width, height, 3, 6,
                               source.stride, source.GetPixels(), 0, 0, &context, nullptr, 0, 0, nullptr));
        for (int x = 0; x < c.width; ++x) {
            const IntRect column{x, 0, x + 1, height};
            ASSERT_TRUE(ToneRows16(1, &column, c.width, height, 3, 6, columns.stride, columns.GetPixels(), c.width,
                                   height, 3, 6, source.stride, source.GetPixels(), 0, 0, &context, nullptr, 0, 0,
                                   nullptr));
        }
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(whole.GetPixelPtr(0, y), columns.GetPixelPtr(0, y), size_t(c.width) * 6), 0)
                << "row " << y;
        EXPECT_LT(Pixel16(whole, 0, 0)[1], Pixel16(whole, c.width / 2, height / 2)[1]) << "the edge darkens";
    }
}

}  // namespace
