/*
 * Tests measuring a colour range and selecting by it, on small synthetic images. The usual path is
 * to fill an image, mark a sample region, let Range turn the pixels under it into a COLOR_RANGE,
 * pass that to Select, and read the result back through Weight in image coordinates. A seed of -1,
 * -1 searches the whole image, while a real seed keeps only what is connected to it. The Lab
 * converter depends on process-wide data tables, so the test that deletes them has to create them
 * again for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "develop/select_by_color.h"
#include "develop/tests/develop_test_env.h"
#include "develop/tests/image_helpers.h"
#include "imageprocess/data_tables.h"

namespace {

using develop_test::Get;

constexpr int kPatch = 16, kColumns = 6, kRows = 4;

// Linear ROMM colours of the chart, red, green, blue 0..1; patches (1, 1) and
// (4, 2) share one colour.
void PatchColour(int column, int row, double rgb[3]) {
    // Redirecting the coordinates gives both patches index 7: red 0.05 + 0.9 x 6 / 22 = 0.295,
    // green 0.1, blue about 0.894.
    if ((column == 4 && row == 2)) column = 1, row = 1;
    const int i = row * kColumns + column;
    // Red repeats only for indices 23 apart, green 19 apart and blue 17 apart, so among the 24
    // indices no two share all three channels. The twin is therefore the only duplicate.
    rgb[0] = 0.05 + 0.9 * ((i * 37) % 23) / 22.0;
    rgb[1] = 0.05 + 0.9 * ((i * 11) % 19) / 18.0;
    rgb[2] = 0.05 + 0.9 * ((i * 7) % 17) / 16.0;
}

void MakeChart(CImageDataInfo& chart, int bytes) {
    const double full = bytes == 1 ? 255 : 65535;
    develop_test::Fill(chart, kColumns * kPatch, kRows * kPatch, 3, bytes,
                       [&](int x, int y, int c) {
                           double rgb[3];
                           PatchColour(x / kPatch, y / kPatch, rgb);
                           return rgb[2 - c] * full;  // blue first
                       });
}

// A null sample measures the whole image. The result is false when the Lab converter is
// unavailable, but true when the sample merely covers no pixel.
bool Range(const CImageDataInfo& image, ImageProcess::COLOR_RANGE& range,
           const CSelectedRegion* sample) {
    return image.bytes_per_channel == 1
               ? ImageProcess::GetSelectionColorRange8(image.width, image.height, image.channels,
                                                       image.stride, image.GetPixels(), range,
                                                       sample, nullptr)
               : ImageProcess::GetSelectionColorRange16(image.width, image.height, image.channels,
                                                        image.stride, image.GetPixels(), range,
                                                        sample, nullptr);
}

// Selected pixels get the weight 50000, which the tests compare against; change both together.
bool Select(CSelectedRegion& region, const CImageDataInfo& image,
            const ImageProcess::COLOR_RANGE& range, int tolerance, int mode, int seed_x,
            int seed_y) {
    auto run =
        image.bytes_per_channel == 1 ? ImageProcess::SelectByColor8 : ImageProcess::SelectByColor16;
    return run(region, image.width, image.height, image.channels, image.stride, image.GetPixels(),
               range, tolerance, mode, 50000, seed_x, seed_y, nullptr);
}

// Weight of the selection at an image pixel (0 outside its mask).
int Weight(const CSelectedRegion& r, int x, int y) {
    // The mask covers only the region's rectangle, so coordinates become relative to it before the
    // bounds check: with r.x = 16, image column 22 is mask column 6.
    x -= r.x, y -= r.y;
    if (x < 0 || y < 0 || x >= r.mask.width || y >= r.mask.height) return 0;
    return *reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(x, y));
}

// Draws at full image size, so a cropped mask appears at its true place; any non-zero weight
// becomes white.
void WriteMask(const std::string& name, const CSelectedRegion& r, int width, int height) {
    CImageDataInfo picture;
    develop_test::Fill(picture, width, height, 1, 1,
                       [&](int x, int y, int) { return Weight(r, x, y) ? 255 : 0; });
    develop_test::WritePicture(name, picture);
}

TEST(SelectByColor, ChartContiguousAndGlobal) {
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes);
        CImageDataInfo chart;
        MakeChart(chart, bytes);
        // Sample: a 3 x 3 square inside patch (1, 1).
        CSelectedRegion sample;
        develop_test::MakeRegion(sample, 22, 22, 3, 3, [](int, int) { return 65535; });
        ImageProcess::COLOR_RANGE range;
        ASSERT_TRUE(Range(chart, range, &sample));
        EXPECT_EQ(range.l_min, range.l_max);  // one colour under the sample
        for (bool contiguous : {true, false}) {
            SCOPED_TRACE(contiguous);
            CSelectedRegion selection;
            // The seed (22, 22) lies in patch (1, 1). The twin patch starts at (64, 32) and does
            // not touch it, so only the global search may find it.
            ASSERT_TRUE(
                Select(selection, chart, range, 10, 0, contiguous ? 22 : -1, contiguous ? 22 : -1));
            for (int y = 0; y < chart.height; ++y)
                for (int x = 0; x < chart.width; ++x) {
                    const int column = x / kPatch, row = y / kPatch;
                    const bool first = column == 1 && row == 1, twin = column == 4 && row == 2;
                    // The conditional binds looser than ||, so the whole condition chooses between
                    // 50000 and 0.
                    ASSERT_EQ(Weight(selection, x, y), first || (twin && !contiguous) ? 50000 : 0)
                        << x << "," << y;
                }
            // Cut to the bounding box of what was selected.
            EXPECT_EQ(selection.x, 16);
            EXPECT_EQ(selection.y, 16);
            // Patch (1, 1) spans columns 16 to 31, 16 wide; with the twin, which ends at column
            // 79, the box is 79 - 16 + 1 = 64 wide.
            EXPECT_EQ(selection.mask.width, contiguous ? 16 : 64);
            WriteMask(std::string("select_chart_") + (contiguous ? "contiguous_" : "global_") +
                          std::to_string(8 * bytes),
                      selection, chart.width, chart.height);
        }
        if (bytes == 2) develop_test::WritePicture("select_chart", chart);
    }
}

TEST(SelectByColor, LabOfKnownColours) {
    const auto& converter = *ImageProcess::GetLabConverter();
    struct Case {
        float rgb[3];
        int lab[3];
        int tolerance;
    } cases[] = {
        {{1, 1, 1}, {65535, 0, 0}, 60},
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{0.18f, 0.18f, 0.18f}, {int(49.496 * 655.35), 0, 0}, 100},
    };
    for (const Case& c : cases) {
        int lab[3];
        // The converter takes blue, green, red, while the cases are written red first, hence the
        // reversed indices. Lightness 0..100 is scaled to 0..65535, so 49.496 becomes 32437.
        ImageProcess::PixelToScaledLab(c.rgb[2], c.rgb[1], c.rgb[0], converter, lab);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(lab[k], c.lab[k], c.tolerance) << k;
    }
    int red[3];
    ImageProcess::PixelToScaledLab(0, 0, 1, converter, red);
    EXPECT_GT(red[1], 100 * 163);  // a* well above 100 for the ROMM red
    // The inverse matrix undoes the forward one.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += converter.to_xyz[i][k] * converter.from_xyz[k][j];
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-5);
        }
}

TEST(SelectByColor, ToleranceAndModes) {
    // A grey ramp: lightness only changes.
    CImageDataInfo ramp;
    develop_test::Fill(ramp, 256, 4, 3, 2, [](int x, int, int) { return x * 256.0; });
    CSelectedRegion one;
    // A weight of 1 is enough for a pixel to count as sampled.
    develop_test::MakeRegion(one, 100, 1, 1, 1, [](int, int) { return 1; });
    ImageProcess::COLOR_RANGE range;
    ASSERT_TRUE(Range(ramp, range, &one));
    const auto& converter = *ImageProcess::GetLabConverter();
    auto lightness = [&](int x) {
        int lab[3];
        // Repeats the ramp's own value scaled to 0..1, so that tolerance 0 can be compared
        // exactly: column 100 gives 25600 / 65535, about 0.391.
        const float v = float(x * 256) / 65535.0f;
        ImageProcess::PixelToScaledLab(v, v, v, converter, lab);
        return lab[0];
    };
    struct Case {
        int tolerance, mode;
        std::function<bool(int)> expect;
    } cases[] = {
        // Tolerance 0: exactly the sampled lightness.
        {0, 0, [&](int x) { return lightness(x) == lightness(100); }},
        // 100 in lightness mode: within 16384 of it.
        {100, 1, [&](int x) { return std::abs(lightness(x) - lightness(100)) <= 16384; }},
        // Colour only: every grey matches a grey.
        {10, 2, [](int) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CSelectedRegion selection;
        ASSERT_TRUE(Select(selection, ramp, range, c.tolerance, c.mode, -1, -1));
        for (int x = 0; x < 256; ++x) EXPECT_EQ(Weight(selection, x, 2) != 0, c.expect(x)) << x;
    }
    // Mode 3 selects nothing: false and an empty region, whatever it held.
    CSelectedRegion selection;
    // Starts with a valid region at (3, 3), so the checks below show that it was really cleared.
    develop_test::MakeRegion(selection, 3, 3, 4, 4, [](int, int) { return 9; });
    EXPECT_FALSE(Select(selection, ramp, range, 100, 3, -1, -1));
    EXPECT_FALSE(selection.IsValid());
    EXPECT_EQ(selection.x, 0);
}

TEST(SelectByColor, NothingToMeasureOrRefused) {
    CImageDataInfo chart;
    MakeChart(chart, 2);
    // A sample wholly outside the image: the range stays empty and selects nothing.
    CSelectedRegion outside;
    develop_test::MakeRegion(outside, 500, 500, 3, 3, [](int, int) { return 65535; });
    ImageProcess::COLOR_RANGE range;
    ASSERT_TRUE(Range(chart, range, &outside));
    // The bounds stay inverted, minimum at the top and maximum at the bottom, so even tolerance
    // 100 matches no pixel.
    EXPECT_EQ(range.l_min, 65535);
    EXPECT_EQ(range.b_max, -65535);
    CSelectedRegion selection;
    EXPECT_FALSE(Select(selection, chart, range, 100, 0, -1, -1));
    EXPECT_FALSE(selection.IsValid());
    // Two channels: refused, the region keeps what it held.
    develop_test::MakeRegion(selection, 1, 2, 3, 3, [](int, int) { return 7; });
    // Called directly because Select would pass the chart's real channel count. Unlike a search
    // without matches, a refused call must not clear the region.
    EXPECT_FALSE(ImageProcess::SelectByColor16(selection, chart.width, chart.height, 2,
                                               chart.stride, chart.GetPixels(), range, 50, 0, 1, -1,
                                               -1, nullptr));
    EXPECT_TRUE(selection.IsValid());
    EXPECT_EQ(selection.x, 1);
    // Without the data pack's companding table nothing is measured or selected.
    ImageProcess::COLOR_RANGE whole;
    // Measured while the tables still exist, so the later Select gets a usable range and can fail
    // only for want of the tables.
    ASSERT_TRUE(Range(chart, whole, nullptr));
    // Results are stored and checked only after the tables are back; an ASSERT in between could
    // leave the test early and take the tables away from later tests.
    ImageProcess::DeleteDataTables();
    const bool converter = ImageProcess::GetLabConverter() != nullptr;
    const bool measured = Range(chart, range, nullptr);
    const bool selected = Select(selection, chart, whole, 50, 0, -1, -1);
    ImageProcess::CreateDataTables();
    EXPECT_FALSE(converter);
    EXPECT_FALSE(measured);
    EXPECT_FALSE(selected);
    // Still the region made for the two-channel case: the failed selection left it alone.
    EXPECT_EQ(selection.x, 1);
    EXPECT_TRUE(ImageProcess::GetLabConverter() != nullptr);
}

TEST(SelectByColor, ContiguousBeyondSixteenBitCoordinates) {
    // Wider than 65535 and seeded far right: every pixel of the strip is reached.
    CImageDataInfo strip;
    ASSERT_TRUE(strip.Create(70000, 2, 3, 1));
    // Filled row by row, which leaves any padding between rows out of the count.
    for (int y = 0; y < 2; ++y) std::fill_n(strip.GetPixelPtr(0, y), 70000 * 3, 90);
    // This pixel cuts columns 0 to 2 of the top row off from the rest, so the fill can reach them
    // only through the row below.
    develop_test::Set(strip, 3, 0, 0, 250);  // one pixel of another colour
    CSelectedRegion sample;
    develop_test::MakeRegion(sample, 69000, 1, 1, 1, [](int, int) { return 1; });
    ImageProcess::COLOR_RANGE range;
    ASSERT_TRUE(Range(strip, range, &sample));
    CSelectedRegion selection;
    // Kept in 16 bits, column 69000 would wrap to 69000 - 65536 = 3464.
    ASSERT_TRUE(Select(selection, strip, range, 0, 0, 69000, 1));
    EXPECT_EQ(selection.x, 0);
    EXPECT_EQ(selection.mask.width, 70000);
    EXPECT_EQ(Weight(selection, 3, 0), 0);
    EXPECT_EQ(Weight(selection, 69999, 0), 50000);
    EXPECT_EQ(Weight(selection, 0, 1), 50000);
}

}  // namespace
