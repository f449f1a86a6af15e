#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "develop/develop_math.h"
#include "develop/raw_conversion.h"
#include "develop/raw_conversion_rows.h"
#include "develop_test_env.h"
#include "develop_test_util.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/cpu_features.h"
#include "utils/matrix.h"

using develop_test::Pixel16;
using namespace ImageProcess;

namespace {

// Linear ROMM RGB to XYZ (D65): the camera whose matrix is its inverse sees ROMM RGB
// itself, so the conversion's colour matrix is the identity.
GSMatrix RommToXyzD65() {
    GSMatrix romm, bradford;
    romm.SetSize(3, 3);
    romm.SetValues(0.79764044f, 0.13519406f, 0.031350594f, 0.28802776f, 0.71188658f, 0.000085657361f, 0.0f,
                   0.0f, 0.82513738f);
    bradford.SetSize(3, 3);
    bradford.SetValues(0.9555766f, -0.0230393f, 0.0631636f, -0.0282895f, 1.0099416f, 0.0210077f, 0.0122982f,
                       -0.0204830f, 1.3299098f);
    return bradford.Multiply(romm);
}

RAW_COLOR_INFO RommCamera(double r, double g, double b) {
    RAW_COLOR_INFO color;
    const GSMatrix camera = RommToXyzD65().Inverse();
    for (int i = 0; i < 9; ++i) color.camera[i] = camera.values[i];
    color.multipliers[0] = r;
    color.multipliers[1] = g;
    color.multipliers[2] = b;
    return color;
}

// A camera like the DNG writer's default: XYZ (D65) to linear sRGB.
RAW_COLOR_INFO SrgbCamera(double r, double g, double b) {
    RAW_COLOR_INFO color;
    const double m[9] = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                         0.0415560, 0.0556434, -0.2040259, 1.0572252};
    std::copy(m, m + 9, color.camera);
    color.multipliers[0] = r;
    color.multipliers[1] = g;
    color.multipliers[2] = b;
    return color;
}

// A raw image (red first) with sample c of (x, y) = f(x, y, c).
void Raw(CImageDataInfo& raw, int width, int height, const std::function<int(int, int, int)>& f, int channels = 3) {
    developtest::Fill(raw, width, height, channels, 2,
                      [&](int x, int y, int c) { return std::clamp(f(x, y, c), 0, 65535); });
}

// Output pixel as red, green, blue.
std::array<int, 3> Rgb(const CImageDataInfo& image, int x, int y) {
    const uint16_t* p = Pixel16(image, x, y);
    return {p[2], p[1], p[0]};
}

class RawConversionTest : public developtest::BandedTest {
protected:
    bool Convert(const CImageDataInfo& raw, const RAW_COLOR_INFO& color,
                 const CImageDataInfo& preview = CImageDataInfo()) {
        return ConvertRawToWorkingImage(target_, tone_, raw, color, preview, previewProfile_, nullptr);
    }
    // What a conversion gave: its pixels and the tone state it measured.
    struct Kept {
        CImageDataInfo pixels;
        float black = 0, white = 0, exposure = 0;
    };
    void Keep(Kept& kept) const {
        kept.pixels.CopyFrom(target_);
        kept.black = tone_.black, kept.white = tone_.white, kept.exposure = tone_.tone_exposure;
    }
    static void ExpectSame(const CImageDataInfo& image, const RAW_TONE_DATA& tone, const Kept& kept) {
        EXPECT_TRUE(developtest::SamePixels(image, kept.pixels));
        EXPECT_EQ(tone.black, kept.black);
        EXPECT_EQ(tone.white, kept.white);
        EXPECT_EQ(tone.tone_exposure, kept.exposure);
    }
    CImageDataInfo target_;
    RAW_TONE_DATA tone_;
    ColorProfile::Profile previewProfile_;
};

// Without clipping there are no ratio maps: each output is the colour matrix times the
// balanced values (here the identity), and the exposure is 0 stops.
TEST_F(RawConversionTest, UnclippedImageIsMatrixTimesBalancedValues) {
    CImageDataInfo raw;
    Raw(raw, 40, 30, [](int x, int y, int c) { return 1000 * (c + 1) + 37 * x + 11 * y; });
    ASSERT_TRUE(Convert(raw, RommCamera(2.0, 1.0, 1.5)));
    ASSERT_EQ(target_.channels, 3);
    ASSERT_EQ(target_.bytes_per_channel, 2);
    const double m[3] = {2.0, 1.0, 1.5};
    for (int y = 0; y < 30; y += 7) {
        for (int x = 0; x < 40; x += 9) {
            const auto out = Rgb(target_, x, y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(out[c], (1000 * (c + 1) + 37 * x + 11 * y) * m[c], 1.0) << x << "," << y << "," << c;
            }
        }
    }
    EXPECT_EQ(tone_.source_kind, 0);
    EXPECT_EQ(tone_.tone_exposure, 0.0f);
    EXPECT_EQ(tone_.anchors[3], 1.0f);
    ASSERT_TRUE(tone_.tone_lut && tone_.display_lut && tone_.inverse_lut && tone_.tone_lut_f);
    // Black and white levels: the darkest and brightest output values.
    EXPECT_NEAR(tone_.black, 2000 / 65535.0, 1.5 / 65535);
    EXPECT_NEAR(tone_.white, (3000 + 37 * 39 + 11 * 29) * 1.5 / 65535, 1.5 / 65535);
}

// Multipliers (2, 1, 1.5) with the first channel reaching 65535 in one pixel: headroom
// t = 2, so the balance becomes (1, 0.5, 0.75) and, without a preview, the exposure 1
// stop. The pixel is found wherever it lies: first, amid the row, or among the last
// samples of a row that are not a whole vector.
TEST_F(RawConversionTest, HeadroomHalvesTheBalanceAndAddsAStop) {
    for (const auto& [bx, by] : {std::pair{0, 0}, std::pair{17, 9}, std::pair{36, 31}}) {
        SCOPED_TRACE(testing::Message() << bx << "," << by);
        CImageDataInfo raw;
        Raw(raw, 37, 32, [&](int x, int y, int) { return x == bx && y == by ? 65535 : 1000; });
        ASSERT_TRUE(Convert(raw, RommCamera(2.0, 1.0, 1.5)));
        EXPECT_EQ(tone_.tone_exposure, 1.0f);
        const auto dark = Rgb(target_, 3, 3);
        EXPECT_NEAR(dark[0], 1000, 1);
        EXPECT_NEAR(dark[1], 500, 1);
        EXPECT_NEAR(dark[2], 750, 1);
    }
}

TEST_F(RawConversionTest, NeutralStaysNeutral) {
    // Grey steps as the camera records them: the level times the inverse multipliers.
    const double mult[3] = {2.0, 1.0, 1.0 / 0.75};
    CImageDataInfo raw;
    Raw(raw, 64, 16, [&](int x, int, int c) { return int((x / 8 + 1) * 5000 / mult[c]); });
    for (const RAW_COLOR_INFO& color : {RommCamera(mult[0], mult[1], mult[2]), SrgbCamera(mult[0], mult[1], mult[2])}) {
        ASSERT_TRUE(Convert(raw, color));
        for (int step = 0; step < 8; ++step) {
            const auto out = Rgb(target_, step * 8 + 4, 8);
            SCOPED_TRACE(step);
            EXPECT_NEAR(out[0], out[1], 2);
            EXPECT_NEAR(out[2], out[1], 2);
            EXPECT_NEAR(out[1], (step + 1) * 5000, 4);
        }
    }
}

// A neutral surface brightening past the sensor's limit. Green has the highest raw
// response, so it clips first; balancing the unclipped red and blue against a clipped
// green turns the highlight magenta. The ratio maps learn red/green and blue/green
// where green approaches clipping and rebuild green from them.
TEST_F(RawConversionTest, ClippedHighlightsAreNotMagenta) {
    const double mult[3] = {2.0, 1.0, 1.5};
    const int width = 256, height = 64;
    // Linear level from 0.05 to 1.9 of green's full scale, left to right.
    auto level = [&](int x) { return 0.05 + 1.85 * x / (width - 1); };
    CImageDataInfo raw;
    Raw(raw, width, height, [&](int x, int, int c) {
        return int(std::nearbyint(std::min(1.0, level(x) / mult[c]) * 65535));
    });
    ASSERT_TRUE(Convert(raw, SrgbCamera(mult[0], mult[1], mult[2])));
    developtest::Snapshot("raw_highlights", target_, 2);

    double worst = 0;   // most magenta: how far green falls below both red and blue
    int previousGreen = 0;
    for (int x = 0; x < width; ++x) {
        const auto out = Rgb(target_, x, height / 2);
        worst = std::max(worst, (std::min(out[0], out[2]) - out[1]) / 65535.0);
        // Brightness keeps rising or stays where the channels have all clipped.
        EXPECT_GE(out[1], previousGreen - 200) << x;
        previousGreen = out[1];
    }
    EXPECT_LT(worst, 0.01);

    // The same pixels balanced without any rebuilding are plainly magenta.
    double naive = 0;
    for (int x = 0; x < width; ++x) {
        double n[3];
        for (int c = 0; c < 3; ++c) n[c] = std::min(1.0, Pixel16(raw, x, 0)[c] / 65535.0 * mult[c] / 2.0);
        naive = std::max(naive, std::min(n[0], n[2]) - n[1]);
    }
    EXPECT_GT(naive, 0.2);
}

// The rebuild may only raise a channel near clipping, never lower it: a sensor
// that clipped saw at least full scale. Left: red at 0.9 with green and blue at
// 0.81, so the maps learn green/red = blue/red = 0.9 there (and fill the right
// half's cells from it). Right: red clipped over dim green and blue, from which
// the ratios estimate red at 0.2 / 0.9. Without neutralising (the mean stays
// below 0.5) and with the identity colour matrix, red must come out at full
// scale.
TEST_F(RawConversionTest, AClippedChannelStaysClipped) {
    const int width = 64, height = 64;
    CImageDataInfo raw;
    Raw(raw, width, height, [&](int x, int, int c) {
        if (x < width / 2) return c == 0 ? 58982 : 53084;
        return c == 0 ? 65535 : 13107;
    });
    ASSERT_TRUE(Convert(raw, RommCamera(1.0, 1.0, 1.0)));
    for (int y = 0; y < height; y += 5)
        for (int x = width / 2; x < width; x += 3) {
            const auto out = Rgb(target_, x, y);
            ASSERT_GE(out[0], 65534) << x << "," << y;
            ASSERT_NEAR(out[1], 13107, 1) << x << "," << y;
            ASSERT_NEAR(out[2], 13107, 1) << x << "," << y;
        }
}

// A clipped sky at the top whose hue shifts along the row, so that neighbouring map cells
// differ (to be rebuilt, and bright enough to be neutralised), over a textured ground, 3
// or 4 channels; 203 pixels across leaves rows that are not a whole number of vector
// groups.
void SkyRaw(CImageDataInfo& raw, int channels) {
    Raw(raw, 203, 131, [](int x, int y, int c) {
        const double sky = y < 40 ? 0.6 + 1.2 * x / 202.0 : 0.1 + 0.3 * ((x * 7 + y * 3 + c * 5) % 50) / 50.0;
        return int(std::min(1.0, sky * (1 + 0.1 * c * (1 + std::sin(x * 0.3)))) * 65535);
    }, channels);
}

// The sRGB camera with a fourth channel like green.
RAW_COLOR_INFO FourChannelCamera() {
    RAW_COLOR_INFO color = SrgbCamera(2.0, 1.0, 1.5);
    color.camera[9] = color.camera[3] * 0.9;
    color.camera[10] = color.camera[4] * 1.1;
    color.camera[11] = color.camera[5];
    color.multipliers[3] = 1.2;
    return color;
}

// The ratio maps and the conversion are split into bands; no cell, pixel or output range
// may depend on how many. The clipped sky lies at the top, where bands of rows would
// give it to one band only.
TEST_F(RawConversionTest, AnyBandCountGivesTheSameBits) {
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        CImageDataInfo raw;
        SkyRaw(raw, channels);
        const RAW_COLOR_INFO color = FourChannelCamera();
        Kept reference;
        for (int processors : {1, 2, 5, 16}) {
            SCOPED_TRACE(processors);
            platform::SetProcessorCountOverride(processors);
            ASSERT_TRUE(Convert(raw, color));
            if (processors == 1) {
                Keep(reference);
            } else {
                ExpectSame(target_, tone_, reference);
            }
        }
    }
}

// The raw image converted where it lies (three channels) or through an image of its own
// (four) gives what a separate target gets.
TEST_F(RawConversionTest, ConvertsInPlace) {
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        CImageDataInfo raw;
        SkyRaw(raw, channels);
        const RAW_COLOR_INFO color = FourChannelCamera();
        ASSERT_TRUE(Convert(raw, color));
        Kept separate;
        Keep(separate);
        const unsigned char* const rawPixels = raw.GetPixels();
        RAW_TONE_DATA tone;
        ASSERT_TRUE(ConvertRawToWorkingImage(raw, tone, raw, color, CImageDataInfo(), previewProfile_, nullptr));
        ASSERT_EQ(raw.channels, 3);
        EXPECT_EQ(raw.GetPixels() == rawPixels, channels == 3);
        ExpectSame(raw, tone, separate);
    }
}

// The vector kernel against the scalar reference, one pixel at a time: every pixel and
// the measured tone state have the same bits, with and without clipping, with saturated
// colours the matrix takes below black and past white, and with four channels.
TEST_F(RawConversionTest, EveryInstructionSetGivesTheSameBits) {
    if (!HasCpuFeature(CPU_FEATURE_AVX2)) GTEST_SKIP() << "no AVX2";
    CImageDataInfo sky3, sky4, dim, saturated;
    SkyRaw(sky3, 3);
    SkyRaw(sky4, 4);
    Raw(dim, 203, 17, [](int x, int y, int c) { return 300 + 97 * x + 13 * y + 700 * c; });
    Raw(saturated, 203, 64, [](int x, int y, int c) {
        return c == (x + y) % 3 ? 20000 + 220 * x : (x * 31 + y * 17 + c * 7) % 400;
    });
    const struct {
        const char* name;
        const CImageDataInfo* raw;
        RAW_COLOR_INFO color;
    } cases[] = {
        {"clipped sky", &sky3, SrgbCamera(2.0, 1.0, 1.5)},
        {"clipped sky, four channels", &sky4, FourChannelCamera()},
        {"nothing clipped", &dim, SrgbCamera(2.0, 1.0, 1.5)},
        {"saturated colours", &saturated, SrgbCamera(1.3, 1.0, 2.2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCpuFeatureOverride(0);
        const bool converted = Convert(*c.raw, c.color);
        ClearCpuFeatureOverride();
        ASSERT_TRUE(converted);
        Kept reference;
        Keep(reference);
        ASSERT_TRUE(Convert(*c.raw, c.color));
        ExpectSame(target_, tone_, reference);
    }
}

// Each ratio-map cell sums, over its pixels in order, channel k over channel j wherever j
// lies from 52429 to 65534 and k is not clipped: checked one sample at a time against
// scattered samples near clipping (the scan passes over runs without any), in rows whose
// pixels straddle the scan's groups of eight samples; filled by one call over every cell
// and a cell at a time on the task scheduler.
TEST_F(RawConversionTest, RatioMapsCountEverySampleNearClipping) {
    for (const auto& [channels, cellByCell] : {std::pair{3, false}, {4, false}, {3, true}, {4, true}}) {
        SCOPED_TRACE(::testing::Message() << channels << (cellByCell ? " channels, a cell at a time" : " channels"));
        const int width = 97, height = 61, mapWidth = 9, mapHeight = 5;
        uint32_t seed = 11;
        CImageDataInfo raw;
        Raw(raw, width, height, [&](int, int, int) {
            seed = seed * 1664525u + 1013904223u;
            const int pick = int(seed >> 24);
            return pick < 20 ? 52429 + int(seed >> 8) % 13106 : pick < 26 ? 65535 : pick < 30 ? 52428 : 30000 + pick;
        }, channels);
        RAW_CONVERSION p;
        p.channels = channels;
        p.min_samples = 2;
        CImageDataInfo maps[4];
        for (int j = 0; j < channels; ++j) {
            ASSERT_TRUE(maps[j].Create(mapWidth, mapHeight, channels, 4));
            // No cell's value may be left from before.
            std::fill_n(reinterpret_cast<float*>(maps[j].GetPixels()), maps[j].stride / 4 * mapHeight, -7.0f);
        }
        p.unfilled = maps;
        const IntRect all{0, 0, mapWidth, mapHeight};
        ASSERT_TRUE(cellByCell ? FillRatioMaps(p, raw, mapWidth, mapHeight)
                               : RatioMapRows(1, &all, mapWidth, mapHeight, channels, 4, maps[0].stride,
                                              maps[0].GetPixels(), width, height, channels, 2, raw.stride,
                                              raw.GetPixels(), 0, 0, &p, nullptr, 0, 0, nullptr));
        const double ch = double(height) / mapHeight, cw = double(width) / mapWidth;
        auto nearest = [](double v) { return int(std::nearbyint(v)); };
        for (int l = 0; l < mapHeight; ++l) {
            for (int i = 0; i < mapWidth; ++i) {
                double sum[4][4] = {}, count[4][4] = {};
                for (int y = nearest(l * ch); y < std::min(height - 1, nearest((l + 1) * ch)); ++y) {
                    for (int x = nearest(i * cw); x < std::min(width - 1, nearest((i + 1) * cw)); ++x) {
                        const uint16_t* px = Pixel16(raw, x, y);
                        for (int j = 0; j < channels; ++j) {
                            if (px[j] < 52429 || px[j] == 65535) continue;
                            for (int k = 0; k < channels; ++k) {
                                if (k == j || px[k] == 65535) continue;
                                count[j][k] += 1;
                                sum[j][k] += double(px[k]) / px[j];
                            }
                        }
                    }
                }
                for (int j = 0; j < channels; ++j) {
                    const float* cell = reinterpret_cast<const float*>(maps[j].GetPixelPtr(i, l));
                    for (int k = 0; k < channels; ++k) {
                        const float expected = k == j ? 1.0f : count[j][k] < 2 ? -1.0f : float(sum[j][k] / count[j][k]);
                        ASSERT_EQ(cell[k], expected) << i << "," << l << " " << j << "/" << k;
                    }
                }
            }
        }
    }
}

TEST_F(RawConversionTest, FourChannelsUseThePseudoInverse) {
    RAW_COLOR_INFO color = SrgbCamera(2.0, 1.0, 1.5);
    color.camera[9] = color.camera[3];  // a second green row
    color.camera[10] = color.camera[4];
    color.camera[11] = color.camera[5];
    color.multipliers[3] = 1.0;
    const double mult[4] = {2.0, 1.0, 1.5, 1.0};
    // Clipped in places: the maps are made, but no highlight is rebuilt with four channels.
    CImageDataInfo raw;
    Raw(raw, 48, 32, [&](int x, int, int c) {
        return int(std::min(65535.0, (x + 1) * 1500 / mult[c]));
    }, 4);
    ASSERT_TRUE(Convert(raw, color));
    for (int x = 0; x < 20; x += 3) {
        const auto out = Rgb(target_, x, 16);
        EXPECT_NEAR(out[0], out[1], 3) << x;
        EXPECT_NEAR(out[2], out[1], 3) << x;
    }
}

// A preview developed brighter or darker makes the tone curve's exposure follow it: the
// developed picture's middle grey lands where the preview's is.
TEST_F(RawConversionTest, ExposureFollowsThePreview) {
    // A smooth scene of linear levels 0.002 .. 0.25 (relative to full scale).
    const int width = 128, height = 96;
    auto scene = [&](int x, int y) { return 0.002 + 0.248 * (x + y * width) / double(width * height - 1); };
    CImageDataInfo raw;
    Raw(raw, width, height, [&](int x, int y, int) { return int(scene(x, y) * 65535); });
    const RAW_COLOR_INFO color = RommCamera(1.0, 1.0, 1.0);

    float previous = -100;
    for (double stops : {-1.0, 0.0, 1.0, 2.0}) {
        SCOPED_TRACE(stops);
        // The camera's preview: the scene pushed by `stops`, clipped, sRGB-encoded.
        CImageDataInfo preview;
        developtest::Fill(preview, width / 2, height / 2, 3, 1, [&](int x, int y, int) {
            const double linear = std::min(1.0, scene(x * 2, y * 2) * std::exp2(stops) * 4);
            return int(std::nearbyint(SrgbEncode(linear) * 255));
        });
        ASSERT_TRUE(Convert(raw, color, preview));
        EXPECT_GT(tone_.tone_exposure, previous);
        previous = tone_.tone_exposure;

        // The developed picture (the tone curve, sRGB-encoded) against the preview: the
        // middle of their brightness ranges agree within a few percent.
        CImageDataInfo developed;
        developed.Create(width, height, 3, 2);
        TONE_LUT_PAIR tables{tone_.tone_lut_f->data, tone_.display_lut->data};
        ASSERT_TRUE(ParallelRowsPair(ApplyToneLutRows, true, developed, target_, 0, 0, &tables, nullptr, 0, 0,
                                     nullptr));
        double developedMid = 0, previewMid = 0;
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                developedMid += Pixel16(developed, x * 2, y * 2)[1] / 65535.0;
                previewMid += develop_test::Pixel8(preview, x, y)[1] / 255.0;
            }
        }
        developedMid /= width * height / 4;
        previewMid /= width * height / 4;
        EXPECT_NEAR(developedMid, previewMid, 0.06);
        developtest::Snapshot("raw_exposure_" + std::to_string(int(stops + 1)) + "_developed", developed, 2);
        developtest::Snapshot("raw_exposure_" + std::to_string(int(stops + 1)) + "_preview", preview, 4);
    }
}

// A black raw frame whose preview is lit would search for an exposure for ever; it
// ends with the exposure of no preview.
TEST_F(RawConversionTest, BlackFrameWithLitPreviewEnds) {
    CImageDataInfo raw;
    Raw(raw, 32, 32, [](int, int, int) { return 0; });
    CImageDataInfo preview;
    developtest::Fill(preview, 16, 16, 3, 1, [](int, int, int) { return 128; });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Convert(raw, RommCamera(1.5, 1.0, 1.2), preview));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(tone_.tone_exposure, 0.0f);
    EXPECT_EQ(Rgb(target_, 5, 5)[1], 0);
}

TEST_F(RawConversionTest, ReportsProgress) {
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    CImageDataInfo raw;
    Raw(raw, 16, 16, [](int x, int, int) { return x * 4000; });
    ASSERT_TRUE(ConvertRawToWorkingImage(target_, tone_, raw, RommCamera(1, 1, 1), CImageDataInfo(), previewProfile_,
                                         [](int done, int total) { calls.emplace_back(done, total); }));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
}

TEST_F(RawConversionTest, RefusedInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CImageDataInfo good;
    Raw(good, 8, 8, [](int, int, int) { return 1000; });
    CImageDataInfo grey, eight, empty;
    developtest::Fill(grey, 8, 8, 1, 2, [](int, int, int) { return 1000; });
    developtest::Fill(eight, 8, 8, 3, 1, [](int, int, int) { return 10; });
    struct Case {
        const char* name;
        const CImageDataInfo* raw;
        std::function<void(RAW_COLOR_INFO&)> change;
    } cases[] = {
        {"one channel", &grey, [](RAW_COLOR_INFO&) {}},
        {"8-bit", &eight, [](RAW_COLOR_INFO&) {}},
        {"no image", &empty, [](RAW_COLOR_INFO&) {}},
        {"zero first camera row", &good, [](RAW_COLOR_INFO& c) { c.camera[0] = c.camera[1] = c.camera[2] = 0; }},
        {"zero multiplier", &good, [](RAW_COLOR_INFO& c) { c.multipliers[1] = 0; }},
        {"negative multiplier", &good, [](RAW_COLOR_INFO& c) { c.multipliers[2] = -1; }},
        {"NaN multiplier", &good, [&](RAW_COLOR_INFO& c) { c.multipliers[0] = nan; }},
        {"NaN in the camera matrix", &good, [&](RAW_COLOR_INFO& c) { c.camera[5] = nan; }},
        {"camera rows that cannot be inverted", &good,
         [](RAW_COLOR_INFO& c) { std::copy(c.camera, c.camera + 3, c.camera + 3); }},
    };
    for (const Case& c : cases) {
        RAW_COLOR_INFO color = SrgbCamera(2, 1, 1.5);
        c.change(color);
        EXPECT_FALSE(Convert(*c.raw, color)) << c.name;
    }
}

}  // namespace
