// The develop records' defaults and the shared develop maths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "develop/develop_math.h"
#include "develop/develop_params.h"
#include "develop/tests/develop_test_env.h"
#include "imageprocess/cpu_features.h"
#include "tests/support/instruction_sets.h"

namespace {

// Checks the reset of the develop records and the numeric helpers: slider scaling, curve mixing,
// sRGB decoding, white point conversion and bilinear table lookup. Expected values come from
// closed formulas or small tables whose cells encode their own position. The lookups build on each
// other: the single-table sampler is checked against known values, the multi-table sampler against
// the single one, and the row sampler against the multi-table one, the last two bit for bit. A
// changed order of arithmetic in one sampler can therefore fail a test even when the result is
// just as accurate.
TEST(DevelopParams, DefaultsAndReset) {
    DEVELOP_PARAMS params;
    params.raw_tone.tone_exposure = 1.0f;
    ASSERT_TRUE(params.raw_tone.BuildLuts());
    // A weak pointer watches the table without owning it. It expires only when the last owner lets
    // go, so a strong copy here would keep the table alive and defeat the check below.
    std::weak_ptr<fast_array<uint16_t>> table = params.raw_tone.tone_lut;
    params.scale = 0.25;
    params.vignette_radius = 7;
    params.hsl_sat[3] = 500;
    params.origin_x = 12;
    // Scalars, array entries and the nested tone state were changed above, so a reset that skips
    // one of these kinds is noticed.
    InitDevelopParams(&params);
    EXPECT_TRUE(table.expired()) << "the block's tables are released";
    EXPECT_EQ(params.scale, 1.0);
    EXPECT_EQ(params.origin_x, 0);
    EXPECT_DOUBLE_EQ(params.noise_luma_level, 1.0 / 255);
    EXPECT_DOUBLE_EQ(params.noise_chroma_level, 1.0 / 255);
    EXPECT_EQ(params.vignette_radius, 50);
    EXPECT_EQ(params.vignette_feather, 50);
    EXPECT_EQ(params.vignette_roundness, 0);
    EXPECT_FLOAT_EQ(params.sharpen_radius, 0.1f);
    EXPECT_DOUBLE_EQ(params.defringe_threshold, 0.01);
    EXPECT_EQ(params.haze_light[2], 1.0);
    EXPECT_EQ(params.haze_factor, nullptr);
    EXPECT_EQ(params.blurred_pixels, nullptr);
    EXPECT_EQ(params.hsl_sat[3], 0);
    // The plain and the logarithmic sets start out with the same four values.
    const float levels[4] = {0, 0, 1, 1}, anchors[4] = {0.05f, 0.5f, 0.95f, 1.0f};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(params.raw_tone.levels[lane], levels[lane]);
        EXPECT_EQ(params.raw_tone.log_levels[lane], levels[lane]);
        EXPECT_EQ(params.raw_tone.anchors[lane], anchors[lane]);
        EXPECT_EQ(params.raw_tone.log_anchors[lane], anchors[lane]);
    }
    EXPECT_EQ(params.raw_tone.tone_exposure, 0.0f);
    EXPECT_EQ(params.raw_tone.white, 1.0f);
    EXPECT_EQ(params.raw_tone.source_kind, 0);
    EXPECT_EQ(params.raw_tone.tone_lut, nullptr);

    REGION_PARAMS region;
    // Non-default values in a float, an array entry and a flag show that the record is really
    // overwritten.
    region.exposure = 1.5f;
    region.color_offset[1] = 9;
    region.invert = 1;
    InitRegionParams(&region);
    EXPECT_EQ(region.exposure, 0.0f);
    EXPECT_EQ(region.color_offset[1], 0);
    EXPECT_EQ(region.invert, 0);
    EXPECT_EQ(region.mask, nullptr);
}

TEST(DevelopParams, SliderStrengthScale) {
    const std::pair<double, int> cases[] = {{0, 0},       {1, 655},       {2, 1311},    {3, 1966},
                                            {4, 2621},    {-3, -1966},    {100, 65535}, {-100, -65535},
                                            {150, 65535}, {-150, -65535}, {50, 32768}};
    for (auto [value, expected] : cases) EXPECT_EQ(ScaleSliderStrength(value), expected) << value;
}

TEST(DevelopMath, CurveMixing) {
    int curve[257], out[257];
    // Curves have 257 points on a scale of 0 to 65536, where the identity is i * 256. This one is
    // steeper and reaches the top at i = 219.
    for (int i = 0; i <= 256; ++i) curve[i] = std::min(65536, i * 300);
    struct Case {
        double amount;
        double share;  // of the curve in the result
    } cases[] = {{0.0, 0.0}, {1.0, 1.0}, {1.5, 1.0}, {-0.5, 0.0}, {0.5, 0.5}};
    for (const Case& c : cases) {
        // The amount is limited to 0..1 and moves each point from the identity towards the curve.
        // At i = 100 the identity is 25600 and the curve 30000, so an amount of 0.5 gives 27800.
        MixCurveTableWithIdentity(curve, out, c.amount);
        for (int i = 0; i <= 256; ++i)
            ASSERT_EQ(out[i], std::nearbyint(i * 256 + (curve[i] - i * 256) * c.share))
                << c.amount << " " << i;
    }
    int wild[257];
    // Points outside the scale on both sides: even at full amount the output must stay within
    // 0..65536.
    for (int i = 0; i <= 256; ++i) wild[i] = i % 2 ? 90000 : -5000;
    MixCurveTableWithIdentity(wild, out, 1.0);
    EXPECT_EQ(out[1], 65536);
    EXPECT_EQ(out[2], 0);
}

// 0.04 and 0.0405 lie on either side of the switch from the straight segment to the power curve,
// so moving the threshold past either one fails.
TEST(DevelopMath, SrgbDecodingBranches) {
    EXPECT_DOUBLE_EQ(SRGBToLinear(0.04), 0.04 / 12.92);
    EXPECT_DOUBLE_EQ(SRGBToLinear(0.0405), std::pow((0.0405 + 0.055) / 1.055, 2.4));
    EXPECT_DOUBLE_EQ(SRGBToLinear(1.0), 1.0);
    EXPECT_DOUBLE_EQ(SRGBToLinear(0.0), 0.0);
}

// XYZ of a chromaticity in the CIE 1960 uv plane.
void XyzOfUv(double u, double v, double xyz[3]) {
    // Gives x and y first, then XYZ scaled to Y = 1, which needs v to be other than 0. The point
    // (0.20916, 0.32539) gives d = 1.8152 and with it x = 0.3457, y = 0.3585, the chromaticity of
    // D50.
    const double d = 2 * u - 8 * v + 4, x = 3 * u / d, y = 2 * v / d;
    xyz[0] = x / y;
    xyz[1] = 1.0;
    xyz[2] = (1 - x - y) / y;
}

TEST(DevelopMath, WhitePointToTemperatureAndTint) {
    // The circle around P0 = (cu, cv) with radius r passes through P1 = (pu, pv), the neutral
    // white point.
    const double cu = 0.2908708603469424, cv = 0.2441738216225688, r = 0.1152083170860998;
    const double pu = 0.2091553637748627, pv = 0.3253867143538941;
    auto on_circle = [&](double angle, double radius, double xyz[3]) {
        // P1 turned about P0 by -angle (positive: towards warm).
        const double c = std::cos(-angle), s = std::sin(-angle);
        // The vector from P0 to P1 is stretched to the wanted radius first and turned afterwards.
        const double du = (pu - cu) * radius / r, dv = (pv - cv) * radius / r;
        XyzOfUv(cu + c * du - s * dv, cv + s * du + c * dv, xyz);
    };
    // Temperature is the angle divided by the angle of the end on that side, 0.91127 for warm and
    // 0.56413 for cool. Tint is the distance from the circle divided by 0.05 and limited to -1..1,
    // so r + 0.02 gives 0.4. Past an end the point is projected onto that end's radius: at 1.2 the
    // excess is 0.28873, and (r * cos(0.28873) - r) / 0.05 is about -0.0954.
    struct Case {
        double angle, radius;
        double temperature, tint;
    } cases[] = {
        {0.0, r, 0.0, 0.0},                   // D50
        {0.4556352119509972, r, 0.5, 0.0},    // half way to the warm end
        {-0.2820668389184346, r, -0.5, 0.0},  // half way to the cool end
        {0.2, r + 0.05, 0.2 / 0.9112704239019943, 1.0},
        {0.2, r + 0.02, 0.2 / 0.9112704239019943, 0.4},
        {0.2, r - 0.05, 0.2 / 0.9112704239019943, -1.0},
        {0.2, r - 0.08, 0.2 / 0.9112704239019943, -1.0},
        // Beyond the ends: clamped, the tint measured along the end's radius.
        {1.2, r, 1.0, -0.0953778},
        {-0.9, r + 0.01, -1.0, 0.0600800},
    };
    for (const Case& c : cases) {
        // The outputs start at 9, outside the valid range, so a value that is never written fails
        // the comparison.
        double xyz[3], t = 9, u = 9;
        on_circle(c.angle, c.radius, xyz);
        XYZToTempTint(xyz[0], xyz[1], xyz[2], &t, &u);
        EXPECT_NEAR(t, c.temperature, 1e-6) << c.angle << " " << c.radius;
        EXPECT_NEAR(u, c.tint, 1e-6) << c.angle << " " << c.radius;
    }
    // Illuminant A (warm) and D65 (cool), and a black white point.
    double t, u;
    XYZToTempTint(1.09850, 1.0, 0.35585, &t, &u);
    EXPECT_GT(t, 0.3);
    XYZToTempTint(0.95047, 1.0, 1.08883, &t, &u);
    EXPECT_LT(t, -0.05);
    // With all three components 0 the chromaticity would be 0 / 0; the neutral pair is expected
    // instead.
    XYZToTempTint(0.0, 0.0, 0.0, &t, &u);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(u, 0.0);
}

TEST(DevelopMath, BilinearTableSampling) {
    // 256 x 2 cells of 2 floats: cell (x, y) holds (x, 1000 y).
    std::vector<float> table(256 * 2 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) {
            // The first float encodes the column and the second the row, so a result shows which
            // cells were mixed.
            table[(y * 256 + x) * 2] = float(x);
            table[(y * 256 + x) * 2 + 1] = 1000.0f * y;
        }
    struct Case {
        double x, y;
        float first, second;
    } cases[] = {
        {-0.5, 0, 0.0f, 0.0f},                                   // cells -1 and 0 mirror to 0 and 0
        {10.25, 0.5, 10.25f, 500.0f}, {255.5, 0, 255.0f, 0.0f},  // cell 256 mirrors to 255
        {3, 1.5, 3.0f, 1000.0f},                                 // row 2 mirrors to row 1
        {-2.0, 0, 1.0f, 0.0f},                                   // -2 mirrors to 1
    };
    for (const Case& c : cases) {
        float out[2];
        // The stride is in bytes: 256 cells of two 4-byte floats. Whole coordinates hit a cell
        // exactly, and mirroring repeats the edge cell, so -1 reads cell 0 and -2 reads cell 1.
        SampleTableBilinear(256, 2, 2, 256 * 8, table.data(), c.x, c.y, out);
        EXPECT_NEAR(out[0], c.first, 1e-3) << c.x << " " << c.y;
        EXPECT_NEAR(out[1], c.second, 1e-2) << c.x << " " << c.y;
    }
    // A negative row-byte count reads the rows bottom-up: row 0 is the last in memory.
    float out[2];
    // The pointer still names the start of the memory; only the sign of the stride changes. Row 0
    // is then the row that holds 1000.
    SampleTableBilinear(256, 2, 2, -256 * 8, table.data(), 7, 0, out);
    EXPECT_NEAR(out[1], 1000.0f, 1e-2);

    // Several tables of one shape at once give each table's own lookup, bit for bit,
    // mirrored edges and bottom-up rows included; a missing table leaves its cell.
    std::vector<float> other(table.size());
    // Values that are not whole numbers make the rounding visible; with the simple table a
    // different order of operations could still give equal results.
    for (size_t i = 0; i < other.size(); ++i) other[i] = float(std::sin(double(i)) * 3.0 + 0.1);
    const float* both[3] = {table.data(), nullptr, other.data()};
    for (const Case& c : cases)
        for (int row_bytes : {256 * 8, -256 * 8}) {
            // The -7 marks the cell of the missing table, which must be neither written nor
            // skipped in the output layout: the third table still lands in the third cell.
            float alone[2][2], together[3][2] = {{0, 0}, {-7.0f, -7.0f}, {0, 0}};
            SampleTableBilinear(256, 2, 2, row_bytes, table.data(), c.x + 0.3, c.y, alone[0]);
            SampleTableBilinear(256, 2, 2, row_bytes, other.data(), c.x + 0.3, c.y, alone[1]);
            SampleTablesBilinear(256, 2, 2, row_bytes, both, 3, c.x + 0.3, c.y, together[0]);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(together[0][k], alone[0][k]) << c.x << " " << c.y << " " << row_bytes;
                EXPECT_EQ(together[1][k], -7.0f);
                EXPECT_EQ(together[2][k], alone[1][k]) << c.x << " " << c.y << " " << row_bytes;
            }
        }
}

// The row sampler gives each position the single lookup's bits, on every instruction
// set: positions across the mirrored edges on both sides, fractions that round
// differently in float, rows read top-down and bottom-up, and a count of positions that
// leaves the vector path a rest.
TEST(SampleTableBilinear, RowsGiveTheSingleLookupsBits) {
    const int width = 37, height = 23;
    std::vector<float> first(size_t(width) * height), second(first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = float(std::sin(double(i) * 0.37) * 2.5 + 0.3);
        second[i] = float(std::cos(double(i) * 0.11) * 0.7 - 0.05);
    }
    const float* tables[2] = {first.data(), second.data()};
    std::vector<double> xs;
    // Positions run from -1.3 to about 36.85. With the last cell at 36, the first ones read the
    // mirrored cells -2 and -1 and the last ones the mirrored cell 37.
    for (int x = 0; x < 300; ++x) xs.push_back(double(x) * width / 290.0 - 1.3);
    for (const auto& [name, set] : {std::pair<const char*, unsigned>{"scalar", 0u}, {"avx2", ImageProcess::CPU_FEATURE_AVX2}})
    for (int row_bytes : {width * 4, -width * 4}) {
        SCOPED_TRACE(name);
        // A machine without the instruction set skips this pass, and the scalar pass has already
        // run by then.
        if (!test_support::HasInstructionSet(set, name)) continue;
        ImageProcess::SetCpuFeatureOverride(set);
        // A failing ASSERT leaves the test at once. The destructor still clears the override, so
        // the forced instruction set does not leak into later tests.
        struct Restore {
            ~Restore() { ImageProcess::ClearCpuFeatureOverride(); }
        } restore;
        BilinearRowSampler sampler;
        // The horizontal positions are handed over once here; afterwards each Row call supplies
        // just y. The override is already set, so both steps run under it.
        ASSERT_TRUE(sampler.Prepare(width, height, row_bytes, tables, 2, xs.data(), int(xs.size())));
        std::vector<float> row(2 * xs.size());
        // Covers rows beyond both edges of the 23, and fractions such as 11 / 3 that have no exact
        // binary form.
        for (double y : {-1.7, -0.5, 0.0, 3.3, 11.0 / 3.0, 21.9, 22.5, 24.2}) {
            sampler.Row(y, row.data());
            for (size_t i = 0; i < xs.size(); ++i) {
                float expected[2];
                SampleTablesBilinear(width, height, 1, row_bytes, tables, 2, xs[i], y, expected);
                // Results are interleaved by position: the value of table t at position i is at 2
                // * i + t.
                ASSERT_EQ(row[2 * i], expected[0]) << xs[i] << " " << y << " " << row_bytes;
                ASSERT_EQ(row[2 * i + 1], expected[1]) << xs[i] << " " << y << " " << row_bytes;
            }
        }
    }
    BilinearRowSampler refused;
    const float* missing[2] = {first.data(), nullptr};
    // Unlike SampleTablesBilinear, which passes over a missing table, the row sampler refuses the
    // whole set, and also a width of 0.
    EXPECT_FALSE(refused.Prepare(width, height, width * 4, missing, 2, xs.data(), int(xs.size())));
    EXPECT_FALSE(refused.Prepare(0, height, width * 4, tables, 2, xs.data(), int(xs.size())));
}

}  // namespace
