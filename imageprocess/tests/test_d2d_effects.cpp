/*
 * Runs pixel effects on the CPU and compares the output with hand-worked colours, with closed
 * formulas and, for the dither, with the scalar routine bit for bit. A one-row input feeds an
 * effect through SetInput, Prepare and Evaluate, in that order, because the dither takes its
 * column terms in Prepare. The last test follows effects through registration with a factory and
 * then sets and reads their properties through size-checked bindings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "imageprocess/cpu_features.h"
#include "imageprocess/d2d_dither_kernel.h"
#include "imageprocess/d2d_effects.h"
#include "tests/support/instruction_sets.h"

namespace {

using namespace ImageProcess::D2D;

// Runs a pixel through an effect on a one-pixel image.
struct Pixel {
    // The struct holds nothing else, so a vector of pixels can be read and written as one run of
    // floats, 16 bytes to a pixel.
    float v[4];
};

// An input one row high whose columns are the given pixels. It ignores y, and xs holds column
// indices in any order, which must lie inside the row.
class Constant final : public platform::display::Effect {
public:
    explicit Constant(std::vector<Pixel> row) : row_(std::move(row)) {}
    void GetSize(int* w, int* h) const override { *w = int(row_.size()), *h = 1; }
    void Evaluate(const int* xs, int count, int, float* out) const override {
        for (int i = 0; i < count; ++i) std::memcpy(out + 4 * i, row_[xs[i]].v, 16);
    }

private:
    std::vector<Pixel> row_;
};

// Evaluates the effect over the full width of in and returns the result. The input must not be
// empty, since out[0] is taken. The input is the same for any y, so y matters only to an effect
// that uses the position itself, as the dither does.
std::vector<Pixel> Apply(platform::display::PointEffect& effect, const std::vector<Pixel>& in, int y = 0) {
    effect.SetInput(std::make_shared<Constant>(in));
    effect.Prepare();
    std::vector<int> xs(in.size());
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = int(i);
    std::vector<Pixel> out(in.size());
    effect.Evaluate(xs.data(), int(xs.size()), y, out[0].v);
    return out;
}

TEST(FillColorThreshold, PaintsClippedPixels) {
    FillColorThresholdEffect e;
    e.SetThresholdLo(0.02f);
    e.SetThresholdHi(0.98f);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    e.SetColorHi(red);
    e.SetColorLo(blue);
    // One channel above 0.98 is enough for the high colour, as in the first case, but the low
    // colour needs more than some dark channels: (0.01, 0.5, 0.01) is left alone. The high test is
    // strict, so 0.98 itself passes unchanged. A painted pixel keeps its own alpha, 0.7 in the
    // first case.
    struct Case {
        Pixel in, out;
    } cases[] = {
        {{{0.99f, 0.5f, 0.5f, 0.7f}}, {{1, 0, 0, 0.7f}}},
        {{{0.01f, 0.01f, 0.01f, 1}}, {{0, 0, 1, 1}}},
        {{{0.01f, 0.5f, 0.01f, 1}}, {{0.01f, 0.5f, 0.01f, 1}}},
        {{{0.98f, 0.98f, 0.02f, 1}}, {{0.98f, 0.98f, 0.02f, 1}}},
    };
    for (const Case& c : cases) {
        const Pixel out = Apply(e, {c.in})[0];
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out.v[k], c.out.v[k]) << c.in.v[0] << " " << k;
    }
    // The low test wins even where the thresholds cross.
    e.SetThresholdLo(0.9f);
    e.SetThresholdHi(0.1f);
    // 0.5 is below 0.9 and above 0.1, so both tests hold; channel 2 at 1 is the blue of the low
    // colour.
    const Pixel both = Apply(e, {{{0.5f, 0.5f, 0.5f, 1}}})[0];
    EXPECT_FLOAT_EQ(both.v[2], 1.0f);
    // Clamps of the thresholds.
    e.SetThresholdLo(-3);
    e.SetThresholdHi(7);
    EXPECT_FLOAT_EQ(e.threshold_lo_, 0.0f);
    EXPECT_FLOAT_EQ(e.threshold_hi_, 1.0f);
}

TEST(Dither, MovesValuesByLessThanItsAmplitudeAndKeepsBlackAndWhite) {
    DitherEffect e;
    std::vector<Pixel> row;
    // Channel 0 climbs from 0 to 1, channel 1 more slowly from 0.5 to just under 0.75, and channel
    // 2 stays constant.
    for (int i = 0; i < 512; ++i) row.push_back({{i / 511.0f, 0.5f + i / 2048.0f, 0.3f, 1}});
    // Exact black and exact white must come out unchanged. The alpha of 0.5 gives the alpha check
    // a value other than 1.
    row[0] = {{0, 0, 0, 0.5f}};
    row[1] = {{1, 1, 1, 1}};
    std::vector<Pixel> off = Apply(e, row, 7);
    for (size_t i = 0; i < row.size(); ++i)
        for (int k = 0; k < 4; ++k) ASSERT_EQ(off[i].v[k], row[i].v[k]) << "disabled";
    e.SetEnabled(5);
    // A non-zero value is stored as 1, so 5 reads back as 1.
    EXPECT_EQ(e.enabled_, 1u);
    e.SetSrcSize(1000, 800);
    e.SetOffsetInSrc(3, 4);
    const std::vector<Pixel> on = Apply(e, row, 7);
    double moved = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // Three quarters of 1.5 levels is 1.125 levels, about 0.0044, so the bound of 1.5
            // levels, about 0.0059, leaves room for rounding.
            const float d = on[i].v[k] - row[i].v[k];
            // q lies within (c - 1.5, c + 1.5) levels and the result moves 3/4
            // of the way there.
            ASSERT_LT(std::fabs(d), 1.5f / 255) << i << " " << k;
            moved += std::fabs(d);
        }
        ASSERT_EQ(on[i].v[3], row[i].v[3]) << "alpha passes";
    }
    // An effect that changed nothing would pass the checks above, so some movement is required.
    EXPECT_GT(moved, 0.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(on[0].v[k], 0.0f);
        EXPECT_EQ(on[1].v[k], 1.0f);
    }
    EXPECT_EQ(Apply(e, row, 7)[100].v[0], on[100].v[0]) << "the noise depends only on the position";
}

// A 16-bit ramp dithered and then rounded to 8 bits as the screen does: every column
// averages to its own level (no bias, no bands) and no pixel strays further than the
// triangular noise reaches.
TEST(Dither, A16BitRampAveragesToItsLevelsOnScreen) {
    // The ramp climbs about 32 codes a column, an eighth of an 8-bit level, so columns fall at
    // many places between two levels. The 512 rows are the samples averaged for a column.
    constexpr int kWidth = 2048, kRows = 512;
    const DitherRow params{0, 0, float(kWidth), float(kRows)};
    std::vector<float> row(size_t(kWidth) * 4);
    std::vector<int> xs(kWidth);
    std::vector<double> sum(kWidth, 0.0);
    double worst = 0;
    for (int x = 0; x < kWidth; ++x) xs[x] = x;
    for (int y = 0; y < kRows; ++y) {
        // The dither overwrites the row in place, so the ramp is written anew for each y.
        for (int x = 0; x < kWidth; ++x) {
            // Rounding to a whole 16-bit code first limits the ramp to values that such an image
            // can hold.
            const float c = float(std::lrint(65535.0 * x / (kWidth - 1)) / 65535.0);
            for (int k = 0; k < 3; ++k) row[4 * x + k] = c;
            row[4 * x + 3] = 1;
        }
        DitherPixelsScalar(params, row.data(), xs.data(), kWidth, y);
        for (int x = 0; x < kWidth; ++x) {
            // 65535 is 257 times 255, so a code divided by 257 is its 8-bit level with the
            // fraction kept: 32768 gives about 127.5.
            const double ideal = std::lrint(65535.0 * x / (kWidth - 1)) / 257.0;
            const double shown = std::lrint(std::clamp(row[4 * x + 1], 0.0f, 1.0f) * 255.0f);
            sum[x] += shown;
            worst = std::max(worst, std::abs(shown - ideal));
        }
    }
    double low = 1e9, high = -1e9;
    // The ends within a level of black and white are pulled in by the limits 0 and 1.
    for (int x = 16; x < kWidth - 16; ++x) {
        const double off = sum[x] / kRows - std::lrint(65535.0 * x / (kWidth - 1)) / 257.0;
        low = std::min(low, off);
        high = std::max(high, off);
    }
    EXPECT_GT(low, -0.2) << "a column drawn darker than its level";
    EXPECT_LT(high, 0.2) << "a column drawn lighter than its level";
    EXPECT_LE(worst, 1.5);
}

// The SSE2 and AVX2 paths give the scalar path's bits, for every remainder
// length and for black, white, out-of-range and ordinary values.
TEST(Dither, Sse2PathGivesTheScalarBits) {
    std::vector<float> row;
    uint32_t state = 12345;
    for (int i = 0; i < 203; ++i) {
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and give 0 to just under 1; the scaling turns
            // that into about -0.1 to 1.1, so values beyond both limits occur. The fixed seed
            // makes the row the same in each run.
            row.push_back(float(state >> 8) / float(1 << 24) * 1.2f - 0.1f);
        }
    }
    // Pixels 5 and 6 become exact black and white, early enough to be inside the runs of 7 and
    // longer.
    for (int k = 0; k < 3; ++k) row[4 * 5 + k] = 0.0f, row[4 * 6 + k] = 1.0f;
    std::vector<int> xs(203);
    // Columns 1, 4, 7 and so on: a path that took the columns for neighbours would give different
    // bits.
    for (int i = 0; i < 203; ++i) xs[i] = 3 * i + 1;
    const bool avx2 = test_support::HasInstructionSet(ImageProcess::CPU_FEATURE_AVX2, "avx2");
    for (const DitherRow& params : {DitherRow{0, 0, 1920, 1080}, DitherRow{-17.5f, 3, 64, 64}}) {
        // In blocks of 8 these lengths leave 3, 1, 0, 7, 4 and 1 pixels over; in blocks of 4 they
        // leave 3, 1, 0, 3, 0 and 1.
        for (int count : {203, 17, 8, 7, 4, 1}) {
            for (int y : {0, 77, 1439}) {
                std::vector<float> scalar = row, sse2 = row;
                DitherPixelsScalar(params, scalar.data(), xs.data(), count, y);
                // The terms form three runs of count floats, and columns points at the start of
                // each. They do not depend on y, whose part is passed separately as the row term.
                std::vector<float> terms(size_t(count) * 3);
                DitherColumnTerms(params, xs.data(), count, terms.data());
                const DitherColumns columns{{terms.data(), terms.data() + count, terms.data() + 2 * count}};
                DitherPixelsSse2(DitherRowTerm(params, y), columns, sse2.data(), count);
                // The comparison covers all 203 pixels even for a short count, so a write past the
                // end of the run is caught too. Comparing bytes also tells 0 from -0, which a
                // float comparison does not.
                ASSERT_EQ(std::memcmp(scalar.data(), sse2.data(), scalar.size() * 4), 0) << count << " " << y;
                // AVX2 instructions fault on a CPU that lacks them, so this half runs only where
                // they were found.
                if (!avx2) continue;
                // This vector hides the flag of the same name for the rest of the block.
                std::vector<float> avx2 = row;
                DitherPixelsAvx2(DitherRowTerm(params, y), columns, avx2.data(), count);
                ASSERT_EQ(std::memcmp(scalar.data(), avx2.data(), scalar.size() * 4), 0) << count << " " << y;
            }
        }
    }
}

// The effect takes its column terms from Prepare: a run of columns, scattered
// columns (as a scale asks for them) and properties changed after Prepare all
// give the reference's bits.
TEST(Dither, TheEffectGivesTheReferenceBitsForAnyColumns) {
    std::vector<Pixel> row;
    for (int i = 0; i < 300; ++i) row.push_back({{i / 299.0f, 0.25f + i / 1200.0f, 0.7f - i / 900.0f, 1}});
    DitherEffect e;
    e.SetEnabled(1);
    e.SetSrcSize(640, 480);
    e.SetOffsetInSrc(12, 34);
    e.SetInput(std::make_shared<Constant>(row));
    e.Prepare();
    struct Case {
        const char* what;
        std::vector<int> xs;
        // 12 repeats the offset given before Prepare. With -5.5 the terms taken in Prepare no
        // longer fit, and the result must follow the new offset without a second Prepare.
        float offset_x;  // set after Prepare
    } cases[] = {{"run", {}, 12}, {"run from 37", {}, 12}, {"scattered", {}, 12}, {"offset changed", {}, -5.5f}};
    for (int x = 0; x < 300; ++x) cases[0].xs.push_back(x);
    // Starts inside the prepared columns, so a term has to be found by its column and not by its
    // place in xs.
    for (int x = 37; x < 211; ++x) cases[1].xs.push_back(x);
    // Neighbouring pairs seven columns apart: 1, 2, 8, 9 and so on up to 295, 296.
    for (int x = 1; x < 300; x += 7) cases[2].xs.push_back(x), cases[2].xs.push_back(x + 1);
    cases[3].xs = cases[0].xs;
    for (const Case& c : cases) {
        e.SetOffsetInSrc(c.offset_x, 34);
        const int n = int(c.xs.size());
        std::vector<float> out(size_t(n) * 4), reference(size_t(n) * 4);
        // The scalar routine works in place, so it is first given the input pixels of the
        // requested columns.
        for (int i = 0; i < n; ++i) std::memcpy(&reference[size_t(i) * 4], row[c.xs[i]].v, 16);
        e.Evaluate(c.xs.data(), n, 9, out.data());
        DitherPixelsScalar(DitherRow{c.offset_x, 34, 640, 480}, reference.data(), c.xs.data(), n, 9);
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * 4), 0) << c.what;
    }
}

TEST(RawExposure, TexturesFollowTheFilmicCurve) {
    RawExposureEffect e;
    // The curve x(2.51x + 0.03) / (x(kx + 0.59) + 0.14) reaches 1 at x = W when k = 2.51 - 0.56/W
    // - 0.14/W². W = 1 gives 1.81.
    EXPECT_NEAR(e.tone_coefficient_, 1.81, 1e-6);
    EXPECT_NEAR(e.tone_texture_[8192], 1.0, 1e-6);
    EXPECT_EQ(e.tone_texture_.size(), 8193u);
    e.SetExpMul(16);
    // At the clamped W, 0.56/W is about 0.0773 and 0.14/W² about 0.0027, which leaves 2.43.
    EXPECT_NEAR(e.tone_coefficient_, 2.43, 1e-6) << "W is clamped to 7.2416573";
    e.SetExpMul(0);
    // Zero is stored as a tiny positive number, so the multiplier stays above 0.
    EXPECT_FLOAT_EQ(e.exp_mul_, 1e-12f);
    e.SetRawMax(2);
    EXPECT_FLOAT_EQ(e.raw_max_, 1.0f);
    // Entry 4096 holds the sRGB encoding of 0.5, about 0.735.
    EXPECT_NEAR(e.gamma_texture_[4096], 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-6);
}

TEST(RawExposure, SwapsChannelsTonesAndKeepsHue) {
    RawExposureEffect e;
    // Disabled: channels 1 and 3 swap, alpha becomes 1.
    const Pixel raw = {{0.2f, 0.1f, 0.05f, 0.4f}};
    Pixel out = Apply(e, {raw})[0];
    EXPECT_FLOAT_EQ(out.v[0], 0.05f);
    EXPECT_FLOAT_EQ(out.v[2], 0.2f);
    EXPECT_FLOAT_EQ(out.v[3], 1.0f);
    e.SetEnabled(1);
    e.SetExpMul(4);
    // A grey: the tone curve then the sRGB encoding, channel by channel.
    const Pixel grey = {{0.1f, 0.1f, 0.1f, 1}};
    out = Apply(e, {grey})[0];
    const double k = e.tone_coefficient_;
    // The grey value 0.1 times the multiplier 4.
    const double x = 0.4;
    const double toned = x * (2.51 * x + 0.03) / (x * (k * x + 0.59) + 0.14);
    EXPECT_NEAR(out.v[0], 1.055 * std::pow(toned, 1 / 2.4) - 0.055, 2e-4);
    EXPECT_FLOAT_EQ(out.v[0], out.v[1]);
    // A colour: the middle channel keeps its place between the others on a
    // logarithmic scale.
    out = Apply(e, {raw})[0];
    // Undoes the power part of the sRGB encoding, so the ratios below are taken between linear
    // values. It does not cover the short straight part near black.
    auto decode = [](double v) { return std::pow((v + 0.055) / 1.055, 2.4); };
    // Output order: the input's third channel first.
    const double tmax = decode(out.v[2]), tmid = decode(out.v[1]), tmin = decode(out.v[0]);
    // The input ratios to the largest channel are 1/2 and 1/4. The exponent found from the outer
    // pair must also fit the middle one, which makes the toned middle the geometric mean of the
    // toned outer two.
    const double expected = std::log(tmin / tmax) / std::log(0.05 / 0.2);
    EXPECT_NEAR(std::log(tmid / tmax) / std::log(0.1 / 0.2), expected, 2e-3);
    EXPECT_LT(out.v[0], out.v[1]);
    EXPECT_LT(out.v[1], out.v[2]);
    // Black stays black.
    out = Apply(e, {{{0, 0, 0, 0}}})[0];
    // Equal zeros would make a ratio of channels 0/0; an exact 0 shows that no NaN comes out.
    EXPECT_EQ(out.v[0], 0.0f);
    EXPECT_EQ(out.v[3], 1.0f);
}

TEST(CustomEffects, RegistrationAndPropertyAccess) {
    Factory factory;
    ASSERT_EQ(DitherEffect::Register(&factory), S_OK);
    ASSERT_EQ(RawExposureEffect::Register(&factory), S_OK);
    ASSERT_EQ(FillColorThresholdEffect::Register(&factory), S_OK);
    EXPECT_EQ(DitherEffect::Register(nullptr), E_INVALIDARG);
    std::shared_ptr<platform::display::PointEffect> effect;
    EXPECT_EQ(factory.CreateEffect(GUID{1, 2, 3, {}}, &effect), static_cast<HRESULT>(0x80070490u));
    ASSERT_EQ(factory.CreateEffect(RawExposureEffect::CLSID, &effect), S_OK);
    // The class id given to CreateEffect fixes the concrete type, which makes the cast valid. The
    // pointer only borrows, so effect must outlive it.
    auto* raw = static_cast<RawExposureEffect*>(effect.get());
    EXPECT_EQ(factory.GetBindings(RawExposureEffect::CLSID)->size(), 4u);
    EXPECT_EQ(factory.GetBindings(DitherEffect::CLSID)->size(), 3u);

    // Registration text: each property once, one input named source.
    const std::string xml = BuildEffectRegistrationXml("Dither", "<Property name='Enabled' type='uint32'/>\r\n");
    EXPECT_NE(xml.find("<Input name = 'source'/>"), std::string::npos);
    EXPECT_EQ(xml.find("##"), std::string::npos);
    EXPECT_NE(xml.find("value='Dither'"), std::string::npos);
    // Passed with a count of 0, so there are no bindings at fault and the refusal comes from the
    // text.
    const PropertyBinding* none = nullptr;
    EXPECT_EQ(factory.RegisterEffectFromString(DitherEffect::CLSID, "<Effect/>", none, 0,
                                               [] { return std::make_shared<DitherEffect>(); }),
              E_INVALIDARG)
        << "no input";

    // Values go through the global factory's bindings: exact sizes only.
    ASSERT_EQ(RawExposureEffect::Register(GetD2DFactory()), S_OK);
    const float zero = 0.0f;
    // A double has 8 bytes where the property is a 4-byte float, so the size alone gets it
    // refused.
    const double too_big = 2.0;
    EXPECT_EQ(SetEffectValue(*raw, RawExposureEffect::CLSID, RawExposureEffect::EXP_MUL, &too_big, 8), E_INVALIDARG);
    EXPECT_EQ(SetEffectValue(*raw, RawExposureEffect::CLSID, RawExposureEffect::EXP_MUL, &zero, 4), S_OK);
    float read = -1;
    uint32_t actual = 0;
    EXPECT_EQ(GetEffectValue(*raw, RawExposureEffect::CLSID, RawExposureEffect::EXP_MUL, &read, 4, &actual), S_OK);
    // The write went through the effect's setter: the 0 reads back as the raised minimum.
    EXPECT_FLOAT_EQ(read, 1e-12f);
    EXPECT_EQ(actual, 4u);
    // Two bytes cannot take the 4-byte float. The read fails, yet actual still reports the size
    // needed.
    uint16_t small = 0;
    EXPECT_EQ(GetEffectValue(*raw, RawExposureEffect::CLSID, RawExposureEffect::RAW_MAX, &small, 2, &actual),
              platform::display::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(actual, 4u);
    // Index 9 matches none of the effect's four bindings.
    EXPECT_EQ(SetEffectValue(*raw, RawExposureEffect::CLSID, 9, &zero, 4), E_INVALIDARG);

    ASSERT_EQ(FillColorThresholdEffect::Register(GetD2DFactory()), S_OK);
    FillColorThresholdEffect fill;
    const float colour[4] = {1, 0.5f, 0, 1};
    // 12 bytes are three of the colour's four floats; only the full 16 are accepted.
    EXPECT_EQ(SetEffectValue(fill, FillColorThresholdEffect::CLSID, FillColorThresholdEffect::COLOR_HI, colour, 12),
              E_INVALIDARG);
    EXPECT_EQ(SetEffectValue(fill, FillColorThresholdEffect::CLSID, FillColorThresholdEffect::COLOR_HI, colour, 16), S_OK);
    EXPECT_FLOAT_EQ(fill.color_hi_[1], 0.5f);
    const float high = 1.5f;
    EXPECT_EQ(SetEffectValue(fill, FillColorThresholdEffect::CLSID, FillColorThresholdEffect::THRESHOLD_HI, &high, 4), S_OK);
    EXPECT_FLOAT_EQ(fill.threshold_hi_, 1.0f);
}

}  // namespace
