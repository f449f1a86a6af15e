// The raw tone state: filmic curve and its tables, anchors, the linear working
// image of a decoded picture and its display copy, the luminance plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "develop/raw_tone_data.h"
#include "develop/raw_tone_kernels.h"
#include "develop/tests/develop_test_env.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/cpu_features.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/resize.h"
#include "platform/thread/system_info.h"
#include "tests/support/instruction_sets.h"

namespace {

using namespace ImageProcess;
using develop_test::Pixel16;
using develop_test::Pixel8;

RAW_TONE_DATA RecordWith(float exposure, float white) {
    RAW_TONE_DATA record;
    record.tone_exposure = exposure;
    record.white = white;
    EXPECT_TRUE(record.BuildLuts());
    return record;
}

TEST(FilmicCurve, WhitePointAndParameter) {
    struct Case {
        double white, k;
    } cases[] = {{1.0, 1.81}, {2.0, 2.195}, {kFilmicMaxWhite, 2.43}};
    for (const Case& c : cases) {
        const double k = FilmicParameter(c.white);
        EXPECT_NEAR(k, c.k, 1e-4) << c.white;
        EXPECT_NEAR(FilmicCurve(c.white, k), 1.0, 1e-12) << c.white;
        for (double y : {0.0, 0.001, 0.18, 0.5, 0.999})
            EXPECT_NEAR(FilmicCurve(InverseFilmicCurve(y, k), k), y, 1e-12) << c.white << " " << y;
    }
}

TEST(FilmicLuts, TablesOfTheCurve) {
    // Exposure 3 with white 1 clamps W to 7.241657: inputs from W / 8 on give 1.
    const RAW_TONE_DATA record = RecordWith(3.0f, 1.0f);
    const double c = 8.0, w = kFilmicMaxWhite, k = FilmicParameter(w);
    const int first_white = static_cast<int>(std::ceil(w / c * 65535.0));
    for (int i : {0, 1, 100, 5000, 30000, first_white - 1}) {
        const double y = FilmicCurve(i * c / 65535.0, k);
        EXPECT_FLOAT_EQ(record.tone_lut_f->data[i], float(y)) << i;
        EXPECT_EQ(record.tone_lut->data[i], std::nearbyint(y * 65535.0)) << i;
        EXPECT_EQ(record.display_lut->data[i], std::nearbyint(SrgbEncode(y) * 65535.0)) << i;
    }
    for (int i = first_white; i < 65536; ++i) {
        ASSERT_EQ(record.tone_lut->data[i], 65535) << i;
        ASSERT_EQ(record.tone_lut_f->data[i], 1.0f) << i;
    }
    for (int i = 1; i < 65536; ++i) {
        ASSERT_GE(record.tone_lut->data[i], record.tone_lut->data[i - 1]);
        ASSERT_GE(record.inverse_lut->data[i], record.inverse_lut->data[i - 1]);
    }
    EXPECT_EQ(record.inverse_lut->data[0], 0);
    EXPECT_EQ(record.inverse_lut->data[65535], std::nearbyint(w / c * 65535.0));
    // The ordinary state (exposure 1, white 1): W = 2, the inverse reaches full scale,
    // and display then inverse comes back to the input.
    const RAW_TONE_DATA ordinary = RecordWith(1.0f, 1.0f);
    EXPECT_EQ(ordinary.inverse_lut->data[65535], 65535);
    for (int i : {2000, 10000, 40000, 65000})
        EXPECT_NEAR(ordinary.inverse_lut->data[ordinary.display_lut->data[i]], i, 0.01 * i) << i;
}

// The tables are filled in column bands: every entry the same whatever their number.
TEST(FilmicLuts, TheSameTablesForAnyNumberOfBands) {
    std::vector<uint16_t> linear[2], display[2], inverse[2];
    std::vector<float> linear_f[2];
    for (unsigned processors : {1u, 3u, 8u, 16u}) {
        platform::SetProcessorCountOverride(processors);
        const int k = processors == 1 ? 0 : 1;
        linear[k].assign(65536, 1), display[k].assign(65536, 1), inverse[k].assign(65536, 1);
        linear_f[k].assign(65536, -1.0f);
        FillFilmicLuts(2.5, 1.3, linear[k].data(), linear_f[k].data(), display[k].data(), inverse[k].data());
        if (k == 0) continue;
        EXPECT_EQ(linear[1], linear[0]) << processors;
        EXPECT_EQ(linear_f[1], linear_f[0]) << processors;
        EXPECT_EQ(display[1], display[0]) << processors;
        EXPECT_EQ(inverse[1], inverse[0]) << processors;
    }
    platform::SetProcessorCountOverride(0);
}

TEST(FilmicLuts, CopiesShareTablesAndOutliveTheOriginal) {
    auto* first = new RAW_TONE_DATA(RecordWith(1.0f, 1.0f));
    RAW_TONE_DATA copy;
    copy = *first;
    EXPECT_EQ(copy.tone_lut.get(), first->tone_lut.get());
    // Rebuilding the original rewrites the shared tables in place.
    first->tone_exposure = 2.0f;
    ASSERT_TRUE(first->BuildLuts());
    EXPECT_EQ(copy.tone_lut.get(), first->tone_lut.get());
    const uint16_t rebuilt = copy.tone_lut->data[20000];
    delete first;
    ASSERT_NE(copy.tone_lut_f, nullptr);
    EXPECT_EQ(copy.tone_lut->data[20000], rebuilt);
    EXPECT_EQ(copy.inverse_lut->count, 65536u);
}

TEST(OrderChannels, TiesFollowTheChannelOrder) {
    struct Case {
        float a[3];
        int min, mid, max;
        bool grey;
    } cases[] = {
        {{1, 2, 3}, 0, 1, 2, false}, {{3, 2, 1}, 2, 1, 0, false},
        {{2, 3, 1}, 2, 0, 1, false}, {{5, 5, 1}, 2, 1, 0, false},  // the first of the largest is the maximum
        {{1, 1, 5}, 0, 1, 2, false},  // the lower of two equal smallest is the minimum
        {{5, 1, 1}, 1, 2, 0, false}, {{4, 4, 4}, 1, 2, 0, true},
    };
    for (const Case& c : cases) {
        float sorted[4];
        CHANNEL_ORDER order;
        OrderChannels(c.a, sorted, order);
        EXPECT_EQ(order.min, c.min) << c.a[0] << c.a[1] << c.a[2];
        EXPECT_EQ(order.mid, c.mid) << c.a[0] << c.a[1] << c.a[2];
        EXPECT_EQ(order.max, c.max) << c.a[0] << c.a[1] << c.a[2];
        EXPECT_EQ(order.grey, c.grey);
        EXPECT_EQ(sorted[0], c.a[c.min]);
        EXPECT_EQ(sorted[2], c.a[c.max]);
        EXPECT_EQ(sorted[3], 1.0f);
    }
}

// The display tone map in double precision, as the record's tables define it.
void ToneMapReference(const uint16_t in[3], const RAW_TONE_DATA& record, double out[3]) {
    float a[3] = {float(in[0]), float(in[1]), float(in[2])}, sorted[4];
    CHANNEL_ORDER order;
    OrderChannels(a, sorted, order);
    if (order.grey) {
        for (int k = 0; k < 3; ++k) out[k] = record.display_lut->data[in[0]];
        return;
    }
    const double f = record.tone_lut_f->data[in[order.min]];
    const double g = record.tone_lut_f->data[in[order.max]];
    const double a_min = std::max(sorted[0] / 65535.0, 0.001);
    const double a_mid = std::max(sorted[1] / 65535.0, 0.001);
    const double a_max = std::max(sorted[2] / 65535.0, 0.001);
    const double fc = std::max(f, 0.00023123578), gc = std::max(g, 0.00023123578);
    const double spread = std::log(a_min / a_max);
    double value[3];
    value[order.min] = f;
    value[order.max] = g;
    value[order.mid] = spread == 0 ? gc : gc * std::pow(a_mid / a_max, std::log(fc / gc) / spread);
    for (int k = 0; k < 3; ++k) out[k] = SrgbEncode(value[k]) * 65535.0;
}

TEST(ToneMapPixel, FollowsTheCurveKeepingTheHue) {
    const RAW_TONE_DATA record = RecordWith(1.0f, 1.0f);
    const TONE_LUT_PAIR tables{record.tone_lut_f->data, record.display_lut->data};
    const uint16_t pixels[][3] = {
        {0, 0, 0},         {1000, 1000, 1000}, {65535, 65535, 65535}, {30000, 12000, 5000},
        {100, 20000, 300}, {65535, 0, 0},      {40, 50, 60},  // all below the input floor
        {9000, 9000, 200}, {200, 9000, 9000},  {12, 3000, 65535},
    };
    for (const auto& in : pixels) {
        uint16_t out[3];
        ToneMapPixel(in, out, tables);
        double expected[3];
        ToneMapReference(in, record, expected);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], expected[k], 1.0) << in[0] << " " << in[1] << " " << in[2] << " ch " << k;
        if (in[0] == in[1] && in[1] == in[2]) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], record.display_lut->data[in[0]]);
        }
    }
}

// Every path of the row kernel gives the reference's bits, tail lanes included, with
// the extremes' encoding worked out per pixel or taken from its table.
TEST(ToneMapPixel, EveryInstructionSetGivesTheSameBits) {
    const RAW_TONE_DATA record = RecordWith(1.0f, 1.0f);
    const int width = 1237;
    std::vector<uint16_t> source(size_t(width) * 3);
    uint32_t seed = 12345;
    for (auto& v : source) {
        seed = seed * 1664525u + 1013904223u;
        v = uint16_t(seed >> 16);
        if ((seed & 7) == 0) v = v >> 10;  // dark values around the floors
    }
    for (int i = 0; i < 60; i += 3) source[i + 1] = source[i + 2] = source[i];  // greys
    for (int i = 600; i < 660; i += 3) source[i] = 65535;                     // a channel at full scale
    std::vector<uint16_t> encoded(65536);
    FillToneEncodeLut(record.tone_lut_f->data, encoded.data());
    std::vector<uint16_t> expected(source.size()), got(source.size());
    ToneMapRowReference(source.data(), 3, expected.data(), 3, width, record.tone_lut_f->data,
                        record.display_lut->data, nullptr);
    auto check = [&](const char* name, ToneMapRowFunction* kernel) {
        const uint16_t* tables[] = {nullptr, encoded.data()};
        for (const uint16_t* table : tables) {
            std::fill(got.begin(), got.end(), 0);
            kernel(source.data(), 3, got.data(), 3, width, record.tone_lut_f->data, record.display_lut->data, table);
            EXPECT_TRUE(got == expected) << name << (table ? " with" : " without") << " the encoding table";
        }
    };
    check("reference", ToneMapRowReference);
    develop_test::ForEachInstructionSet<ToneMapRowFunction>(PickToneMapRow, ToneMapRowReference, ToneMapRowSse41,
                                                            ToneMapRowAvx2, check, nullptr, true);
}

// Pixels for the pre-tone: every level of each channel in each place with the
// others scattered, pixels a level or two from grey, dark values near the
// floors, greys, both ends of the range.
std::vector<uint16_t> PreToneSample() {
    std::vector<uint16_t> pixels;
    uint32_t seed = 4242;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return uint16_t(seed >> 16);
    };
    for (int place = 0; place < 3; ++place)
        for (int v = 0; v < 65536; ++v) {
            uint16_t p[3] = {next(), next(), next()};
            if (v % 5 == 0) p[(place + 1) % 3] = uint16_t(p[(place + 1) % 3] >> 10);
            p[place] = uint16_t(v);
            pixels.insert(pixels.end(), p, p + 3);
        }
    for (int i = 0; i < 65536; ++i) {
        const uint16_t v = next(), d = uint16_t(1 + (i & 1));
        const uint16_t near[3] = {v, uint16_t(std::min(65535, v + d)), uint16_t(std::max(0, v - d))};
        for (int k = 0; k < 3; ++k) pixels.push_back(near[(i + k) % 3]);
        const uint16_t dark[3] = {uint16_t(next() & 63), uint16_t(next() & 7), uint16_t(next() & 1023)};
        pixels.insert(pixels.end(), dark, dark + 3);
        pixels.insert(pixels.end(), {v, v, v});
    }
    const uint16_t ends[][3] = {{0, 0, 0}, {65535, 65535, 65535}, {0, 65535, 0}, {65535, 0, 1}, {0, 1, 65535}};
    for (const auto& p : ends) pixels.insert(pixels.end(), p, p + 3);
    return pixels;
}

// Pre-tone tables no data pack holds: falling, zero, huge, infinite and NaN
// entries, which the lane kernel must leave to the library.
struct StrangePreToneTables {
    std::vector<float> t1, t2;
    StrangePreToneTables() : t1(65536), t2(65536) {
        for (int v = 0; v < 65536; ++v) {
            t1[v] = float(std::fabs(std::sin(v * 0.37)) * 3.0);
            t2[v] = float(1.0 - v / 65535.0);
        }
        t1[5] = 0.0f, t1[6] = 1e30f, t1[7] = std::numeric_limits<float>::infinity();
        t2[8] = std::numeric_limits<float>::quiet_NaN(), t2[9] = 1e30f, t2[10] = 0.0f;
    }
};

// The data pack's pre-tone tables (both states) and the strange ones, named.
struct PreToneTableSet {
    const char* what;
    const float *t1, *t2;
};
std::vector<PreToneTableSet> PreToneTableSets(const StrangePreToneTables& odd) {
    const DataTables& data = *GetDataTables();
    return {{"pack", data.Get<float>(DATA_SLOT_PRETONE_DECODE), data.Get<float>(DATA_SLOT_PRETONE)},
            {"pack, hdr", data.Get<float>(DATA_SLOT_PRETONE_DECODE), data.Get<float>(DATA_SLOT_PRETONE_HDR)},
            {"strange", odd.t1.data(), odd.t2.data()}};
}

// The pre-tone rows on every instruction set give the C library path's bits,
// with the data pack's tables (both states) and with strange ones (falling,
// zero, huge, infinite and NaN entries) that the lane kernel must leave to the
// library; in place too, and for four-channel rows.
TEST(PreToneRows, EveryInstructionSetGivesTheLibraryBits) {
    const StrangePreToneTables odd;
    const std::vector<PreToneTableSet> tables = PreToneTableSets(odd);
    std::vector<uint16_t> sample = PreToneSample();
    const unsigned char kOdd[][3] = {{5, 6, 7}, {8, 9, 10}, {5, 9, 200}, {7, 8, 100}};
    for (const auto& p : kOdd) sample.insert(sample.end(), {p[0], p[1], p[2]});
    const int width = int(sample.size() / 3);
    const struct {
        const char* name;
        PreToneMidFunction* kernel;
        unsigned features;
    } paths[] = {{"sse2", PreToneMidSse2, CPU_FEATURE_SSE2},
                 {"avx2", PreToneMidAvx2, CPU_FEATURE_SSE2 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2},
                 {"avx-512", PreToneMidAvx512,
                  CPU_FEATURE_SSE2 | CPU_FEATURE_AVX | CPU_FEATURE_AVX2 | CPU_FEATURE_AVX512}};
    for (const PreToneTableSet& t : tables) {
        ASSERT_TRUE(t.t1 && t.t2) << t.what;
        std::vector<uint16_t> expected(sample.size());
        PreToneRowReference(sample.data(), 3, expected.data(), 3, width, t.t1, t.t2);
        for (const auto& path : paths) {
            if (!test_support::HasInstructionSet(path.features, path.name)) continue;
            SetCpuFeatureOverride(path.features);
            EXPECT_EQ(PickPreToneMid(), path.kernel) << path.name;
            PRETONE_TABLES user{t.t1, t.t2};
            CImageDataInfo source(width, 1, 3, 2, IMAGE_STORAGE_BUFFER), target(width, 1, 3, 2, IMAGE_STORAGE_BUFFER);
            std::copy(sample.begin(), sample.end(), &Pixel16(source, 0, 0)[0]);
            EXPECT_TRUE(ParallelRowsPair(PreToneRows, true, target, source, 0, 0, &user, nullptr, 0, 0, nullptr));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), &Pixel16(target, 0, 0)[0]))
                << t.what << ", " << path.name;
            EXPECT_TRUE(ParallelRowsPair(PreToneRows, true, source, source, 0, 0, &user, nullptr, 0, 0, nullptr));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), &Pixel16(source, 0, 0)[0]))
                << t.what << ", " << path.name << ", in place";
            // Four channels: the fourth sample of the target is left alone.
            CImageDataInfo four(64, 1, 4, 2, IMAGE_STORAGE_BUFFER), four_out(64, 1, 4, 2, IMAGE_STORAGE_BUFFER);
            for (int x = 0; x < 64; ++x) {
                for (int c = 0; c < 3; ++c) Pixel16(four, x, 0)[c] = sample[size_t(x) * 3 + c];
                Pixel16(four, x, 0)[3] = 7;
                Pixel16(four_out, x, 0)[3] = 9;
            }
            EXPECT_TRUE(ParallelRowsPair(PreToneRows, true, four_out, four, 0, 0, &user, nullptr, 0, 0, nullptr));
            for (int x = 0; x < 64; ++x) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(Pixel16(four_out, x, 0)[c], expected[size_t(x) * 3 + c]) << t.what << " x " << x;
                EXPECT_EQ(Pixel16(four_out, x, 0)[3], 9);
            }
            ClearCpuFeatureOverride();
        }
    }
}

// A photo repeats its colours: pixels met again, in the same row and in later rows,
// near neighbours of each other in the band's memo, give the bits their first
// meeting gave, including the ones the lane kernel left to the library (strange
// tables) and in place.
TEST(PreToneRows, RepeatedColoursGiveTheBitsOfTheirFirstMeeting) {
    const StrangePreToneTables odd;
    const std::vector<PreToneTableSet> tables = PreToneTableSets(odd);
    // A palette of colours from the sample (greys, near-greys, darks, ends) and
    // the strange tables' entries, drawn with repeats; pairs of colours that
    // differ only in their last sample share most of a key.
    const std::vector<uint16_t> sample = PreToneSample();
    std::vector<std::array<uint16_t, 3>> palette;
    for (size_t i = 0; i + 3 <= sample.size() && palette.size() < 3000; i += 3 * 97)
        palette.push_back({sample[i], sample[i + 1], sample[i + 2]});
    for (uint16_t a : {5, 8, 9, 200})
        for (uint16_t b : {5, 8, 9, 300}) palette.push_back({a, b, uint16_t(a + b)});
    for (size_t i = 0, n = palette.size(); i < n; ++i)
        palette.push_back({palette[i][0], palette[i][1], uint16_t(palette[i][2] ^ 1)});
    const int width = 701, height = 40;
    CImageDataInfo source(width, height, 3, 2, IMAGE_STORAGE_BUFFER);
    uint32_t seed = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Runs of one colour, then jumps across the palette.
            const size_t pick = (seed >> 8) % 4 == 0 ? (seed >> 12) % palette.size() : (size_t(x) / 3 + y) % palette.size();
            std::copy(palette[pick].begin(), palette[pick].end(), &Pixel16(source, x, y)[0]);
        }
    for (const auto& t : tables) {
        CImageDataInfo expected(width, height, 3, 2, IMAGE_STORAGE_BUFFER);
        for (int y = 0; y < height; ++y)
            PreToneRowReference(&Pixel16(source, 0, y)[0], 3, &Pixel16(expected, 0, y)[0], 3, width, t.t1, t.t2);
        PRETONE_TABLES user{t.t1, t.t2};
        CImageDataInfo target(width, height, 3, 2, IMAGE_STORAGE_BUFFER), in_place;
        in_place.CopyFrom(source);
        ASSERT_TRUE(ParallelRowsPair(PreToneRows, true, target, source, 0, 0, &user, nullptr, 0, 0, nullptr));
        ASSERT_TRUE(ParallelRowsPair(PreToneRows, true, in_place, in_place, 0, 0, &user, nullptr, 0, 0, nullptr));
        for (int y = 0; y < height; ++y) {
            const size_t row = size_t(width) * 3;
            EXPECT_TRUE(std::equal(&Pixel16(expected, 0, y)[0], &Pixel16(expected, 0, y)[0] + row,
                                   &Pixel16(target, 0, y)[0]))
                << t.what << ", row " << y;
            EXPECT_TRUE(std::equal(&Pixel16(expected, 0, y)[0], &Pixel16(expected, 0, y)[0] + row,
                                   &Pixel16(in_place, 0, y)[0]))
                << t.what << ", in place, row " << y;
        }
    }
}

// A small sRGB chart: grey ramp, saturated and muted colours, near black.
void FillChart(CImageDataInfo& image) {
    const int colours[][3] = {{115, 82, 68},  {194, 150, 130}, {98, 122, 157},  {87, 108, 67},
                              {214, 126, 44}, {80, 91, 166},   {193, 90, 99},   {8, 133, 161},
                              {231, 199, 31}, {56, 61, 150},   {255, 0, 0},     {10, 250, 120},
                              {0, 0, 0},      {3, 2, 1},       {255, 255, 255}, {40, 200, 220}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int rgb[3];
            if (y < image.height / 2) {
                for (int& c : rgb) c = x * 255 / (image.width - 1);
            } else {
                const int* colour = colours[(x * 16 / image.width) % 16];
                std::copy(colour, colour + 3, rgb);
            }
            for (int c = 0; c < 3; ++c) {
                const int v = rgb[2 - c];  // B, G, R
                if (image.bytes_per_channel == 2)
                    Pixel16(image, x, y)[c] = uint16_t(v * 257);
                else
                    Pixel8(image, x, y)[c] = uint8_t(v);
            }
        }
    }
}

// An sRGB picture made linear and shown again through the display tone map of
// its own tone state comes back within one 8-bit level: the pre-tone and the
// ordinary tone state are each other's inverse.
TEST(BuildRawToneData, DisplayCopyOfTheWorkingImageReturnsTheSource) {
    for (int depth : {1, 2}) {
        CImageDataInfo source(256, 40, 3, depth, IMAGE_STORAGE_BUFFER);
        FillChart(source);
        CImageDataInfo working;
        RAW_TONE_DATA record;
        ASSERT_TRUE(
            BuildRawToneDataFromImage(working, record, source, ColorProfile::GetBuiltinProfile(0), false));
        EXPECT_EQ(record.source_kind, 1);
        EXPECT_FLOAT_EQ(record.tone_exposure, 1.0f);
        EXPECT_EQ(working.bytes_per_channel, 2);
        EXPECT_EQ(working.channels, 3);
        CImageDataInfo display(working.width, working.height, 3, 2, IMAGE_STORAGE_BUFFER);
        TONE_LUT_PAIR tables{record.tone_lut_f->data, record.display_lut->data};
        ASSERT_TRUE(ParallelRowsPair(ApplyToneLutRows, true, display, working, 0, 0, &tables, nullptr, 0, 0,
                                     nullptr));
        // Back from CameraRGB to sRGB.
        CImageDataInfo back(working.width, working.height, 3, 2, IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(
            ColorProfile::ConvertImageWithProfiles(back, display, 0, 0, *ColorProfile::GetCameraRgbProfile(),
                                                   ColorProfile::GetBuiltinProfile(0), nullptr, nullptr));
        double worst = 0;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double s = depth == 2 ? Pixel16(source, x, y)[c] : Pixel8(source, x, y)[c] * 257.0;
                    worst = std::max(worst, std::fabs(Pixel16(back, x, y)[c] - s));
                }
        EXPECT_LE(worst, 257.0) << "depth " << depth;
    }
}

// Rows pre-toned run by run and counted on the way give BuildRawToneData's image
// and record, bit for bit, whatever the runs and the band count (runs too small
// for every band among them).
TEST(BuildRawToneData, RowsPreTonedAndCountedRunByRunGiveTheWholeBuild) {
    CImageDataInfo source(211, 157, 3, 2, IMAGE_STORAGE_BUFFER);
    FillChart(source);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) Pixel16(source, x, y)[1] ^= uint16_t(x * 131 + y * 17);
    CImageDataInfo expected;
    RAW_TONE_DATA expected_record;
    ASSERT_TRUE(BuildRawToneData(expected, expected_record, source, false));
    const std::vector<int> splits[] = {{0, 157}, {0, 5, 16, 100, 157}, {0, 64, 128, 157}};
    for (unsigned processors : {1u, 4u, 8u}) {
        platform::SetProcessorCountOverride(processors);
        for (const std::vector<int>& split : splits) {
            SCOPED_TRACE(testing::Message() << processors << " processors, " << split.size() - 1 << " runs");
            CImageDataInfo target(source.width, source.height, 3, 2, IMAGE_STORAGE_BUFFER);
            HistogramCounter counted(false, false);
            for (size_t k = 0; k + 1 < split.size(); ++k)
                ASSERT_TRUE(PreToneRowRange(target, source, split[k], split[k + 1], false, &counted));
            HISTOGRAM histogram;
            ASSERT_TRUE(counted.Finish(histogram));
            RAW_TONE_DATA record;
            ASSERT_TRUE(FinishRawToneData(record, histogram, false));
            for (int y = 0; y < source.height; ++y)
                ASSERT_EQ(
                    std::memcmp(target.GetPixelPtr(0, y), expected.GetPixelPtr(0, y), size_t(source.width) * 6), 0)
                    << "row " << y;
            EXPECT_EQ(std::memcmp(record.levels, expected_record.levels, sizeof record.levels), 0);
            EXPECT_EQ(std::memcmp(record.anchors, expected_record.anchors, sizeof record.anchors), 0);
            EXPECT_EQ(std::memcmp(record.log_anchors, expected_record.log_anchors, sizeof record.log_anchors), 0);
        }
    }
    platform::SetProcessorCountOverride(0);
}

TEST(BuildRawToneData, RefusesSourcesItCannotPreTone) {
    RAW_TONE_DATA record;
    CImageDataInfo target;
    CImageDataInfo four(8, 8, 4, 2, IMAGE_STORAGE_BUFFER), eight(8, 8, 3, 1, IMAGE_STORAGE_BUFFER), empty;
    std::memset(four.GetPixels(), 0x40, size_t(four.stride) * 8);
    std::memset(eight.GetPixels(), 0x40, size_t(eight.stride) * 8);
    EXPECT_FALSE(BuildRawToneData(target, record, four, false));
    EXPECT_FALSE(BuildRawToneData(target, record, eight, false));
    EXPECT_FALSE(BuildRawToneData(target, record, empty, false));
    EXPECT_EQ(record.source_kind, 0);
    EXPECT_EQ(record.tone_lut, nullptr);
    EXPECT_FALSE(BuildRawToneDataFromImage(target, record, empty, ColorProfile::GetBuiltinProfile(0), false));
    for (const CImageDataInfo* source : {&four, &eight}) {
        ASSERT_TRUE(
            BuildRawToneDataFromImage(target, record, *source, ColorProfile::GetBuiltinProfile(0), false));
        EXPECT_EQ(target.channels, 3);
        EXPECT_EQ(target.bytes_per_channel, 2);
    }
}

TEST(BuildRawToneData, HdrStateUsesTheLargestWhite) {
    CImageDataInfo source(64, 16, 3, 2, IMAGE_STORAGE_BUFFER);
    FillChart(source);
    CImageDataInfo working;
    RAW_TONE_DATA record;
    ASSERT_TRUE(BuildRawToneData(working, record, source, true));
    EXPECT_NEAR(record.tone_exposure, 2.85632, 1e-5);
    // W = 7.241657 / 2^exposure = 1: the curve reaches 1 only at full scale.
    EXPECT_LT(record.tone_lut->data[65000], 65535);
    EXPECT_EQ(record.tone_lut->data[65535], 65535);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_FLOAT_EQ(record.log_levels[lane], std::log10(std::max(record.levels[lane], 1e-6f)));
        EXPECT_FLOAT_EQ(record.log_anchors[lane], std::log10(std::max(record.anchors[lane], 1e-6f)));
    }
}

// A histogram of a few luminance values.
void FillHistogram(HISTOGRAM& histogram, std::initializer_list<std::pair<int, unsigned>> bins) {
    histogram.Reset(true);
    for (auto [bin, count] : bins) {
        histogram.tables[HISTOGRAM_LUMINANCE][bin] += count;
        histogram.pixel_count += int(count);
    }
    histogram.UpdateRanges();
}

TEST(ComputeToneAnchors, AnchorsSplitTheOutputRange) {
    // Under 128 pixels n is 0: the means are the first and last used bins.
    HISTOGRAM few;
    FillHistogram(few, {{1000, 3}, {20000, 50}, {50000, 2}});
    float levels[4], anchors[4];
    ComputeToneAnchors(few, 2.0, 0.0f, 1.0f, levels, anchors);
    EXPECT_FLOAT_EQ(levels[1], 1000 / 65535.0f);
    EXPECT_FLOAT_EQ(levels[2], 50000 / 65535.0f);
    EXPECT_EQ(levels[3], 1.0f);
    EXPECT_EQ(anchors[3], 1.0f);
    // gain = max(1 / bright, 2) = 2, g = 2 x bright, l = 2 x dark.
    const double dark = 1000 / 65535.0, bright = 50000 / 65535.0;
    const double k = FilmicParameter(std::min(2 * bright, kFilmicMaxWhite) < 1 ? 1.0 : 2 * bright);
    const double o = SrgbEncode(FilmicCurve(2 * dark, k)), r = SrgbEncode(FilmicCurve(2 * bright, k));
    const double fractions[3] = {0.05, 0.5, 0.95};
    for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(SrgbEncode(FilmicCurve(anchors[lane] * 2.0, k)), o + fractions[lane] * (r - o), 1e-6);
        if (lane) {
            EXPECT_GT(anchors[lane], anchors[lane - 1]);
        }
    }
    // With 256 x 100 pixels n = 100: the dark mean covers the 100 darkest (whole bins).
    HISTOGRAM many;
    FillHistogram(many, {{100, 60}, {400, 60}, {30000, 25360}, {60000, 120}});
    ComputeToneAnchors(many, 1.0, 0.0f, 1.0f, levels, anchors);
    const double dark_mean = std::exp((60 * std::log(100 / 65535.0) + 60 * std::log(400 / 65535.0)) / 120);
    const double bright_mean = 60000 / 65535.0;
    const double g0 = std::max(1 / bright_mean, 1.0), g = g0 * bright_mean;
    const double k2 = FilmicParameter(std::min(g, kFilmicMaxWhite));
    const double o2 = SrgbEncode(FilmicCurve(g0 * dark_mean, k2)), r2 = SrgbEncode(FilmicCurve(g, k2));
    EXPECT_NEAR(SrgbEncode(FilmicCurve(anchors[1] * g0, k2)), (o2 + r2) / 2, 1e-6);
}

TEST(LuminancePlane, EncodedRommLuminance) {
    CImageDataInfo source(5, 1, 3, 2, IMAGE_STORAGE_BUFFER), plane(5, 1, 1, 2, IMAGE_STORAGE_BUFFER);
    const uint16_t pixels[5][3] = {
        {0, 0, 0}, {65535, 65535, 65535}, {0, 0, 65535}, {0, 65535, 0}, {65535, 0, 0}};
    for (int x = 0; x < 5; ++x) std::copy(pixels[x], pixels[x] + 3, Pixel16(source, x, 0));
    ASSERT_TRUE(
        ParallelRowsPair(LuminancePlaneRows, true, plane, source, 0, 0, nullptr, nullptr, 0, 0, nullptr));
    const uint16_t* encode = GetDataTables()->Get<uint16_t>(DATA_SLOT_LUMINANCE_ENCODE);
    const uint32_t y[5] = {0, 65535, (18876u * 65535 + 32768) >> 16, (46654u * 65535 + 32768) >> 16,
                           (6u * 65535 + 32768) >> 16};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel16(plane, x, 0)[0], encode[y[x]]) << x;
    EXPECT_EQ(Pixel16(plane, 1, 0)[0], 65535) << "white stays within the table (no 32-bit wrap)";
}

// The reduced plane straight from the source equals the full plane shrunk by
// ResizeImage's box, bit for bit, for factors 2 to 4, 8- and 16-bit sources with 3
// and 4 channels, and an offset into the source.
TEST(LuminancePlane, ReducedStraightFromTheSourceAsTheBoxShrinkGivesIt) {
    const struct {
        int factor, channels, bytes;
    } cases[] = {{2, 3, 2}, {3, 4, 2}, {4, 3, 1}, {2, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", " << c.channels << " x " << c.bytes);
        const int w = 60 * c.factor, h = 36 * c.factor, ox = 5, oy = 3;
        CImageDataInfo source(w + ox + 7, h + oy + 2, c.channels, c.bytes, IMAGE_STORAGE_BUFFER);
        uint32_t seed = 12345;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width * c.channels; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Gradients with noise: every rounding of the averages is met.
                const int v = (x * 251 + y * 397 + int(seed >> 20)) % 65536;
                if (c.bytes == 2) reinterpret_cast<uint16_t*>(source.GetPixelPtr(0, y))[x] = uint16_t(v);
                else source.GetPixelPtr(0, y)[x] = uint8_t(v >> 8);
            }
        CImageDataInfo plane(w, h, 1, 2, IMAGE_STORAGE_BUFFER), expected, reduced(w / c.factor, h / c.factor, 1, 2,
                                                                                  IMAGE_STORAGE_BUFFER);
        ASSERT_TRUE(ParallelRowsPair(LuminancePlaneRows, true, plane, source, ox, oy, nullptr, nullptr, 0, 0, nullptr));
        ASSERT_TRUE(ResizeImage(plane, expected, w / c.factor, h / c.factor, RESIZE_BOX, nullptr));
        int factor = c.factor;
        ASSERT_TRUE(ParallelRowsPair(ReducedLuminancePlaneRows, true, reduced, source, ox, oy, &factor, nullptr, 0, 0,
                                     nullptr));
        int differing = 0;
        for (int y = 0; y < reduced.height; ++y)
            for (int x = 0; x < reduced.width; ++x) differing += Pixel16(reduced, x, y)[0] != Pixel16(expected, x, y)[0];
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
