// Noise reduction and noise estimation: noise removed and edges kept in dark,
// mid and bright patches, the radius factor, mask weights, tiles, the encoding,
// the steps reported, refusals; and noise levels that rise with the noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "develop/noise_reduction.h"
#include "develop/tests/develop_test_util.h"
#include "imageprocess/copy_blend.h"

using namespace ImageProcess;
using developtest::Fill;
using developtest::Sample;
using developtest::SamePixels;

namespace {

using NoiseReductionTest = developtest::BandedTest;

// Patches side by side: dark, mid and bright grey, and a saturated colour, over
// a step from dark to bright in the bottom third; noise of `sigma` (fraction of
// full scale) in every channel.
void MakeNoisyChart(CImageDataInfo& image, int bytes, double sigma, unsigned seed, int channels = 3) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    const double full = bytes == 2 ? 65535 : 255;
    Fill(image, 160, 120, channels, bytes, [&](int x, int y, int c) {
        if (c == 3) return int(full);
        double v;
        if (y >= 80) {
            v = x < 80 ? 0.2 : 0.8;
        } else {
            const double patch[4][3] = {{0.12, 0.12, 0.12}, {0.46, 0.46, 0.46}, {0.88, 0.88, 0.88}, {0.2, 0.35, 0.7}};
            v = patch[x / 40][c];
        }
        return int(std::nearbyint(std::clamp(v + noise(random), 0.0, 1.0) * full));
    });
}

// Standard deviation of channel c over a rectangle.
double Deviation(const CImageDataInfo& image, IntRect r, int c) {
    double sum = 0, square = 0;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x, ++n) {
            const double v = Sample(image, x, y, c);
            sum += v;
            square += v * v;
        }
    return std::sqrt(std::max(0.0, square / n - (sum / n) * (sum / n)));
}

double Mean(const CImageDataInfo& image, IntRect r, int c) {
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) sum += Sample(image, x, y, c);
    return sum / ((r.right - r.left) * (r.bottom - r.top));
}

// A block that filters both groups, and one global record at full strength.
void FilterEverything(DEVELOP_PARAMS& params, REGION_PARAMS& global, int threshold = 60, int radius = 3) {
    params.nr_luma_threshold = params.nr_chroma_threshold = threshold;
    params.nr_luma_radius = params.nr_chroma_radius = radius;
    params.noise_luma_level = params.noise_chroma_level = 0.05;
    global.invert = 1;  // no mask: weight 65535 everywhere
    global.denoise = 65535;
}

TEST_F(NoiseReductionTest, NoiseGoesAndEdgesStayInDarkMidAndBrightPatches) {
    for (int bytes : {2, 1}) {
        CImageDataInfo noisy, out;
        MakeNoisyChart(noisy, bytes, 0.03, 1);
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        FilterEverything(params, global);
        ASSERT_TRUE(out.Create(160, 120, 3, bytes));
        ASSERT_TRUE(ReduceNoise(out, noisy, &params, &global, 1, 0, 0, nullptr, nullptr));
        developtest::Snapshot("denoise_before_" + std::to_string(bytes * 8), noisy, 3);
        developtest::Snapshot("denoise_after_" + std::to_string(bytes * 8), out, 3);
        for (int patch = 0; patch < 4; ++patch) {
            const IntRect inside{patch * 40 + 6, 6, patch * 40 + 34, 74};
            for (int c = 0; c < 3; ++c) {
                EXPECT_LT(Deviation(out, inside, c), 0.4 * Deviation(noisy, inside, c)) << bytes << " " << patch << " " << c;
                EXPECT_NEAR(Mean(out, inside, c), Mean(noisy, inside, c), 0.01 * (bytes == 2 ? 65535 : 255));
            }
        }
        // The step keeps its height and stays sharp: two columns away on either
        // side the levels are still those of the sides.
        const double full = bytes == 2 ? 65535 : 255;
        const double left = Mean(out, IntRect{70, 90, 78, 115}, 1), right = Mean(out, IntRect{82, 90, 90, 115}, 1);
        EXPECT_NEAR(left / full, 0.2, 0.02) << bytes;
        EXPECT_NEAR(right / full, 0.8, 0.02) << bytes;
    }
}

TEST_F(NoiseReductionTest, FlatImagesAndRecordsWithoutStrengthLeaveTheImage) {
    CImageDataInfo flat, noisy;
    Fill(flat, 50, 40, 4, 2, [](int x, int, int c) { return c == 3 ? 1000 + x : 60000 - c * 20000; });
    MakeNoisyChart(noisy, 2, 0.03, 2, 4);
    struct Case {
        const char* name;
        const CImageDataInfo* input;
        int denoise;
        bool records;
        int threshold;
        int tolerance;  // the flat image goes through the encoding and back
    } cases[] = {
        {"flat", &flat, 65535, true, 60, 2},          // no variance: the window mean is the pixel
        {"negative", &noisy, -65535, true, 60, 0},    // a negative strength acts as 0
        {"zero", &noisy, 0, true, 60, 0},
        {"no records", &noisy, 65535, false, 60, 0},
        {"no thresholds", &noisy, 65535, true, 0, 0},  // nothing filtered, the input comes back
    };
    for (const Case& c : cases) {
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        FilterEverything(params, global, c.threshold);
        global.denoise = c.denoise;
        CImageDataInfo out, expected;
        const int w = c.input->width - 10, h = c.input->height - 9;
        ASSERT_TRUE(out.Create(w, h, 4, 2));
        ASSERT_TRUE(ReduceNoise(out, *c.input, &params, c.records ? &global : nullptr, c.records ? 1 : 0, 4, 5,
                                nullptr, nullptr))
            << c.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(Sample(out, x, y, ch), Sample(*c.input, x + 4, y + 5, ch), c.tolerance) << c.name;
    }
}

// The share of a grey impulse on a flat field that survives a filter so strong
// that it takes the double window mean (a = 0): 1 - t (1 - 1/25) for radius 2,
// t the radius factor's square.
double ImpulseLeft(double scale, int radius) {
    CImageDataInfo field, out;
    Fill(field, 41, 41, 3, 2, [](int x, int y, int) { return x == 20 && y == 20 ? 40000 : 30000; });
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    FilterEverything(params, global, 1000, radius);
    params.nr_chroma_threshold = 0;
    params.noise_luma_level = 0.125;
    params.scale = scale;
    out.Create(41, 41, 3, 2);
    EXPECT_TRUE(ReduceNoise(out, field, &params, &global, 1, 0, 0, nullptr, nullptr));
    return (Sample(out, 20, 20, 1) - 30000) / 10000.0;
}

TEST_F(NoiseReductionTest, AFractionalRadiusMixesTheFilterInByItsSquare) {
    EXPECT_NEAR(ImpulseLeft(1.0, 2), 1 - 1.0 * 0.96, 0.01);
    // Scale 0.5, radius 3: a window of radius 2 at f = 0.75, t = round(0.5625 x 65535).
    EXPECT_NEAR(ImpulseLeft(0.5, 3), 1 - 36863 / 65535.0 * 0.96, 0.01);
    // No radius: nothing of the filter is mixed in.
    EXPECT_NEAR(ImpulseLeft(1.0, 0), 1.0, 1e-4);
}

TEST_F(NoiseReductionTest, MaskWeightsMixTheFilteredImageIn) {
    CImageDataInfo noisy, full, half, masked;
    MakeNoisyChart(noisy, 2, 0.03, 3);
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    FilterEverything(params, global);
    ASSERT_TRUE(full.Create(160, 120, 3, 2));
    ASSERT_TRUE(ReduceNoise(full, noisy, &params, &global, 1, 0, 0, nullptr, nullptr));

    // Two masks: the left half at weight 32768, the right half at 40000 + 40000.
    CSelectedRegion left, right;
    ASSERT_TRUE(left.Create(0, 0, 80, 120));
    ASSERT_TRUE(right.Create(80, 0, 80, 120));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x) {
            blur_test::SetSample(left.mask, x, y, 0, 32768);
            blur_test::SetSample(right.mask, x, y, 0, 40000);
        }
    // V = sum(w x denoise) / 65535 (at most 65535), then scaled by the total
    // weight. Right: 40000 + 40000 saturates. Left: 32768, times the total
    // weight, which the global record (65535 everywhere, no noise reduction)
    // fills up, or which is the left mask's own 32768 without it.
    struct Case {
        unsigned char global_weight;  // invert flag of the maskless global record
        unsigned left;
    } cases[] = {{1, 32768}, {0, 16384}};
    for (const Case& c : cases) {
        REGION_PARAMS records[5];
        records[0].invert = c.global_weight;
        records[1].mask = &left;
        records[1].denoise = 65535;
        records[2].mask = &right;
        records[2].overlay = 1;  // shown, not applied
        records[2].denoise = 65535;
        records[3].mask = &right;
        records[3].denoise = 65535;
        records[4].mask = &right;
        records[4].denoise = 65535;
        ASSERT_TRUE(masked.Create(160, 120, 3, 2));
        ASSERT_TRUE(ReduceNoise(masked, noisy, &params, records, 5, 0, 0, nullptr, nullptr));
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                uint16_t expected[3], filtered[3];
                for (int ch = 0; ch < 3; ++ch) {
                    expected[ch] = uint16_t(Sample(noisy, x, y, ch));
                    filtered[ch] = uint16_t(Sample(full, x, y, ch));
                }
                BlendPixel16(expected, filtered, 3, x < 80 ? c.left : 65535);
                for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(Sample(masked, x, y, ch), expected[ch]) << x << "," << y;
            }
    }
}

TEST_F(NoiseReductionTest, ATileWithItsMarginMatchesTheWholeImage) {
    // The stage's margin is its radius r: the coefficients of a tile's pixels
    // are the whole image's, and so are the results r pixels inside the tile (up
    // to the rounding of the single-precision running sums, a few 16-bit levels).
    // Nearer its border the coefficient means take in coefficients whose own
    // windows were cut by the margin; they stay within one 8-bit level.
    CImageDataInfo noisy, whole;
    MakeNoisyChart(noisy, 2, 0.03, 4);
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    FilterEverything(params, global, 60, 3);
    ASSERT_TRUE(whole.Create(160, 120, 3, 2));
    ASSERT_TRUE(ReduceNoise(whole, noisy, &params, &global, 1, 0, 0, nullptr, nullptr));
    CImageDataInfo input, tile;
    Fill(input, 66, 56, 3, 2, [&](int x, int y, int c) { return Sample(noisy, x + 47, y + 37, c); });
    ASSERT_TRUE(tile.Create(60, 50, 3, 2));
    params.origin_x = 47;  // where the input lies in the source, for the masks
    params.origin_y = 37;
    ASSERT_TRUE(ReduceNoise(tile, input, &params, &global, 1, 3, 3, nullptr, nullptr));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            for (int c = 0; c < 3; ++c) {
                const int difference = std::abs(Sample(tile, x, y, c) - Sample(whole, x + 50, y + 40, c));
                const bool inside = x >= 3 && y >= 3 && x < 57 && y < 47;
                ASSERT_LE(difference, inside ? 3 : 257) << x << "," << y;
            }
}

int g_steps = 0;
std::vector<std::pair<int, int>> g_progress;

TEST_F(NoiseReductionTest, StepsAndProgressAreReported) {
    CImageDataInfo noisy, out;
    MakeNoisyChart(noisy, 2, 0.03, 5);
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    FilterEverything(params, global);
    ASSERT_TRUE(out.Create(160, 120, 3, 2));
    for (int processors : {1, 3}) {
        platform::SetProcessorCountOverride(processors);
        g_steps = 0;
        g_progress.clear();
        ASSERT_TRUE(ReduceNoise(out, noisy, &params, &global, 1, 0, 0, [] { ++g_steps; },
                                [](int done, int total) { g_progress.emplace_back(done, total); }));
        EXPECT_EQ(g_steps, 3);
        ASSERT_FALSE(g_progress.empty());
        EXPECT_EQ(g_progress.back().first, g_progress.back().second);
        EXPECT_EQ(g_progress.front().first, 1);
        if (processors == 1) {
            EXPECT_EQ(g_progress.size(), 120u);  // one call per row
        }
    }
}

TEST_F(NoiseReductionTest, TheEncodingComesBackWithinALevel) {
    const double colours[][3] = {{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {1, 0, 0}, {0, 1, 0},
                                 {0, 0, 1}, {0.9, 0.6, 0.1}, {0.05, 0.3, 0.95}};
    for (const auto& rgb : colours) {
        uint16_t ycc[3], r, g, b;
        EncodeNoiseYCbCr(rgb[0], rgb[1], rgb[2], ycc);
        DecodeNoiseYCbCr(ycc, r, g, b);
        EXPECT_NEAR(r, rgb[0] * 65535, 3) << rgb[0] << "," << rgb[1] << "," << rgb[2];
        EXPECT_NEAR(g, rgb[1] * 65535, 3);
        EXPECT_NEAR(b, rgb[2] * 65535, 3);
        if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
            EXPECT_EQ(ycc[1], 32767);
            EXPECT_EQ(ycc[2], 32767);
        }
    }
}

TEST_F(NoiseReductionTest, ArgumentsThatDoNotFitAreRefused) {
    CImageDataInfo in16, in8, out16, out8, small, grey;
    MakeNoisyChart(in16, 2, 0.01, 6);
    MakeNoisyChart(in8, 1, 0.01, 6);
    out16.Create(20, 20, 3, 2);
    out8.Create(20, 20, 3, 1);
    Fill(grey, 30, 30, 1, 2, [](int, int, int) { return 5; });
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    FilterEverything(params, global);
    EXPECT_FALSE(ReduceNoise(out16, in16, nullptr, &global, 1, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out16, in16, &params, &global, 0, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out16, in16, &params, nullptr, 2, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out8, in16, &params, &global, 1, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out16, in16, &params, &global, 1, 141, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out16, in16, &params, &global, 1, -1, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(out16, grey, &params, &global, 1, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(ReduceNoise(small, in16, &params, &global, 1, 0, 0, nullptr, nullptr));
    EXPECT_TRUE(ReduceNoise(out16, in16, &params, &global, 1, 140, 100, nullptr, nullptr));
    EXPECT_TRUE(ReduceNoise(out8, in8, &params, &global, 1, 3, 3, nullptr, nullptr));
}

// ---------------------------------------------------------------- estimation

TEST_F(NoiseReductionTest, NoisierCopiesOfAnImageGetHigherLevels) {
    // A natural scene (sky brightening across and down, a hill, fine texture on
    // the ground) with a faint sensor noise, then noisier copies of it.
    double previous_luma = 0, previous_chroma = 0;
    for (double sigma : {0.002, 0.005, 0.01, 0.02, 0.04}) {
        CImageDataInfo image;
        std::mt19937 random(8);
        std::normal_distribution<double> noise(0.0, 1.0);
        Fill(image, 300, 200, 3, 2, [&](int x, int y, int c) {
            const bool ground = y > 120 + 20 * std::sin(x * 0.03);
            const double base = ground ? 0.25 + 0.05 * c + 0.04 * std::sin(x * 0.7) * std::sin(y * 0.9)
                                       : 0.4 + 0.1 * c + 0.2 * y / 200.0 + 0.15 * x / 300.0;
            return int(std::nearbyint(std::clamp(base + sigma * noise(random), 0.0, 1.0) * 65535));
        });
        double luma = -1, chroma = -1;
        ASSERT_TRUE(EstimateNoiseLevels(image, nullptr, &luma, &chroma));
        // Strictly higher, once above the floor of 3/255.
        EXPECT_TRUE(luma > previous_luma || luma == 3.0 / 255) << sigma;
        EXPECT_TRUE(chroma > previous_chroma || chroma == 3.0 / 255) << sigma;
        EXPECT_GE(luma, previous_luma);
        EXPECT_GE(chroma, previous_chroma);
        EXPECT_LE(luma, 0.125);
        EXPECT_LE(chroma, 0.125);
        previous_luma = luma;
        previous_chroma = chroma;
    }
    EXPECT_GT(previous_luma, 0.05);
    EXPECT_GT(previous_chroma, 0.05);
    // A perfectly flat image has nothing to measure: both levels at the floor.
    CImageDataInfo flat;
    Fill(flat, 120, 90, 3, 2, [](int, int, int c) { return 20000 + 9000 * c; });
    double luma = -1, chroma = -1;
    ASSERT_TRUE(EstimateNoiseLevels(flat, nullptr, &luma, &chroma));
    EXPECT_DOUBLE_EQ(luma, 3.0 / 255);
    EXPECT_DOUBLE_EQ(chroma, 3.0 / 255);
}

// The sampled rows are split into column bands: the levels must not hang on how
// many there are (a pair across a band's edge counts once, like any other).
TEST_F(NoiseReductionTest, EstimationIsTheSameForAnyNumberOfBands) {
    // Flat but for steps of varied height where each 16-column group begins, where
    // bands begin too: every pair that counts straddles a possible band edge.
    CImageDataInfo image;
    Fill(image, 1000, 70, 3, 2, [](int x, int, int c) { return 9000 * c + (x / 16) * 997 % 7000; });
    double reference[2] = {};
    for (unsigned processors : {1u, 3u, 8u, 16u}) {
        platform::SetProcessorCountOverride(processors);
        double luma = 0, chroma = 0;
        ASSERT_TRUE(EstimateNoiseLevels(image, nullptr, &luma, &chroma));
        if (processors == 1) {
            reference[0] = luma, reference[1] = chroma;
            EXPECT_GT(luma, 3.0 / 255);
            continue;
        }
        EXPECT_EQ(luma, reference[0]) << processors;
        EXPECT_EQ(chroma, reference[1]) << processors;
    }
    platform::SetProcessorCountOverride(0);
}

TEST_F(NoiseReductionTest, EstimationSamplesAboutThirtyTwoRows) {
    struct Case {
        int height;
        int step;
    } cases[] = {{40, 1}, {63, 1}, {64, 1}, {1000, 31}, {95, 2}};
    for (const Case& c : cases) {
        // Noise only on the rows the estimate samples, then only on the others.
        for (bool on_sampled : {true, false}) {
            CImageDataInfo image;
            std::mt19937 random(9);
            Fill(image, 64, c.height, 3, 2, [&](int, int y, int) {
                const bool sampled = y % c.step == 0;
                return sampled == on_sampled ? int(20000 + random() % 8000) : 30000;
            });
            double luma = 0, chroma = 0;
            ASSERT_TRUE(EstimateNoiseLevels(image, nullptr, &luma, &chroma));
            if (on_sampled) {
                EXPECT_GT(luma, 0.05) << c.height;
            } else {
                EXPECT_DOUBLE_EQ(luma, 3.0 / 255) << c.height;
            }
        }
    }
}

TEST_F(NoiseReductionTest, EstimationLooksThroughTheToneMapping) {
    CImageDataInfo image, shown;
    MakeNoisyChart(image, 2, 0.01, 10);
    RAW_TONE_DATA tone;
    tone.tone_exposure = 1.0f;
    tone.white = 1.0f;
    ASSERT_TRUE(tone.BuildLuts());
    // The same image mapped for display beforehand, estimated without the state.
    Fill(shown, 160, 120, 3, 2, [](int, int, int) { return 0; });
    const TONE_LUT_PAIR tables{tone.tone_lut_f->data, tone.display_lut->data};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            uint16_t bgr[3];
            for (int c = 0; c < 3; ++c) bgr[c] = uint16_t(Sample(image, x, y, c));
            ToneMapPixel(bgr, bgr, tables);
            for (int c = 0; c < 3; ++c) blur_test::SetSample(shown, x, y, c, bgr[c]);
        }
    double luma = 0, chroma = 0, shown_luma = 0, shown_chroma = 0, raw_luma = 0, raw_chroma = 0;
    ASSERT_TRUE(EstimateNoiseLevels(image, &tone, &luma, &chroma));
    ASSERT_TRUE(EstimateNoiseLevels(shown, nullptr, &shown_luma, &shown_chroma));
    ASSERT_TRUE(EstimateNoiseLevels(image, nullptr, &raw_luma, &raw_chroma));
    EXPECT_EQ(luma, shown_luma);
    EXPECT_EQ(chroma, shown_chroma);
    EXPECT_NE(luma, raw_luma);
    // A state without tables maps nothing.
    RAW_TONE_DATA empty;
    ASSERT_TRUE(EstimateNoiseLevels(image, &empty, &luma, &chroma));
    EXPECT_EQ(luma, raw_luma);
}

TEST_F(NoiseReductionTest, EstimationRefusesAllButSixteenBitColour) {
    CImageDataInfo i8, grey16, empty;
    MakeNoisyChart(i8, 1, 0.02, 11);
    Fill(grey16, 20, 20, 1, 2, [](int x, int, int) { return x * 999; });
    for (const CImageDataInfo* image : {&i8, &grey16, &empty}) {
        double luma = -5, chroma = -6;
        EXPECT_FALSE(EstimateNoiseLevels(*image, nullptr, &luma, &chroma));
        EXPECT_EQ(luma, -5);
        EXPECT_EQ(chroma, -6);
    }
}

}  // namespace
