// The composite colour pipeline and the composite stage rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "develop/composite_pixel.h"
#include "develop/composite_stage.h"
#include "develop/develop_normalize.h"
#include "develop/hsv16.h"
#include "develop/tests/develop_test_env.h"
#include "develop/vibrance_grids.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/startup.h"

namespace {

using namespace ImageProcess;
using develop_test::Pixel16;
using develop_test::Pixel8;

DEVELOP_PARAMS Normalized(DEVELOP_PARAMS p, bool eight = false) {
    eight ? NormalizeDevelopParams8(&p) : NormalizeDevelopParams16(&p);
    return p;
}

int Hue(const int c[3]) {
    const int max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
    return RgbToHue16(c[0], c[1], c[2], max, max - min);
}

TEST(HslRanges, ValuesAndShifts) {
    const int values[8] = {1000, -400, 0, 0, 0, 0, 0, 600};
    // On a centre a range takes its own value alone.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(HslRangeValue(kHslRangeCentres[k], 65535, values), values[k]) << k;
    // Between two ranges of opposite sign the value passes through 0 smoothly;
    // the ranges wrap from purple (58254) to red.
    int previous = HslRangeValue(0, 65535, values);
    for (int hue = 0; hue <= 6372; hue += 91) {
        const int v = HslRangeValue(hue, 65535, values);
        ASSERT_LE(v, previous) << hue;
        previous = v;
    }
    const int wrap = HslRangeValue(62000, 65535, values);
    EXPECT_GT(wrap, 600);
    EXPECT_LT(wrap, 1000);
    EXPECT_EQ(HslRangeValue(20000, 0, values), 0) << "no weight";
    EXPECT_EQ(HslRangeValue(100, 32768, values), HslRangeValue(100, 65535, values) * 32768 / 65535);
    // Hue shifts reach the neighbouring centre at +-1000.
    int shifts[8] = {};
    shifts[3] = 1000;
    EXPECT_EQ(HslHueShift(16384, shifts), 13653);
    shifts[3] = -1000;
    EXPECT_EQ(HslHueShift(16384, shifts), -6372);
    shifts[3] = -500;
    EXPECT_EQ(HslHueShift(16384, shifts), -3186);
    EXPECT_EQ(HslHueShift(30037, shifts), 0);
}

TEST(CompositePixel, StepsOnTheirOwn) {
    // Black and white with no mix: the BT.601 luminance everywhere.
    DEVELOP_PARAMS bw;
    bw.bw_enabled = 1;
    bw = Normalized(bw);
    int c[3] = {50000, 20000, 1000};
    const int luma = (9798 * 50000 + 19235 * 20000 + 3735 * 1000 + 16384) >> 15;
    CompositePixel16(c, 0, 0, bw, REGION_PARAMS());
    EXPECT_EQ(c[0], luma);
    EXPECT_EQ(c[2], luma);

    // Identity curves leave channels alone; a darkening RGB curve darkens.
    DEVELOP_PARAMS curves;
    for (int t = 0; t < 4; ++t) {
        curves.curve_enabled[t] = 1;
        for (int i = 0; i <= 256; ++i) curves.curve_lut[t][i] = i * 256;
    }
    curves = Normalized(curves);
    for (int v : {0, 1, 255, 256, 30000, 65534, 65535}) {
        int p[3] = {v, v, v};
        CompositePixel16(p, 0, 0, curves, REGION_PARAMS());
        EXPECT_EQ(p[0], v);
    }
    for (int i = 0; i <= 256; ++i) curves.curve_lut[0][i] = i * i;
    int p[3] = {32768, 32768, 32768};
    CompositePixel16(p, 0, 0, curves, REGION_PARAMS());
    EXPECT_EQ(p[0], 16384);

    // A grey pixel is left alone by vibrance and the saturation and luminance rows.
    DEVELOP_PARAMS hsl;
    hsl.hsl_sat_enabled = hsl.hsl_lum_enabled = hsl.hsl_hue_enabled = 1;
    for (int i = 0; i < 8; ++i) hsl.hsl_sat[i] = hsl.hsl_lum[i] = hsl.hsl_hue[i] = 700;
    hsl = Normalized(hsl);
    REGION_PARAMS vivid;
    vivid.vibrance = 65535;
    int grey[3] = {30000, 30000, 30000};
    CompositePixel16(grey, 0, 0, hsl, vivid);
    EXPECT_EQ(grey[0], 30000);
    EXPECT_EQ(grey[1], 30000);
    EXPECT_EQ(grey[2], 30000);
}

// The black-and-white mix moves each channel along the brightening or darkening
// curve, weighted by the pixel's saturation, before the luminance is taken. The curves
// keep black and full scale, so a pure primary keeps its plain luminance whatever the
// mix; a colour between the extremes moves with the mix of its range.
TEST(CompositePixel, BlackAndWhiteMixOnColourPatches) {
    // A red filter's mix: warm ranges lightened, cool ranges darkened, all at full strength.
    const int red_filter[8] = {1000, 1000, 1000, -1000, -1000, -1000, -1000, 0};
    struct Case {
        const char* patch;
        int rgb[3];
        int sign;  // of the change against the plain conversion
    };
    const Case cases[] = {
        {"pure red", {65535, 0, 0}, 0},
        {"pure green", {0, 65535, 0}, 0},
        {"pure blue", {0, 0, 65535}, 0},
        {"clear sky", {22937, 36044, 56360}, -1},
        {"foliage", {16384, 29491, 9830}, -1},
        {"brick", {45875, 13107, 9830}, 1},
    };
    DEVELOP_PARAMS plain;
    plain.bw_enabled = 1;
    plain = Normalized(plain);
    DEVELOP_PARAMS mixed = plain;
    mixed.bw_mix_enabled = 1;
    std::copy(red_filter, red_filter + 8, mixed.bw_mix);
    mixed = Normalized(mixed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        int a[3] = {c.rgb[0], c.rgb[1], c.rgb[2]}, b[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        CompositePixel16(a, 0, 0, plain, REGION_PARAMS());
        CompositePixel16(b, 0, 0, mixed, REGION_PARAMS());
        EXPECT_EQ(b[0], b[1]);
        EXPECT_EQ(b[1], b[2]);
        if (c.sign == 0) {
            EXPECT_EQ(b[0], a[0]);
        }
        // A tenth of the plain level at least: the mix is a visible step, not a nudge.
        if (c.sign < 0) {
            EXPECT_LT(b[0], a[0] - a[0] / 10);
        }
        if (c.sign > 0) {
            EXPECT_GT(b[0], a[0] + a[0] / 10);
        }
    }
}

TEST(CompositePixel, SaturationAndLuminanceRowsStayInRange) {
    // The strongest luminance rows on dark and bright, muted and pure colours
    // keep every channel within 0..65535 and the hue where it was.
    for (int lum : {-1000, 1000}) {
        DEVELOP_PARAMS p;
        p.hsl_lum_enabled = p.hsl_sat_enabled = 1;
        for (int i = 0; i < 8; ++i) p.hsl_lum[i] = lum, p.hsl_sat[i] = -lum / 2;
        p = Normalized(p);
        for (int v : {300, 5000, 40000, 65000})
            for (int s : {2000, 30000, 65535}) {
                int c[3];
                HsvToRgb16(20000, s, v, c[0], c[1], c[2]);
                const int before = Hue(c);
                CompositePixel16(c, 0, 0, p, REGION_PARAMS());
                for (int k = 0; k < 3; ++k) {
                    ASSERT_GE(c[k], 0) << lum << " " << v << " " << s;
                    ASSERT_LE(c[k], 65535) << lum << " " << v << " " << s;
                }
                // Very dark colours have too few levels to measure their hue.
                if (v >= 5000 && (c[0] != c[1] || c[1] != c[2])) {
                    EXPECT_NEAR(Hue(c), before, 200) << lum << " " << v << " " << s;
                }
            }
    }
}

// Products of two full-scale 16-bit values need more than 32 bits: the
// strongest saturation row turns every colour grey, and a split-toning balance
// that leaves no room above the weight still tones.
TEST(CompositePixel, FullScaleProductsAndEdgeWeights) {
    DEVELOP_PARAMS p;
    p.hsl_sat_enabled = 1;
    for (int& v : p.hsl_sat) v = -1000;
    p = Normalized(p);
    for (const auto& colour : {std::array<int, 3>{65535, 0, 0}, {0, 65535, 65535}, {65535, 40000, 2000}}) {
        int c[3] = {colour[0], colour[1], colour[2]};
        CompositePixel16(c, 0, 0, p, REGION_PARAMS());
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
    }
    DEVELOP_PARAMS split;
    split.split_highlight_hue = 30, split.split_highlight_sat = 50;
    split.split_balance = -150;  // weight (0.7 + 0.3) x 65535: nothing left above it
    split = Normalized(split);
    ASSERT_EQ(split.split_highlight_rest, 0);
    int white[3] = {65535, 65535, 65535}, grey[3] = {30000, 30000, 30000};
    CompositePixel16(white, 0, 0, split, REGION_PARAMS());
    CompositePixel16(grey, 0, 0, split, REGION_PARAMS());
    EXPECT_GT(grey[0], grey[2]);
}

TEST(CompositePixel, DehazeThroughTheMaps) {
    // Transmission u = luma x 0 + 0.5 everywhere: maps of the full image's width.
    CImageDataInfo factor(4, 4, 1, 4, IMAGE_STORAGE_BUFFER), offset(4, 4, 1, 4, IMAGE_STORAGE_BUFFER);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            reinterpret_cast<float*>(factor.GetPixels() + y * factor.stride)[x] = 0.0f;
            reinterpret_cast<float*>(offset.GetPixels() + y * offset.stride)[x] = 0.5f;
        }
    DEVELOP_PARAMS p;
    p.full_width = p.full_height = 4;
    p.haze_factor = &factor;
    p.haze_offset = &offset;
    p.haze_light[0] = p.haze_light[1] = p.haze_light[2] = 0.9;
    p = Normalized(p);
    const int64_t u = 32768, a = std::llrint(0.9 * 65535);
    struct Case {
        int t;
        int64_t u;
    } adding[] = {{-500, u}, {-600, u * 4900 / 5000}, {-1000, u * 4500 / 5000}};
    for (const Case& c : adding) {
        REGION_PARAMS b;
        b.dehaze = c.t;
        int px[3] = {10000, 20000, 60000};
        int expected[3];
        for (int k = 0; k < 3; ++k) {
            const int64_t l = std::min<int64_t>((c.u * px[k] + a * (65535 - c.u)) / 65535, 65535);
            expected[k] = int(((c.t + 1000) * int64_t(px[k]) - c.t * l) / 1000);
        }
        CompositePixel16(px, 1, 1, p, b);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(px[k], expected[k]) << c.t << " " << k;
    }
    // Removing haze pulls channels below the light away from it; at the
    // strongest setting over a transmission of 0 they go to black, not to a
    // division by zero.
    REGION_PARAMS clear;
    clear.dehaze = 1000;
    int px[3] = {40000, 50000, 62000};
    CompositePixel16(px, 1, 1, p, clear);
    EXPECT_LT(px[0], 40000);
    EXPECT_EQ(px[2], 62000) << "above the light: unchanged";
    for (int y = 0; y < 4; ++y) reinterpret_cast<float*>(offset.GetPixels() + y * offset.stride)[0] = 0.0f;
    int dark[3] = {40000, 50000, 62000};
    CompositePixel16(dark, 0, 0, p, clear);
    EXPECT_EQ(dark[0], 0);
    EXPECT_EQ(dark[1], 0);
    EXPECT_EQ(dark[2], 62000);
}

// A row's dehaze pairs give each pixel the bits of reading the maps at the pixel,
// for every shape of maps: reduced and alike (one lookup for both), reduced but
// unlike, and of the full image's width (read without interpolation).
TEST(CompositePixel, DehazeRowsGiveThePerPixelBits) {
    const int width = 61, height = 43;
    auto map = [](CImageDataInfo& m, int w, int h, float scale, float shift) {
        ASSERT_TRUE(m.Create(w, h, 1, 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<float*>(m.GetPixels() + int64_t(y) * m.stride)[x] =
                    shift + scale * float(std::sin(0.7 * x + 0.3 * y));
    };
    struct Case {
        const char* name;
        int factor_w, factor_h, offset_w, offset_h;
    } cases[] = {{"alike", 17, 12, 17, 12}, {"unlike", 17, 12, 9, 7}, {"full width", width, height, width, height}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageDataInfo factor, offset;
        map(factor, c.factor_w, c.factor_h, 0.3f, 0.8f);
        map(offset, c.offset_w, c.offset_h, 0.1f, 0.15f);
        DEVELOP_PARAMS p;
        p.full_width = width, p.full_height = height;
        p.haze_factor = &factor;
        p.haze_offset = &offset;
        p.haze_light[0] = 0.93, p.haze_light[1] = 0.9, p.haze_light[2] = 0.85;
        p = Normalized(p);
        HazeRows rows;
        ASSERT_TRUE(rows.Prepare(p, 3, width));
        for (int t : {-700, 250, 1000})
            for (int y = 0; y < height; y += 5) {
                const float* row = rows.Row(y);
                for (int x = 3; x < width; ++x) {
                    REGION_PARAMS b;
                    b.dehaze = t;
                    int read[3] = {9000 + 700 * x, 30000 - 300 * y, 52000}, given[3];
                    std::copy(read, read + 3, given);
                    CompositePixel16(read, x, y, p, b);
                    CompositePixel16(given, x, y, p, b, row + 2 * (x - 3));
                    ASSERT_EQ(std::vector<int>(given, given + 3), std::vector<int>(read, read + 3))
                        << x << "," << y << " at " << t;
                }
            }
    }
    DEVELOP_PARAMS none;
    HazeRows rows;
    EXPECT_FALSE(rows.Prepare(Normalized(none), 0, 10)) << "no maps, nothing to sample";
}

TEST(CompositePixel, VibranceLiftsMutedColoursMore) {
    // Grid cells as listed.
    EXPECT_EQ(GetVibranceGrid(VIBRANCE_GRID_A)[8][4].saturation, 23964);
    EXPECT_EQ(GetVibranceGrid(VIBRANCE_GRID_B)[16][12].saturation, 60893);
    EXPECT_EQ(GetVibranceGrid(VIBRANCE_GRID_C)[4][16].saturation, 35207);
    EXPECT_EQ(GetVibranceGrid(VIBRANCE_GRID_C)[0][9].value, 0);
    for (int g = 0; g < 3; ++g)
        for (int row = 1; row <= 16; ++row)
            for (int col = 1; col <= 16; ++col) {
                const VIBRANCE_CELL& cell = GetVibranceGrid(g)[row][col];
                ASSERT_GE(cell.saturation, GetVibranceGrid(g)[row][col - 1].saturation) << g << row << col;
                EXPECT_EQ(GetVibranceGrid(g)[row][0].saturation, 0);
            }
    const int hue = 40960;  // blue
    int muted_s = 12000, muted_v = 40000, vivid_s = 55000, vivid_v = 40000;
    ApplyVibrance(hue, muted_s, muted_v, 65535);
    ApplyVibrance(hue, vivid_s, vivid_v, 65535);
    EXPECT_GT(double(muted_s) / 12000, double(vivid_s) / 55000);
    EXPECT_GT(muted_s, 12000);
    int down_s = 40000, down_v = 40000;
    ApplyVibrance(hue, down_s, down_v, -65535);
    EXPECT_LT(down_s, 20000);
    // Skin tones (grid A) are lifted less than other hues.
    int skin_s = 20000, skin_v = 40000, sky_s = 20000, sky_v = 40000;
    ApplyVibrance(2000, skin_s, skin_v, 65535);
    ApplyVibrance(hue, sky_s, sky_v, 65535);
    EXPECT_LT(skin_s, sky_s);
}

// The 8-bit pipeline agrees with the 16-bit one on widened values.
TEST(CompositePixel, EightBitAgreesWithSixteenBit) {
    DEVELOP_PARAMS p;
    p.hsl_sat_enabled = p.hsl_lum_enabled = p.hsl_hue_enabled = 1;
    const int values[8] = {300, -500, 800, -200, 1000, -1000, 0, 450};
    std::memcpy(p.hsl_sat, values, sizeof values);
    std::memcpy(p.hsl_lum, values, sizeof values);
    std::memcpy(p.hsl_hue, values, sizeof values);
    p.split_highlight_hue = 40, p.split_highlight_sat = 60;
    p.split_shadow_hue = 220, p.split_shadow_sat = 40;
    p.vignette_mode = 1, p.vignette_amount = -0.7f, p.vignette_highlight = 30;
    p.full_width = 200, p.full_height = 100;
    p.curve_enabled[0] = 1;
    for (int i = 0; i <= 256; ++i) p.curve_lut[0][i] = std::min(65536, int(65536 * std::pow(i / 256.0, 0.8)));
    const DEVELOP_PARAMS p16 = Normalized(p), p8 = Normalized(p, true);
    REGION_PARAMS b;
    b.vibrance = 30000;
    b.color_offset[0] = 3000, b.color_offset[1] = -1500, b.color_offset[2] = -1500;
    uint32_t seed = 5;
    int worst = 0;
    for (int i = 0; i < 20000; ++i) {
        int c8[3], c16[3];
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            c8[k] = int(seed >> 24);
            c16[k] = c8[k] * 257;
        }
        const int x = int(seed % 200), y = int((seed >> 8) % 100);
        CompositePixel8(c8, x, y, p8, b);
        CompositePixel16(c16, x, y, p16, b);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(c8[k] * 257 - c16[k]));
    }
    EXPECT_LE(worst, 257);
}

// Runs the composite stage over a whole buffer; the output starts as `before`.
bool RunComposite(const CImageDataInfo& input, CImageDataInfo& output, DEVELOP_PARAMS& params,
                  REGION_PARAMS* records, int count) {
    auto* run = input.bytes_per_channel == 2 ? CompositeDevelop16 : CompositeDevelop8;
    return run(output.width, output.height, output.channels, output.stride, output.GetPixels(), input.width,
               input.height, input.stride, input.GetPixels(), &params, records, count, 0, 0, 0, 0, nullptr);
}

void Fill(CImageDataInfo& image, int value) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < image.channels; ++c) Pixel16(image, x, y)[c] = uint16_t(value);
}

TEST(CompositeStage, WeightsOverlayAndValidation) {
    CImageDataInfo input(8, 4, 3, 2, IMAGE_STORAGE_BUFFER), output(8, 4, 3, 2, IMAGE_STORAGE_BUFFER);
    Fill(input, 30000);
    Fill(output, 1234);
    DEVELOP_PARAMS params = Normalized(DEVELOP_PARAMS());
    // Two masks of weight 40000 each: the total saturates at 65535 (the output
    // is the result alone); a single one blends with the output's old value.
    CSelectedRegion mask;
    ASSERT_TRUE(mask.Create(0, 0, 8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) Pixel16(mask.mask, x, y)[0] = x < 4 ? 40000 : 0;
    REGION_PARAMS records[2];
    records[0].mask = records[1].mask = &mask;
    ASSERT_TRUE(RunComposite(input, output, params, records, 2));
    EXPECT_EQ(Pixel16(output, 1, 1)[0], 30000);
    EXPECT_EQ(Pixel16(output, 6, 1)[0], 1234) << "no weight: untouched";
    Fill(output, 1234);
    ASSERT_TRUE(RunComposite(input, output, params, records, 1));
    EXPECT_EQ(Pixel16(output, 1, 1)[0],
              (1234 * int64_t(65535 - 40000) + 30000 * int64_t(40000) + 32767) / 65535);

    // The overlay: weight 1 draws nothing, 65535 the colour at 60 percent.
    REGION_PARAMS shown;
    shown.mask = &mask;
    shown.overlay = 1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) Pixel16(mask.mask, x, y)[0] = x < 4 ? 65535 : 1;
    Fill(output, 1000);
    ASSERT_TRUE(RunComposite(input, output, params, &shown, 1));
    const int n = 3 * 65535 / 5;
    EXPECT_EQ(Pixel16(output, 0, 0)[2], (n * 49344LL + 1000LL * (65535 - n)) / 65535);
    EXPECT_EQ(Pixel16(output, 0, 0)[0], (n * 8996LL + 1000LL * (65535 - n)) / 65535);
    EXPECT_EQ(Pixel16(output, 6, 0)[2], 1000);

    // Refusals.
    EXPECT_FALSE(CompositeDevelop16(8, 4, 1, output.stride, output.GetPixels(), 8, 4, input.stride,
                                    input.GetPixels(), &params, records, 1, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(CompositeDevelop16(8, 4, 3, output.stride, output.GetPixels(), 8, 4, input.stride,
                                    input.GetPixels(), &params, nullptr, 2, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(CompositeDevelop16(8, 4, 3, output.stride, output.GetPixels(), 8, 4, input.stride,
                                    input.GetPixels(), &params, records, 0, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(CompositeDevelop16(0, 4, 3, output.stride, output.GetPixels(), 8, 4, input.stride,
                                    input.GetPixels(), &params, records, 1, 0, 0, 0, 0, nullptr));
    EXPECT_FALSE(CompositeDevelop16(8, 4, 3, output.stride, output.GetPixels(), 8, 4, input.stride,
                                    input.GetPixels(), nullptr, records, 1, 0, 0, 0, 0, nullptr));
    EXPECT_TRUE(CompositeDevelop16(8, 4, 3, output.stride, output.GetPixels(), 8, 4, input.stride,
                                   input.GetPixels(), &params, nullptr, 0, 0, 0, 0, 0, nullptr));
}

TEST(CompositeStage, DiscBlurForNegativeSharpening) {
    // An impulse blurred by the disc of index 49 (sharpen -0.05 at scale 1).
    CImageDataInfo input(15, 15, 3, 2, IMAGE_STORAGE_BUFFER), output(15, 15, 3, 2, IMAGE_STORAGE_BUFFER);
    Fill(input, 0);
    for (int c = 0; c < 3; ++c) Pixel16(input, 7, 7)[c] = 60000;
    DEVELOP_PARAMS params = Normalized(DEVELOP_PARAMS());
    REGION_PARAMS blur;
    blur.invert = 1;
    blur.sharpen = -0.05f;
    ASSERT_TRUE(RunComposite(input, output, params, &blur, 1));
    const DISC_KERNEL* kernel = GetDiscKernel(49);
    ASSERT_NE(kernel, nullptr);
    int64_t total = 0;
    for (int i = 0; i < kernel->width * kernel->height; ++i) total += std::max(0, kernel->weights[i]);
    const int centre = kernel->half_width * kernel->width + kernel->half_width;
    EXPECT_EQ(Pixel16(output, 7, 7)[0], 60000LL * kernel->weights[centre] / total);
    EXPECT_EQ(Pixel16(output, 7 + kernel->half_width + 1, 7)[0], 0);
    // A tiny negative amount rounds to no disc at all: the pixel is unchanged
    // (the kernel index would be -1).
    blur.sharpen = -0.0004f;
    ASSERT_TRUE(RunComposite(input, output, params, &blur, 1));
    EXPECT_EQ(Pixel16(output, 7, 7)[0], 60000);
    EXPECT_EQ(Pixel16(output, 7, 8)[0], 0);
}

TEST(CompositeStage, UnsharpMaskOnLuminance) {
    // A step edge and its blur; the sharpened edge overshoots, and differences
    // below the threshold are damped.
    for (int bytes : {2, 1}) {
        const int full = bytes == 2 ? 65535 : 255;
        CImageDataInfo input(16, 1, 3, bytes, IMAGE_STORAGE_BUFFER),
            blurred(16, 1, 3, bytes, IMAGE_STORAGE_BUFFER), output(16, 1, 3, bytes, IMAGE_STORAGE_BUFFER);
        auto set = [&](CImageDataInfo& image, int x, double v) {
            for (int c = 0; c < 3; ++c) {
                if (bytes == 2)
                    Pixel16(image, x, 0)[c] = uint16_t(std::lrint(v * full));
                else
                    Pixel8(image, x, 0)[c] = uint8_t(std::lrint(v * full));
            }
        };
        auto get = [&](int x) { return bytes == 2 ? Pixel16(output, x, 0)[0] : Pixel8(output, x, 0)[0]; };
        for (int x = 0; x < 16; ++x) {
            set(input, x, x < 8 ? 0.3 : 0.6);
            set(blurred, x, x < 7 ? 0.3 : x > 8 ? 0.6 : 0.45);
        }
        ASSERT_EQ(blurred.stride, CreatedImageStride(16, 3, bytes));
        DEVELOP_PARAMS params;
        params.sharpen_threshold = 0.5f;
        params = Normalized(params);
        params.blurred_pixels = blurred.GetPixels();
        REGION_PARAMS sharp;
        sharp.invert = 1;
        sharp.sharpen = 0.5f;
        ASSERT_TRUE(RunComposite(input, output, params, &sharp, 1));
        const double step = 0.15 * full;  // the difference at the edge
        EXPECT_GT(get(8), 0.6 * full + 0.2 * step) << bytes;
        EXPECT_LT(get(7), 0.3 * full - 0.2 * step) << bytes;
        EXPECT_NEAR(get(2), 0.3 * full, 0.5) << bytes;
    }
}

TEST(CompositeStage, DefringeBlendByRecordWeights) {
    CImageDataInfo defringed(4, 1, 3, 2, IMAGE_STORAGE_BUFFER), original(4, 1, 3, 2, IMAGE_STORAGE_BUFFER);
    Fill(defringed, 10000);
    Fill(original, 50000);
    REGION_PARAMS records[2];
    records[0].invert = 1;
    records[0].defringe = 32768;  // half strength everywhere
    records[1].invert = 1;
    records[1].overlay = 1;
    records[1].defringe = 65535;  // shown only: counts nothing
    DEVELOP_PARAMS params;
    COMPOSITE_CONTEXT context{&params, records, 2, 0, 0};
    ASSERT_TRUE(ParallelRowsPair(DefringeBlendRows, true, defringed, original, 0, 0, &context, nullptr, 0, 0,
                                 nullptr));
    const int64_t f = (32768LL * 65535 + 32768) / 65535, w = 65535 - f;
    EXPECT_EQ(Pixel16(defringed, 2, 0)[1], (w * 50000 + (65535 - w) * 10000 + 32767) / 65535);
}

}  // namespace
