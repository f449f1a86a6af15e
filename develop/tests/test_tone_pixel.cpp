// The per-pixel develop of the tone stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "develop/raw_tone_data.h"
#include "develop/tests/develop_test_env.h"
#include "develop/tone_pixel.h"
#include "imageprocess/data_tables.h"

namespace {

using namespace ImageProcess;

// The filmic curve with white point xw, capped at 1.
double Filmic(double s, double xw) {
    const double k = FilmicParameter(xw);
    return std::min(FilmicCurve(s, k), 1.0);
}

// Develops one pixel with the block's defaults (raw tone exposure 0, white
// anchor 1) and the given record.
void Develop(const float in[3], const REGION_PARAMS& record, float out[3],
             const DEVELOP_PARAMS& params = DEVELOP_PARAMS(), const uint16_t* lum = nullptr) {
    float pixel[4] = {in[0], in[1], in[2], 0.0f};
    const uint16_t zero[4] = {};
    ApplyToneToPixel(pixel, lum ? lum : zero, record, params, params.raw_tone);
    std::memcpy(out, pixel, 3 * sizeof(float));
}

TEST(TonePixel, NeutralRecordIsTheFilmicCurveAndTheEncoding) {
    const REGION_PARAMS none;
    for (float p : {0.0f, 0.0005f, 0.01f, 0.18f, 0.5f, 0.9f, 1.0f}) {
        const float in[3] = {p, p, p};
        float out[3];
        Develop(in, none, out);
        const double expected = SrgbEncode(Filmic(p, 1.0));
        for (float v : out) EXPECT_NEAR(v, expected, 2e-6) << p;
    }
    // Exposure +1 without tone adjustments: gain 2 and the white point follows (xw = 2).
    REGION_PARAMS brighter;
    brighter.exposure = 1.0f;
    const float in[3] = {0.2f, 0.2f, 0.2f};
    float out[3];
    Develop(in, brighter, out);
    EXPECT_NEAR(out[0], SrgbEncode(Filmic(0.4, 2.0)), 2e-6);
    // The curve reaches exactly 1 at the white point and stays there.
    REGION_PARAMS hot;
    hot.exposure = 3.5f;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    Develop(white, hot, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_EQ(std::lrint(out[0] * 65535.0f), 65535);
    Develop(white, none, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
}

TEST(TonePixel, HueKeepingAndGreyPixels) {
    const REGION_PARAMS none;
    struct Case {
        float rgb[3];
    } cases[] = {{{0.3f, 0.1f, 0.1f}}, {{0.05f, 0.4f, 0.05f}}, {{0.6f, 0.6f, 0.2f}}, {{0.5f, 0.2f, 0.05f}}};
    for (const Case& c : cases) {
        float out[3];
        Develop(c.rgb, none, out);
        // Channels that were equal stay equal.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (c.rgb[i] == c.rgb[j]) {
                    EXPECT_EQ(out[i], out[j]) << i << j;
                }
        // The middle channel keeps its logarithmic place between min and max.
        float lo = std::min({c.rgb[0], c.rgb[1], c.rgb[2]}), hi = std::max({c.rgb[0], c.rgb[1], c.rgb[2]});
        if (lo == hi) continue;
        for (int i = 0; i < 3; ++i) {
            const float mid = c.rgb[i];
            if (mid == lo || mid == hi) continue;
            double lin[3];
            for (int k = 0; k < 3; ++k) lin[k] = SrgbDecode(out[k]);
            const double lo2 = std::min({lin[0], lin[1], lin[2]}), hi2 = std::max({lin[0], lin[1], lin[2]});
            EXPECT_NEAR(std::log(lin[i] / hi2) / std::log(lo2 / hi2), std::log(mid / hi) / std::log(lo / hi),
                        1e-3);
        }
    }
}

TEST(TonePixel, LocalToneCurveAndBlackPixels) {
    float a[3], b[3];
    // A black pixel with tone adjustments stays black (no division by its zero
    // luminance).
    REGION_PARAMS shadows;
    shadows.shadows = 0.8f;
    shadows.clarity = 0.5f;
    shadows.tone_on = 1;
    const float black[3] = {0.0f, 0.0f, 0.0f};
    const uint16_t dark[4] = {0, 0, 0, 0};
    Develop(black, shadows, a, DEVELOP_PARAMS(), dark);
    for (float v : a) EXPECT_EQ(v, 0.0f);
    // Positive shadows lift a dark pixel whose local base is dark.
    const float shadow[3] = {0.01f, 0.01f, 0.01f};
    const uint16_t shadow_lum[4] = {44000, 44000, 0, 0};
    Develop(shadow, shadows, a, DEVELOP_PARAMS(), shadow_lum);
    Develop(shadow, REGION_PARAMS(), b);
    EXPECT_GT(a[0], b[0] * 1.05f);
}

// Texture scales the fine detail band: 1 + 2 x texture when it is 0 or more,
// 1 + 0.75 x texture below. A patch of grey pixels (the hue step leaves them
// alone) with detail of both signs, through the reference and the kernel the
// renderer picks, against the formula: the detail moves the local tone target
// z, the gain is 10^z / Y, and the output is the encoded filmic curve of 10^z
// with the white point at the gain.
TEST(TonePixel, TextureScalesTheFineDetailByTheFormula) {
    const DataTables* data = GetDataTables();
    ASSERT_NE(data, nullptr);
    const float* domain = data->Get<float>(DATA_SLOT_TONE_DOMAIN);
    ASSERT_NE(domain, nullptr);
    struct Case {
        float grey, texture;
        int base, coarse, fine;
    } cases[] = {
        // Bases about mid grey (57400: 0.18), a shadow (52000: 0.05) and a light tone (62000: 0.47).
        {0.2f, -1.0f, 57400, 0, 4000},    {0.2f, -1.0f, 57400, 0, -4000},  {0.2f, -0.6f, 57400, 1500, 3000},
        {0.05f, -0.3f, 52000, -900, -5000}, {0.5f, -0.8f, 62000, 0, 2500}, {0.2f, 0.5f, 57400, 0, 2000},
        {0.2f, 0.0f, 57400, 700, -4000},
    };
    const int count = int(std::size(cases));
    TONE_PIXELS patch;
    ASSERT_TRUE(patch.Resize(count));
    std::vector<double> expected;
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        for (int k = 0; k < 3; ++k) patch[TONE_R + k][i] = c.grey;
        patch[TONE_BASE][i] = domain[c.base];
        patch[TONE_COARSE][i] = float(c.coarse);
        patch[TONE_FINE][i] = float(c.fine);
        REGION_PARAMS r;
        r.texture = c.texture;
        r.tone_on = 1;
        SetToneRecord(patch, i, r);
        const double factor = c.texture >= 0 ? 1 + 2.0 * c.texture : 1 + 0.75 * c.texture;
        const double z = domain[c.base] + (c.coarse + factor * c.fine) * 6.0 / 65535.0;
        const double target = std::pow(10.0, z);
        expected.push_back(SrgbEncode(Filmic(target, std::clamp(target / c.grey, 1.0, 7.241657))));
    }
    patch.Pad(count);
    const TONE_CONSTANTS constants = MakeToneConstants(DEVELOP_PARAMS(), DEVELOP_PARAMS().raw_tone);
    const size_t room = size_t(patch.Capacity());
    std::vector<float> got(room * 3);
    float* const out[3] = {&got[0], &got[room], &got[2 * room]};
    for (TonePixelsFunction* kernel : {TonePixelsReference, PickTonePixels()}) {
        kernel(patch, count, constants, out);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k][i], expected[i], 2e-5)
                    << "texture " << cases[i].texture << ", fine detail " << cases[i].fine;
    }
}

TEST(TonePixel, LevelsCurveKnots) {
    // Knots at log10 0.05, 0.5, 0.95 as the block's defaults have them.
    const float k0 = std::log10(0.05f), k1 = std::log10(0.5f), k2 = std::log10(0.95f);
    REGION_PARAMS r;
    r.highlights = -1.0f;
    const float c = 0.6f * (k2 - k1);
    float lanes[4] = {k1 - 2 * c, k0, k1, k2};  // a value well below the highlights
    ApplyLevelsCurve(lanes, r);
    EXPECT_FLOAT_EQ(lanes[0], k1 - 2 * c);
    EXPECT_NEAR(lanes[3], k2 - c, 1e-6) << "the white knot moves by the full amount";
    r = REGION_PARAMS();
    r.shadows = 1.0f;
    float low[4] = {k0 - 1.0f, k0, k1, k2};
    ApplyLevelsCurve(low, r);
    EXPECT_NEAR(low[0], k0 - 1.0f + 0.6f * (k1 - k0), 1e-6) << "below the shadow knot: full lift";
    EXPECT_NEAR(low[1], k0 + 0.6f * (k1 - k0), 1e-6);
    r = REGION_PARAMS();
    r.midtones = 1.0f;
    float mid[4] = {k1, k0, k1, k2};
    ApplyLevelsCurve(mid, r);
    EXPECT_NEAR(mid[0], k1 + (k2 - k1) * 0.3333333f, 1e-6);
    EXPECT_NEAR(mid[1], k0, 1e-6) << "the shadow knot stays";
}

TEST(TonePixel, BlacksActSymmetrically) {
    // A block whose black anchor is 0.02, with levels 0.05 / 0.5 / 0.95 and gain 1.
    DEVELOP_PARAMS p;
    p.raw_tone.levels[1] = 0.02f;
    const double bk = 0.02, b = 0.05, m = 0.5;
    const float in[3] = {0.02f, 0.02f, 0.02f};
    struct Case {
        float blacks;
        double expected;  // the value reaching the filmic curve
    } cases[] = {
        {0.5f, bk + 0.25 * (b - bk)}, {1.0f, bk + (b - bk)}, {-0.5f, 0.0}, {-0.1f, bk - 0.01 * (b + m) / 2}};
    for (const Case& c : cases) {
        REGION_PARAMS r;
        r.blacks = c.blacks;
        float out[3];
        Develop(in, r, out, p);
        const double s = InverseFilmicCurve(SrgbDecode(out[0]), FilmicParameter(1.0));
        EXPECT_NEAR(s, c.expected, 2e-5) << c.blacks;
    }
}

TEST(TonePixel, WhiteBalanceSaturationAndColourCorrectionDirections) {
    const float in[3] = {0.3f, 0.2f, 0.1f};
    float neutral[3], out[3];
    Develop(in, REGION_PARAMS(), neutral);
    REGION_PARAMS grey;
    grey.saturation = -1.0f;
    Develop(in, grey, out);
    EXPECT_NEAR(out[0], out[1], 1e-6);
    EXPECT_NEAR(out[1], out[2], 1e-6);
    // Warmer gains raise red against blue.
    REGION_PARAMS warm;
    warm.wb_on = 1;
    const float gains[4] = {1.1f, 1.0f, 0.85f, 0.95f};
    std::memcpy(warm.wb_gain, gains, sizeof gains);
    Develop(in, warm, out);
    EXPECT_GT(out[0] / out[2], neutral[0] / neutral[2]);
    // Colour correction: a positive red hue pushes a red-orange towards yellow;
    // positive red saturation makes it more saturated.
    DEVELOP_PARAMS cc;
    cc.cc_active = 1;
    cc.cc_hue[0] = 0.8f;
    Develop(in, REGION_PARAMS(), out, cc);
    EXPECT_GT(out[1], neutral[1]);
    DEVELOP_PARAMS cs;
    cs.cc_active = 1;
    cs.cc_saturation[0] = 0.8f;
    Develop(in, REGION_PARAMS(), out, cs);
    EXPECT_LT(out[2], neutral[2]);
}

// Random pixels with settings that differ from lane to lane: every
// instruction set gives the reference's bits.
TEST(TonePixel, EveryInstructionSetGivesTheSameBits) {
    uint32_t seed = 99;
    auto next = [&](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1 << 24);
    };
    const int count = 1003;
    TONE_PIXELS pixels;
    ASSERT_TRUE(pixels.Resize(count));
    for (int i = 0; i < count; ++i) {
        float rgb[3] = {next(0, 1), next(0, 1), next(0, 1)};
        if (i % 17 == 0) rgb[1] = rgb[2] = rgb[0];
        if (i % 29 == 0) rgb[0] = rgb[1] = rgb[2] = 0.0f;
        for (int c = 0; c < 3; ++c) pixels[TONE_R + c][i] = rgb[c];
        pixels[TONE_BASE][i] = next(-6, 0);
        pixels[TONE_COARSE][i] = next(-3000, 3000);
        pixels[TONE_FINE][i] = next(-3000, 3000);
        auto maybe = [&](float low, float high) { return next(0, 1) < 0.5f ? 0.0f : next(low, high); };
        REGION_PARAMS r;
        r.exposure = maybe(-4, 4), r.saturation = maybe(-1, 1);
        r.highlights = maybe(-1, 1), r.shadows = maybe(-1, 1), r.midtones = maybe(-1, 1);
        r.clarity = maybe(-1, 1), r.texture = maybe(-1, 1);
        r.whites = maybe(-1, 1), r.blacks = maybe(-1, 1), r.contrast = maybe(-1, 1);
        r.wb_on = next(0, 1) < 0.5f;
        for (float& g : r.wb_gain) g = next(0.7f, 1.3f);
        r.tone_on =
            r.highlights != 0 || r.shadows != 0 || r.midtones != 0 || r.clarity != 0 || r.texture != 0;
        SetToneRecord(pixels, i, r);
    }
    pixels.Pad(count);
    DEVELOP_PARAMS params;
    params.cc_active = 1;
    params.cc_hue[0] = 0.3f, params.cc_hue[2] = -0.5f, params.cc_saturation[1] = 0.4f;
    RAW_TONE_DATA tone = params.raw_tone;
    tone.tone_exposure = 1.0f;
    const TONE_CONSTANTS constants = MakeToneConstants(params, tone);
    const size_t room = size_t(pixels.Capacity());
    std::vector<float> expected(room * 3), got(room * 3);
    float* const expected_out[3] = {&expected[0], &expected[room], &expected[2 * room]};
    float* const got_out[3] = {&got[0], &got[room], &got[2 * room]};
    TonePixelsReference(pixels, count, constants, expected_out);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < count; ++i) ASSERT_TRUE(std::isfinite(expected_out[c][i]));
    develop_test::ForEachInstructionSet(
        PickTonePixels, TonePixelsReference, TonePixelsSse41, TonePixelsAvx2,
        [&](const char* name, TonePixelsFunction* kernel) {
            kernel(pixels, count, constants, got_out);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::memcmp(got_out[c], expected_out[c], count * sizeof(float)), 0) << name;
        },
        TonePixelsAvx512, true);
}

}  // namespace

// Kernels that take several groups of lanes at a time: a row that ends inside
// a batch, a step that only one group of a batch asks for, and black, zero and
// full-scale channels, each against the reference, pixel by pixel.
TEST(TonePixel, BatchesOfGroupsKeepEveryPixelsBits) {
    struct Case {
        const char* name;
        int count;
        int settings_at;  // the only pixel with settings (-1: none)
    };
    const Case cases[] = {
        {"one pixel", 1, 0},
        {"row ends inside the first group", 5, 4},
        {"row ends one past a group", 9, 8},
        {"row ends inside a batch", 45, 44},
        {"only the last group of a batch asks", 32, 27},
        {"only the first group of a batch asks", 40, 3},
        {"neutral record", 37, -1},
    };
    const float levels[] = {0.0f, 1.0f, 0.5f, 0.0031308f, 0.25f};
    DEVELOP_PARAMS params;
    params.cc_active = 1;
    params.cc_hue[1] = 0.4f, params.cc_saturation[0] = -0.3f;
    const TONE_CONSTANTS constants = MakeToneConstants(params, params.raw_tone);
    for (const Case& c : cases) {
        TONE_PIXELS pixels;
        ASSERT_TRUE(pixels.Resize(c.count));
        for (int i = 0; i < c.count; ++i) {
            // Black, white, grey and saturated pixels in turn.
            for (int ch = 0; ch < 3; ++ch) pixels[TONE_R + ch][i] = levels[(i + (i % 3 == 2 ? ch : 0)) % 5];
            pixels[TONE_BASE][i] = -float(i % 7);
            pixels[TONE_COARSE][i] = i % 2 ? 32767.0f : -32768.0f;
            pixels[TONE_FINE][i] = 0.0f;
            REGION_PARAMS r;
            if (i == c.settings_at) {
                r.exposure = 1.5f, r.saturation = 1.0f, r.highlights = -1.0f, r.shadows = 1.0f;
                r.midtones = -1.0f, r.clarity = 1.0f, r.texture = -1.0f, r.whites = 1.0f, r.blacks = -1.0f;
                r.contrast = 1.0f, r.wb_on = 1, r.tone_on = 1;
                r.wb_gain[0] = 1.3f, r.wb_gain[2] = 0.7f;
            }
            SetToneRecord(pixels, i, r);
        }
        pixels.Pad(c.count);
        const size_t room = size_t(pixels.Capacity());
        std::vector<float> expected(room * 3), got(room * 3, -1.0f);
        float* const expected_out[3] = {&expected[0], &expected[room], &expected[2 * room]};
        float* const got_out[3] = {&got[0], &got[room], &got[2 * room]};
        TonePixelsReference(pixels, c.count, constants, expected_out);
        develop_test::ForEachInstructionSet(
            PickTonePixels, TonePixelsReference, TonePixelsSse41, TonePixelsAvx2,
            [&](const char* name, TonePixelsFunction* kernel) {
                kernel(pixels, c.count, constants, got_out);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(std::memcmp(got_out[ch], expected_out[ch], c.count * sizeof(float)), 0)
                        << c.name << ", " << name << ", channel " << ch;
            },
            TonePixelsAvx512, true);
    }
}
