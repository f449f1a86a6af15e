/*
 * Checks the display chain's colour conversion, scaling and drawing against results worked out
 * another way. The colour tests build small ICC profiles with lcms2, make a shaper from a pair of
 * them and hold its SIMD paths to the scalar path's exact bits, with one float comparison against
 * lcms2 itself. The effect tests put a tiny bitmap or a synthetic image at the head of a chain,
 * then call Evaluate or DrawImage and compare pixels with values that can be worked out by hand or
 * with the scalar shaper. Profiles are plain handles: whoever makes one here also closes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/display/color_shaper.h"
#include "platform/display/effect.h"
#include "tests/support/instruction_sets.h"

namespace {

using namespace platform::display;

// A matrix-shaper profile with gamma curves of the red, green and blue channel.
cmsHPROFILE GammaProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double red, double green,
                         double blue) {
    // One curve object is built per channel even when the three gammas are equal.
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, red), cmsBuildGamma(nullptr, green),
                               cmsBuildGamma(nullptr, blue)};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copies of the curves, so they are freed here and the caller has
    // only the profile to close.
    for (cmsToneCurve* curve : curves) cmsFreeToneCurve(curve);
    return p;
}

// Fixes the white point and the green and blue primaries, so two profiles made here differ in
// gamut only through red_x: 0.70 puts red further out than 0.64, which gives the wider gamut of
// the pairs below.
cmsHPROFILE Gammas(double red, double green, double blue, double red_x) {
    return GammaProfile({0.3127, 0.3290, 1.0}, {{red_x, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, red, green,
                        blue);
}

// The same gamma on the three channels, for pairs where one curve per side is enough.
cmsHPROFILE Gamma(double gamma, double red_x) { return Gammas(gamma, gamma, gamma, red_x); }

// Primaries and white all unlike the others', so that no matrix column between
// this profile and them is a unit vector and every product counts.
cmsHPROFILE OtherPrimaries(double gamma) {
    return GammaProfile({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                        gamma, gamma, gamma);
}

// The SSE2 and AVX2 paths give the scalar path's bits, and all agree with
// lcms2's exact evaluation.
TEST(ColorShaper, WidePathsGiveTheScalarBitsAndAgreeWithLcms) {
    // Both profiles stay open until the shaper has been compared with its own scalar path; the
    // lcms2 comparison further down opens fresh ones.
    cmsHPROFILE from = cmsCreate_sRGBProfile(), to = OtherPrimaries(1.8);
    auto shaper = ColorShaper::Create(from, to);
    ASSERT_NE(shaper, nullptr);
    std::vector<float> in;
    uint32_t state = 99;
    // 1027 pixels is 1024 + 3, so groups of four and groups of eight both leave three pixels over,
    // and both wide paths must report 1024.
    for (int i = 0; i < 4 * 1027; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state fit a float exactly and give 0 up to just under 1;
        // stretched, they run from -0.2 to about 1.2, so values below and above the valid range
        // are converted too.
        in.push_back(float(state >> 8) / float(1 << 24) * 1.4f - 0.2f);
    }
    // Index 8 is the red of pixel 2, and 13 and 14 are the green and blue of pixel 3. They place a
    // NaN and the exact ends of the range inside the part the wide paths handle.
    in[8] = std::numeric_limits<float>::quiet_NaN();
    in[13] = 1.0f;
    in[14] = 0.0f;
    std::vector<float> simd(in.size()), scalar(in.size()), sse2(in.size()), avx2(in.size());
    shaper->TransformFloat(in.data(), simd.data(), 1027, 4);
    shaper->TransformFloatScalar(in.data(), scalar.data(), 1027, 4);
    // Bytes are compared instead of floats because a float comparison would call two equal NaNs
    // different and would not tell -0 from 0.
    EXPECT_EQ(std::memcmp(simd.data(), scalar.data(), simd.size() * 4), 0);
    const int done = shaper->TransformFloatSse2(in.data(), sse2.data(), 1027);
    EXPECT_EQ(done, 1024);
    // The wide path stops after its last whole group, so the scalar path fills in the last three
    // pixels before the whole buffers are compared.
    shaper->TransformFloatScalar(in.data() + 4 * done, sse2.data() + 4 * done, 1027 - done, 4);
    EXPECT_EQ(std::memcmp(sse2.data(), scalar.data(), sse2.size() * 4), 0);
    if (test_support::InstructionSetPresent(__builtin_cpu_supports("avx2"), "avx2")) {
        const int wide = shaper->TransformFloatAvx2(in.data(), avx2.data(), 1027);
        EXPECT_EQ(wide, 1024);
        shaper->TransformFloatScalar(in.data() + 4 * wide, avx2.data() + 4 * wide, 1027 - wide, 4);
        EXPECT_EQ(std::memcmp(avx2.data(), scalar.data(), avx2.size() * 4), 0);
    }

    cmsCloseProfile(from);
    cmsCloseProfile(to);

    // Within half a level of lcms2's exact evaluation: channels of one curve (whose
    // tables the shaper fills once) and channels of curves of their own.
    std::vector<float> clamped(in);
    // lcms2 is given the input as the shaper is expected to read it: NaN as 0, and values outside
    // 0..1 moved to the nearer end. Without this, its unbounded float evaluation would answer a
    // different question.
    for (float& v : clamped) v = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 1.0f);
    // Each row owns two profiles, which the loop closes after use. The rows vary where the three
    // channels share a curve: on both sides, on the output side only, or on the input side only.
    struct Pair {
        const char* what;
        cmsHPROFILE from, to;
    } const pairs[] = {{"one curve each side", cmsCreate_sRGBProfile(), OtherPrimaries(1.8)},
                       {"a curve per channel in", Gammas(1.6, 2.2, 2.8, 0.64), OtherPrimaries(1.8)},
                       {"a curve per channel out", cmsCreate_sRGBProfile(),
                        GammaProfile({0.3457, 0.3585, 1.0},
                                     {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.6, 1.8,
                                     2.0)}};
    for (const Pair& pair : pairs) {
        auto made = ColorShaper::Create(pair.from, pair.to);
        ASSERT_NE(made, nullptr) << pair.what;
        std::vector<float> out(in.size()), reference(in.size());
        made->TransformFloat(in.data(), out.data(), 1027, 4);
        // The no-optimise flag keeps lcms2 from replacing the profile's stages with a shortcut of
        // its own, so that the reference is the full calculation.
        cmsHTRANSFORM exact = cmsCreateTransform(pair.from, TYPE_RGBA_FLT, pair.to, TYPE_RGBA_FLT,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        cmsDoTransform(exact, clamped.data(), reference.data(), 1027);
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            // Alpha is left out: without a flag asking for it, lcms2 does not copy the extra
            // channel, and the reference still holds the zero it was filled with.
            if (i % 4 == 3) continue;
            // The reference may leave 0..1 and is clamped first. The shaper's output is taken as
            // it is, so a result outside the range counts as an error.
            worst = std::max(worst, double(std::fabs(std::fmin(std::fmax(reference[i], 0.0f), 1.0f) - out[i])));
        }
        // The unit is a 16-bit level, so the largest error allowed is 0.5 / 65535, about
        // 0.0000076.
        EXPECT_LT(worst * 65535, 0.5) << pair.what;
        cmsDeleteTransform(exact);
        cmsCloseProfile(pair.from);
        cmsCloseProfile(pair.to);
    }
}

// The SSE2 and AVX2 paths against the scalar references, bit for bit: 8-bit
// on every 11th colour (every level of each channel in every place), 8 to 16
// bits on the same colours against the 16-bit reference of the widened
// samples, 16-bit on every level of each channel in every place with the
// others scattered; three channels and four (alpha copied), in place and into
// another buffer, into a wider gamut, a narrower one (matrix results beyond
// 0..1), a curve with a linear toe, a linear curve and a curve of each
// channel's own.
TEST(ColorShaper, IntegerWidePathsGiveTheScalarBits) {
    // One row per instruction set, holding pointers to the shaper's methods, so that the same
    // checks run on each. The methods return how many pixels they converted.
    struct Path {
        const char* name;
        bool present;
        // Pixels converted at a time. The returned count is a multiple of this, and the expected
        // counts for cut-short runs are derived from it.
        int group;
        int (ColorShaper::*eight)(const uint8_t*, uint8_t*, int, int) const;
        int (ColorShaper::*sixteen)(const uint16_t*, uint16_t*, int, int) const;
        int (ColorShaper::*widening)(const uint8_t*, uint16_t*, int, int) const;
        int (ColorShaper::*narrowing)(const uint16_t*, uint8_t*, int, int) const;  // null: none of its own
    } paths[] = {{"SSE2", true, 4, &ColorShaper::Transform8Sse2, &ColorShaper::Transform16Sse2,
                  &ColorShaper::Transform8To16Sse2, nullptr},
                 {"AVX2", test_support::InstructionSetPresent(__builtin_cpu_supports("avx2"), "avx2"), 8,
                  &ColorShaper::Transform8Avx2, &ColorShaper::Transform16Avx2, &ColorShaper::Transform8To16Avx2,
                  &ColorShaper::Transform16To8Avx2}};
    struct Pair {
        const char* what;
        cmsHPROFILE from, to;
    } pairs[] = {{"gamma 2.2 to a wider gamma 1.8", Gamma(2.2, 0.64), Gamma(1.8, 0.70)},
                 {"wider gamma 1.8 to sRGB", Gamma(1.8, 0.70), cmsCreate_sRGBProfile()},
                 {"sRGB to linear", cmsCreate_sRGBProfile(), Gamma(1.0, 0.64)},
                 {"a curve of each channel's own", Gammas(2.4, 2.2, 1.8, 0.64), Gammas(1.8, 2.6, 1.0, 0.70)},
                 {"sRGB to other primaries and white", cmsCreate_sRGBProfile(), OtherPrimaries(1.8)}};
    // 16777216 / 11 is 1525201, rounded down to a multiple of eight gives 1525200. The last
    // colour, 11 * 1525199 = 16777189, still fits in 24 bits.
    constexpr int kColours = (1 << 24) / 11 / 8 * 8;  // whole groups of either path
    // 196608 is a multiple of eight as well, so a full run leaves no rest for either path.
    constexpr int kLevels = 3 * 65536;                 // each level in each place
    for (const Pair& pair : pairs) {
        const auto shaper = ColorShaper::Create(pair.from, pair.to);
        // The profiles are closed before the first conversion, so the shaper has to work without
        // them from here on.
        cmsCloseProfile(pair.from);
        cmsCloseProfile(pair.to);
        ASSERT_NE(shaper, nullptr) << pair.what;
        for (int channels : {3, 4}) {
            std::vector<uint8_t> in(size_t(kColours) * channels);
            for (int c = 0; c < kColours; ++c) {
                uint8_t* p = &in[size_t(c) * channels];
                // The colour number is cut into three bytes. For c = 100 it is 1100, which gives
                // 76, 4 and 0. As 11 is odd, the low byte goes through its 256 levels before it
                // repeats.
                const int colour = 11 * c;
                p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
                // Alpha follows a pattern unlike the colour bytes, so an alpha taken from the
                // wrong pixel or run through a curve is likely to show.
                if (channels == 4) p[3] = uint8_t(c * 37 + (c >> 9));
            }
            std::vector<uint8_t> scalar(in.size());
            shaper->Transform8Scalar(in.data(), scalar.data(), kColours, channels);
            // 8 to 16 bits: what the 16-bit reference makes of the widened samples.
            std::vector<uint16_t> widened(in.size()), reference(in.size()), scalar16(in.size());
            // Multiplying by 257 repeats the byte in both halves of the word: 0x12 becomes 0x1212,
            // and 255 becomes 65535, so the ends of the two ranges meet.
            for (size_t k = 0; k < in.size(); ++k) widened[k] = uint16_t(in[k] * 257);
            shaper->Transform16Scalar(widened.data(), reference.data(), kColours, channels);
            shaper->Transform8To16Scalar(in.data(), scalar16.data(), kColours, channels);
            EXPECT_TRUE(scalar16 == reference) << pair.what << ", " << channels << " channels, 8 to 16 bits, scalar";

            // 16 bits: level v of channel v / 65536 in its place, the other
            // channels and alpha scattered; the ends of the range included.
            std::vector<uint16_t> in16(size_t(kLevels) * channels);
            uint32_t state = 7;
            for (int c = 0; c < kLevels; ++c) {
                uint16_t* p = &in16[size_t(c) * channels];
                for (int k = 0; k < channels; ++k) {
                    // The unsigned state wraps around by design, and the fixed start makes each
                    // run use the same samples. The upper half of the state is the sample.
                    state = state * 1664525u + 1013904223u;
                    p[k] = uint16_t(state >> 16);
                }
                // Overwrites one scattered sample with the level under test. For c = 70000 the
                // place is 1 (green) and the level is 70000 - 65536 = 4464.
                p[c / 65536] = uint16_t(c);
            }
            std::vector<uint16_t> scalar_out(in16.size());
            shaper->Transform16Scalar(in16.data(), scalar_out.data(), kLevels, channels);

            for (const Path& path : paths) {
                // A path whose instructions the processor lacks must not be called at all, so it
                // is skipped before any of its pointers is used.
                if (!path.present) continue;
                const std::string what =
                    std::string(pair.what) + ", " + std::to_string(channels) + " channels, " + path.name;
                std::vector<uint8_t> wide(in.size()), in_place(in);
                // The count is a multiple of both group sizes, so the path has to convert the
                // whole run by itself.
                EXPECT_EQ(((*shaper).*path.eight)(in.data(), wide.data(), kColours, channels), kColours);
                EXPECT_TRUE(wide == scalar) << what;
                // A run that ends inside a group leaves the rest to the caller.
                const int done = ((*shaper).*path.eight)(in_place.data(), in_place.data(), kColours - 3, channels);
                EXPECT_EQ(done, kColours - path.group);
                EXPECT_TRUE(std::equal(in_place.begin(), in_place.begin() + size_t(done) * channels, scalar.begin()))
                    << what << ", in place";
                // The buffer started as a copy of the input, so pixels the path left alone still
                // equal the input there.
                EXPECT_TRUE(std::equal(in_place.begin() + size_t(done) * channels, in_place.end(),
                                       in.begin() + size_t(done) * channels))
                    << what << ", nothing written past the groups";

                std::vector<uint16_t> direct(in.size());
                EXPECT_EQ(((*shaper).*path.widening)(in.data(), direct.data(), kColours, channels), kColours);
                EXPECT_TRUE(direct == reference) << what << ", 8 to 16 bits";

                std::vector<uint16_t> out16(in16.size()), in_place16(in16);
                EXPECT_EQ(((*shaper).*path.sixteen)(in16.data(), out16.data(), kLevels, channels), kLevels);
                EXPECT_TRUE(out16 == scalar_out) << what << ", 16 bits";
                const int done16 =
                    ((*shaper).*path.sixteen)(in_place16.data(), in_place16.data(), kLevels - 3, channels);
                // From 196605 pixels, groups of four reach 196604 and groups of eight reach
                // 196600.
                EXPECT_EQ(done16, kLevels - path.group);
                EXPECT_TRUE(
                    std::equal(in_place16.begin(), in_place16.begin() + size_t(done16) * channels, scalar_out.begin()))
                    << what << ", 16 bits in place";
                EXPECT_TRUE(std::equal(in_place16.begin() + size_t(done16) * channels, in_place16.end(),
                                       in16.begin() + size_t(done16) * channels))
                    << what << ", 16 bits, nothing written past the groups";
                if (path.narrowing) {
                    // 16 to 8 bits: the 16-bit levels (alpha too) cut to their top eight bits.
                    std::vector<uint8_t> out8(in16.size()), top8(in16.size());
                    // The low byte is dropped, not rounded: 0x12FF becomes 0x12. Rounding in the
                    // narrowing path would fail this comparison.
                    for (size_t k = 0; k < top8.size(); ++k) top8[k] = uint8_t(scalar_out[k] >> 8);
                    EXPECT_EQ(((*shaper).*path.narrowing)(in16.data(), out8.data(), kLevels, channels), kLevels);
                    EXPECT_TRUE(out8 == top8) << what << ", 16 to 8 bits";
                }
            }
        }
    }
}

// The widest paths with the narrower ones and the scalar rest: the scalar bits
// on a run of any length, in place too.
TEST(ColorShaper, RunsOfAnyLengthGiveTheScalarBits) {
    // These calls go through the methods that choose a path themselves, so unlike the single wide
    // paths they must finish the whole run, including the pixels after the last group.
    cmsHPROFILE from = Gamma(2.2, 0.64), to = Gamma(1.8, 0.70);
    const auto shaper = ColorShaper::Create(from, to);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    ASSERT_NE(shaper, nullptr);
    std::vector<uint8_t> in(4 * 100);
    // 89 is odd, so the bytes take 256 different values before they repeat.
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 89 + 7);
    for (int channels : {3, 4}) {
        // The lengths lie below, on and just above multiples of four and eight. The last is 100
        // pixels of three channels or 75 of four, 300 bytes either way, which stays within the 400
        // bytes of input.
        for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 17, 100 * 3 / channels}) {
            const std::string what = std::to_string(channels) + " channels, " + std::to_string(count) + " pixels";
            // Both buffers start with the same filler and are compared over their full length, so
            // a write beyond the run shows up as a difference.
            std::vector<uint8_t> scalar(in.size(), 0xAB), chosen(in.size(), 0xAB);
            shaper->Transform8Scalar(in.data(), scalar.data(), count, channels);
            shaper->Transform8(in.data(), chosen.data(), count, channels);
            EXPECT_EQ(chosen, scalar) << what;
            // Holds just the pixels of the run, so the comparison covers this buffer and only the
            // start of the scalar result.
            std::vector<uint8_t> in_place(in.begin(), in.begin() + count * channels);
            shaper->Transform8(in_place.data(), in_place.data(), count, channels);
            EXPECT_TRUE(std::equal(in_place.begin(), in_place.end(), scalar.begin())) << what << ", in place";
            std::vector<uint16_t> widened(in.begin(), in.end()), scalar16(in.size(), 0xABCD),
                chosen16(in.size(), 0xABCD), direct16(in.size(), 0xABCD);
            for (uint16_t& v : widened) v = uint16_t(v * 257);
            shaper->Transform16Scalar(widened.data(), scalar16.data(), count, channels);
            shaper->Transform16(widened.data(), chosen16.data(), count, channels);
            shaper->Transform8To16(in.data(), direct16.data(), count, channels);
            EXPECT_EQ(chosen16, scalar16) << what << ", 16 bits";
            std::vector<uint16_t> in_place16(widened.begin(), widened.begin() + count * channels);
            shaper->Transform16(in_place16.data(), in_place16.data(), count, channels);
            EXPECT_TRUE(std::equal(in_place16.begin(), in_place16.end(), scalar16.begin())) << what << ", 16 bits in place";
            EXPECT_EQ(direct16, scalar16) << what << ", 8 to 16 bits";
            std::vector<uint8_t> narrowed(in.size(), 0xAB), top8(in.size(), 0xAB);
            // Only the samples of the run are set. The rest keeps the filler, which the narrowing
            // call must leave in place as well.
            for (int k = 0; k < count * channels; ++k) top8[k] = uint8_t(scalar16[k] >> 8);
            shaper->Transform16To8(widened.data(), narrowed.data(), count, channels);
            EXPECT_EQ(narrowed, top8) << what << ", 16 to 8 bits";
        }
    }
}

// An image whose pixels state their own position. The values go beyond the usual 0..1 on purpose:
// after scaling, red and green read directly as the input column and row that were sampled.
class Row final : public Effect {
public:
    Row(int w, int h) : w_(w), h_(h) {}
    void GetSize(int* w, int* h) const override { *w = w_, *h = h_; }
    // Red is the column, green the row, alpha 1.
    void Evaluate(const int* xs, int count, int y, float* out) const override {
        for (int i = 0; i < count; ++i, out += 4) {
            out[0] = float(xs[i]);
            out[1] = float(y);
            out[2] = 0;
            out[3] = 1;
        }
    }

private:
    int w_, h_;
};

// Translucent pixels are converted unpremultiplied and premultiplied again;
// opaque and fully transparent ones pass as they are, wherever they stand in a run.
TEST(ColorManagementEffect, ConvertsUnpremultipliedColours) {
    cmsHPROFILE from = Gamma(2.2, 0.64), to = Gamma(1.8, 0.70);
    std::vector<uint8_t> bytes[2];
    for (int i = 0; i < 2; ++i) {
        // The first save has no buffer and only reports the size needed; the second fills the
        // buffer of that size.
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(i ? to : from, nullptr, &size);
        bytes[i].resize(size);
        cmsSaveProfileToMem(i ? to : from, bytes[i].data(), &size);
    }
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    // The reference works from the profiles as the effect reads them (stored curves).
    cmsHPROFILE stored[2];
    for (int i = 0; i < 2; ++i) stored[i] = cmsOpenProfileFromMem(bytes[i].data(), uint32_t(bytes[i].size()));
    const auto shaper = ColorShaper::Create(stored[0], stored[1]);
    const auto back = ColorShaper::Create(stored[1], stored[0]);
    for (cmsHPROFILE p : stored) cmsCloseProfile(p);
    ASSERT_NE(shaper, nullptr);
    ASSERT_NE(back, nullptr);
    // Nine pixels are one more than a group of eight, so in the second case the translucent pixel
    // stands alone after eight opaque ones. The third case puts a transparent pixel between opaque
    // and translucent ones.
    struct Case {
        const char* what;
        std::vector<float> alphas;
    } cases[] = {{"all opaque", std::vector<float>(9, 1.0f)},
                 {"translucent last", {1, 1, 1, 1, 1, 1, 1, 1, 0.5f}},
                 {"mixed", {0.25f, 1, 0, 0.75f, 1}}};
    for (const Case& c : cases) {
        const int n = int(c.alphas.size());
        auto bitmap = std::make_shared<Bitmap>(n, 1, BitmapFormat::PRGBA16);
        auto* words = reinterpret_cast<uint16_t*>(bitmap->Row(0));
        // Colours are stored already multiplied by alpha. With alpha 0.25, pixel 0 gets red 2250
        // and alpha 16384. The largest colour before that is 27000 + 700 * 8 = 32600, so colour
        // does not exceed alpha.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                words[4 * i + k] = uint16_t(std::lrint(c.alphas[i] * (k == 3 ? 65535.0 : 9000.0 * (k + 1) + 700 * i)));
        ColorManagementEffect effect;
        effect.SetInput(std::make_shared<BitmapImage>(bitmap));
        effect.SetSourceContext(ColorContext::FromProfileBytes(bytes[0].data(), uint32_t(bytes[0].size())));
        effect.SetDestinationContext(ColorContext::FromProfileBytes(bytes[1].data(), uint32_t(bytes[1].size())));
        // Runs after the input and both contexts are set, because Evaluate is const and can only
        // use what has been prepared.
        effect.Prepare();
        std::vector<int> xs(n);
        for (int i = 0; i < n; ++i) xs[i] = i;
        std::vector<float> out(size_t(n) * 4);
        effect.Evaluate(xs.data(), n, 0, out.data());
        for (int i = 0; i < n; ++i) {
            float p[4];
            // Multiplies by the reciprocal rather than dividing by 65535. The two can round
            // differently, and the results are compared for exact equality below.
            for (int k = 0; k < 4; ++k) p[k] = words[4 * i + k] * (1.0f / 65535.0f);
            const float a = p[3];
            // Opaque pixels need no division, and a transparent one would divide by zero.
            if (a > 0 && a < 1)
                for (int k = 0; k < 3; ++k) p[k] /= a;
            shaper->TransformFloatScalar(p, p, 1, 4);
            // This includes alpha 0, where the product is 0 whatever the shaper made of the black
            // pixel, so a transparent pixel stays empty.
            if (a < 1)
                for (int k = 0; k < 3; ++k) p[k] *= a;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(out[size_t(i) * 4 + k], p[k]) << c.what << " pixel " << i << " " << k;
        }
    }
    // Effects share the shapers they make: one of the other direction is still its own.
    ColorManagementEffect reverse;
    auto bitmap = std::make_shared<Bitmap>(1, 1, BitmapFormat::PRGBA16);
    auto* words = reinterpret_cast<uint16_t*>(bitmap->Row(0));
    // An opaque pixel, so the expected value is the plain conversion with no division or
    // multiplication by alpha.
    const uint16_t pixel[4] = {9000, 30000, 52000, 65535};
    std::copy(pixel, pixel + 4, words);
    reverse.SetInput(std::make_shared<BitmapImage>(bitmap));
    // The same two profiles with their roles swapped. A shaper looked up without regard to
    // direction would give the forward result and fail the comparison with the one made for the
    // way back.
    reverse.SetSourceContext(ColorContext::FromProfileBytes(bytes[1].data(), uint32_t(bytes[1].size())));
    reverse.SetDestinationContext(ColorContext::FromProfileBytes(bytes[0].data(), uint32_t(bytes[0].size())));
    reverse.Prepare();
    const int x = 0;
    float out[4], expected[4];
    reverse.Evaluate(&x, 1, 0, out);
    for (int k = 0; k < 4; ++k) expected[k] = pixel[k] * (1.0f / 65535.0f);
    back->TransformFloatScalar(expected, expected, 1, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

// Doubles a 4 x 2 position image to 8 x 4 and checks where the samples fall. An output pixel x is
// centred at (x + 0.5) / 2 - 0.5 in the input, and the weights of the neighbouring pixels follow
// from the fraction.
TEST(ScaleEffect, LinearSamplingAndBorders) {
    ScaleEffect scale;
    scale.SetInput(std::make_shared<Row>(4, 2));
    EXPECT_EQ(scale.SetScale(0, 1), E_INVALIDARG);
    EXPECT_EQ(scale.SetScale(std::numeric_limits<float>::infinity(), 1), E_INVALIDARG);
    ASSERT_EQ(scale.SetScale(2, 2), S_OK);
    int w, h;
    scale.GetSize(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    std::vector<int> xs = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<float> out(8 * 4);
    // Pixel 3 mixes columns 1 and 2 as 0.75 * 1 + 0.25 * 2 = 1.25. Pixel 0 takes 0.75 from column
    // 0 and 0.25 from beyond the edge: alpha is 1 when the edge repeats and 0.75 when it fades.
    // Red is 0 either way, because column 0 is 0, so alpha is what tells the borders apart.
    struct Case {
        bool hard;
        float first_red, first_alpha, middle_red;
    } cases[] = {{true, 0.0f, 1.0f, 1.25f}, {false, 0.0f, 0.75f, 1.25f}};
    for (const Case& c : cases) {
        scale.SetHardBorder(c.hard);
        scale.Evaluate(xs.data(), 8, 1, out.data());
        // Output pixel 3 centres at input 1.25; pixel 0 at -0.25 (the edge).
        EXPECT_FLOAT_EQ(out[3 * 4], c.middle_red) << c.hard;
        EXPECT_FLOAT_EQ(out[0 * 4], c.first_red) << c.hard;
        EXPECT_FLOAT_EQ(out[0 * 4 + 3], c.first_alpha) << c.hard;
        EXPECT_FLOAT_EQ(out[3 * 4 + 1], 0.25f) << "row 1 centres at input row 0.25";
    }
}

// Opaque runs (four at a time), translucent and transparent pixels, blended
// over the target or replacing it, clipped at the target's edge.
TEST(DrawImage, SourceOverOrReplaceWithRoundingAndClipping) {
    auto bitmap = std::make_shared<Bitmap>(8, 1, BitmapFormat::PBGRA8);
    // In B, G, R, A order: four opaque pixels, one half covered, one opaque, one fully
    // transparent, and a last opaque one that falls outside the target.
    const uint8_t pixels[32] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 254, 128, 255,
                                0, 0, 128, 128, 5, 6, 7, 255, 0, 0, 0, 0, 9, 9, 9, 255};
    std::memcpy(bitmap->Row(0), pixels, 32);
    BitmapImage image(bitmap);
    const std::vector<uint8_t> drawn_opaque = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 254, 128, 255};
    // Blended over 100, the half-covered pixel keeps 100 * 127 / 255 = 49.8 of the target, which
    // gives 50, and 128 + 49.8 gives 178. The transparent pixel leaves the target's 100 when
    // blended and writes zeros when replacing.
    struct Case {
        DrawMode mode;
        std::vector<uint8_t> translucent;  // the last three pixels inside the target
    } cases[] = {{DrawMode::SourceOver, {50, 50, 178, 178, 5, 6, 7, 255, 100, 100, 100, 100}},
                 {DrawMode::Replace, {0, 0, 128, 128, 5, 6, 7, 255, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> target(4 * 9, 100);
        Surface surface{target.data(), 9, 1, 36};
        // Drawn at column 2 of nine, seven of the eight pixels fit. The result is false in both
        // modes because translucent pixels are among those drawn.
        EXPECT_FALSE(DrawImage(image, surface, 2, 0, c.mode));  // the last pixel falls outside
        // The two pixels left of the image must keep the target's old value.
        std::vector<uint8_t> expect(8, 100);
        expect.insert(expect.end(), drawn_opaque.begin(), drawn_opaque.end());
        expect.insert(expect.end(), c.translucent.begin(), c.translucent.end());
        EXPECT_EQ(target, expect) << int(c.mode);
        // Only the opaque run drawn: the surface is told so.
        Surface narrow{target.data(), 6, 1, 24};
        EXPECT_TRUE(DrawImage(image, narrow, 2, 0, c.mode));
        EXPECT_TRUE(DrawImage(image, narrow, 6, 0, c.mode)) << "nothing drawn";
    }
}

}  // namespace
