/*
 * Checks the counting of 16-bit pixels into red, green, blue and luminance tables of 256 or 65536
 * bins, with two sets of luminance weights. Expected values come from single-colour images worked
 * out by hand and from a plain loop over random pixels. The counter is used in two ways: in one
 * call for a whole image, or fed runs of rows by Count and closed by Finish, and both must give
 * identical tables for different processor counts. That count is a global override, which the
 * fixture resets after each test.
 */
#include "imageprocess/histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/thread/system_info.h"

namespace {

using ImageProcess::HISTOGRAM;
using ImageProcess::HISTOGRAM_BLUE;
using ImageProcess::HISTOGRAM_GREEN;
using ImageProcess::HISTOGRAM_LUMINANCE;
using ImageProcess::HISTOGRAM_RED;

// Samples lie in memory as blue, green, red, while the tables are ordered red, green, blue,
// luminance. The fourth sample gets a fixed value that should have no influence on the counts.
void SetPixel(CImageDataInfo& image, int x, int y, uint16_t b, uint16_t g, uint16_t r) {
    auto* p = reinterpret_cast<uint16_t*>(image.GetPixelPtr(x, y));
    p[0] = b;
    p[1] = g;
    p[2] = r;
    if (image.channels == 4) p[3] = 12345;
}

void FillImage(CImageDataInfo& image, uint16_t b, uint16_t g, uint16_t r) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) SetPixel(image, x, y, b, g, r);
}

// Random samples, green kept below 65536 / green_scale.
void FillRandom(CImageDataInfo& image, unsigned seed, int green_scale) {
    // The seed is fixed, but the distribution and the order in which the three arguments are drawn
    // depend on the library and compiler. Tests must therefore compare against a count of this
    // same image, not against stored numbers.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 65535);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) SetPixel(image, x, y, any(rng), any(rng) / green_scale, any(rng));
}

class HistogramTest : public ::testing::Test {
protected:
    // Runs also when an ASSERT leaves the test early, so a forced processor count does not reach
    // the next test.
    void TearDown() override { platform::SetProcessorCountOverride(0); }
};

TEST_F(HistogramTest, PureRedImage) {
    CImageDataInfo image(37, 29, 3, 2, IMAGE_STORAGE_BUFFER);
    FillImage(image, 0, 0, 65535);
    const int n = 37 * 29;
    // With 256 bins the luminance is first computed in 16 bits and then shifted by 8: 19596 >> 8 =
    // 76 and 18876 >> 8 = 73.
    struct Case {
        bool bins256, romm;
        int red_bin, luminance_bin;
    } cases[] = {
        {true, false, 255, 76},  // (9798 x 65535 + 16384) >> 15 = 19596
        {true, true, 255, 73},   // (18876 x 65535 + 32768) >> 16 = 18876
        {false, false, 65535, 19596},
        {false, true, 65535, 18876},
    };
    for (const Case& c : cases) {
        HISTOGRAM h;
        ASSERT_TRUE(ImageProcess::ComputeHistogram(h, image, c.bins256, c.romm));
        EXPECT_EQ(h.bin_count, c.bins256 ? 256u : 65536u);
        EXPECT_EQ(h.pixel_count, n);
        EXPECT_EQ(h.tables[HISTOGRAM_RED][c.red_bin], unsigned(n));
        EXPECT_EQ(h.tables[HISTOGRAM_GREEN][0], unsigned(n));
        EXPECT_EQ(h.tables[HISTOGRAM_BLUE][0], unsigned(n));
        EXPECT_EQ(h.tables[HISTOGRAM_LUMINANCE][c.luminance_bin], unsigned(n));
        // A peak is the highest count in a table, not the bin it is in. Here all 1073 pixels share
        // one bin per table.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(h.peaks[k], n);
        // A range holds the first and last bin that are not empty, both inclusive, so a single
        // filled bin gives the same number twice.
        EXPECT_EQ(h.ranges[HISTOGRAM_RED][0], c.red_bin);
        EXPECT_EQ(h.ranges[HISTOGRAM_RED][1], c.red_bin);
        EXPECT_EQ(h.ranges[HISTOGRAM_LUMINANCE][0], c.luminance_bin);
        EXPECT_EQ(h.ranges[HISTOGRAM_LUMINANCE][1], c.luminance_bin);
        EXPECT_EQ(h.ranges[HISTOGRAM_GREEN][0], 0);
        EXPECT_EQ(h.ranges[HISTOGRAM_GREEN][1], 0);
    }
}

// Both weight sets sum to one: grey stays grey, white reaches the top bin.
TEST_F(HistogramTest, LuminanceOfGreysIsTheGrey) {
    for (bool romm : {false, true}) {
        // The weights add up to 32768 and 65536, so the rounding half cannot lift a grey to the
        // next value. The largest sum, 65536 x 65535 + 32768 = 4294934528, still fits an unsigned
        // 32-bit number but not a signed one.
        for (uint16_t v : {uint16_t(0), uint16_t(1), uint16_t(40000), uint16_t(65535)}) {
            CImageDataInfo image(4, 4, 3, 2, IMAGE_STORAGE_BUFFER);
            FillImage(image, v, v, v);
            HISTOGRAM h;
            ASSERT_TRUE(ImageProcess::ComputeHistogram(h, image, false, romm));
            EXPECT_EQ(h.tables[HISTOGRAM_LUMINANCE][v], 16u) << v << (romm ? " romm" : " bt601");
        }
    }
}

// Partial tables per band must add up to a plain count, whatever the band count.
TEST_F(HistogramTest, MatchesAPlainCountForOneThreeAndSixteenProcessors) {
    constexpr int W = 211, H = 403;
    CImageDataInfo image(W, H, 4, 2, IMAGE_STORAGE_BUFFER);
    // Four channels here, so the step from pixel to pixel differs from the three-channel tests.
    // Green is divided by 3 and stays at or below 21845.
    FillRandom(image, 11, 3);
    for (bool bins256 : {true, false}) {
        for (bool romm : {false, true}) {
            const int shift = bins256 ? 8 : 0;
            // One flat array in the layout of the histogram's storage: four tables one after the
            // other, so that they can be compared in a single pass.
            std::vector<unsigned> expect(4 * (bins256 ? 256 : 65536), 0);
            const size_t bins = bins256 ? 256 : 65536;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const auto* p = reinterpret_cast<const uint16_t*>(image.GetPixelPtr(x, y));
                    const uint64_t b = p[0], g = p[1], r = p[2];
                    // Written with 64-bit values and divisions, apart from the shifts of the
                    // counter, so that a mistake in those is not repeated here.
                    const uint64_t lum = romm ? (18876 * r + 46654 * g + 6 * b + 32768) / 65536
                                              : (9798 * r + 19235 * g + 3735 * b + 16384) / 32768;
                    ++expect[0 * bins + (r >> shift)];
                    ++expect[1 * bins + (g >> shift)];
                    ++expect[2 * bins + (b >> shift)];
                    ++expect[3 * bins + (lum >> shift)];
                }
            }
            for (unsigned processors : {1u, 3u, 16u}) {
                platform::SetProcessorCountOverride(processors);
                HISTOGRAM h;
                ASSERT_TRUE(ImageProcess::ComputeHistogram(h, image, bins256, romm));
                // An ASSERT, because the comparison after it reads as many bins from the storage
                // as are expected.
                ASSERT_EQ(h.storage.count, expect.size());
                EXPECT_TRUE(std::equal(expect.begin(), expect.end(), h.storage.data))
                    << processors << " processors, " << bins << " bins";
                // Green only reaches a third of the range.
                EXPECT_LT(h.ranges[HISTOGRAM_GREEN][1], int(bins) / 3 + 1);
                // With 85033 random red samples, some are practically certain to lie in the top
                // tenth. Together with the limit on green this shows that the two tables are not
                // swapped.
                EXPECT_GT(h.ranges[HISTOGRAM_RED][1], int(bins) * 9 / 10);
                // Counting the luminance alone: the same luminance table, the others empty.
                ImageProcess::HistogramCounter luminance_only(bins256, romm, true);
                HISTOGRAM l;
                // Count must come before Finish, and && keeps that order and skips Finish if
                // counting failed.
                ASSERT_TRUE(luminance_only.Count(image, 0, H) && luminance_only.Finish(l));
                EXPECT_TRUE(std::equal(expect.begin() + 3 * bins, expect.end(), l.tables[HISTOGRAM_LUMINANCE]))
                    << processors << " processors, " << bins << " bins";
                for (int t : {HISTOGRAM_RED, HISTOGRAM_GREEN, HISTOGRAM_BLUE})
                    EXPECT_TRUE(std::all_of(l.tables[t], l.tables[t] + bins, [](unsigned v) { return v == 0; })) << t;
            }
        }
    }
}

// Rows counted run by run, in runs of any size (some too small for every band),
// give the whole image's count; a range outside the image counts nothing.
TEST_F(HistogramTest, CountedRunByRunGivesTheWholeImagesCount) {
    constexpr int W = 173, H = 301;
    CImageDataInfo image(W, H, 3, 2, IMAGE_STORAGE_BUFFER);
    FillRandom(image, 5, 2);
    // Neighbouring numbers bound one run, the end not included. The second split has runs of 1,
    // 36, 163 and 101 rows; a single row cannot be shared among several bands.
    const std::vector<int> splits[] = {{0, H}, {0, 1, 37, 200, H}, {0, 16, 32, 48, 290, H}};
    for (unsigned processors : {1u, 3u, 8u}) {
        platform::SetProcessorCountOverride(processors);
        for (bool bins256 : {true, false}) {
            HISTOGRAM whole;
            ASSERT_TRUE(ImageProcess::ComputeHistogram(whole, image, bins256, false));
            for (const std::vector<int>& split : splits) {
                ImageProcess::HistogramCounter counter(bins256, false);
                // The refused calls go to the same counter that then counts the image, so any
                // trace they left would show in the totals. The range from 10 to 10 is refused
                // because it has no rows.
                EXPECT_FALSE(counter.Count(image, -1, 10));
                EXPECT_FALSE(counter.Count(image, 10, H + 1));
                EXPECT_FALSE(counter.Count(image, 10, 10));
                for (size_t k = 0; k + 1 < split.size(); ++k)
                    ASSERT_TRUE(counter.Count(image, split[k], split[k + 1]));
                HISTOGRAM h;
                // Finish comes once, after the last run.
                ASSERT_TRUE(counter.Finish(h));
                SCOPED_TRACE(testing::Message() << processors << " processors, " << split.size() - 1 << " runs");
                EXPECT_EQ(h.bin_count, whole.bin_count);
                EXPECT_EQ(h.pixel_count, W * H);
                EXPECT_TRUE(
                    std::equal(whole.storage.data, whole.storage.data + whole.storage.count, h.storage.data));
                for (int t = 0; t < 4; ++t) {
                    // Peaks must be taken from the summed tables. Two runs with bins (3, 1) and
                    // (0, 4) have peaks 3 and 4, but their sum (3, 5) has peak 5.
                    EXPECT_EQ(h.peaks[t], whole.peaks[t]);
                    EXPECT_EQ(h.ranges[t][0], whole.ranges[t][0]);
                    EXPECT_EQ(h.ranges[t][1], whole.ranges[t][1]);
                }
            }
        }
    }
}

TEST_F(HistogramTest, RefusesImagesItCannotReadAndKeepsThePreviousCounts) {
    CImageDataInfo good(8, 8, 3, 2, IMAGE_STORAGE_BUFFER);
    FillImage(good, 1000, 2000, 3000);
    HISTOGRAM h;
    ASSERT_TRUE(ImageProcess::ComputeHistogram(h, good, true, false));
    // Four reasons to refuse: one byte per sample, a single channel, an image never given a size,
    // and one whose pixels were released.
    CImageDataInfo eight_bit(8, 8, 3, 1, IMAGE_STORAGE_BUFFER);
    CImageDataInfo grey16(8, 8, 1, 2, IMAGE_STORAGE_BUFFER);
    CImageDataInfo empty;
    CImageDataInfo released(8, 8, 3, 2, IMAGE_STORAGE_BUFFER);
    released.ReleasePixels();
    for (const CImageDataInfo* bad : {&eight_bit, &grey16, &empty, &released}) {
        // The failing calls ask for 65536 bins while h holds 256. If the histogram were reset
        // before the image is checked, the bin count below would change.
        EXPECT_FALSE(ImageProcess::ComputeHistogram(h, *bad, false, false));
        EXPECT_EQ(h.bin_count, 256u);
        EXPECT_EQ(h.pixel_count, 64);
        EXPECT_EQ(h.tables[HISTOGRAM_RED][3000 >> 8], 64u);
    }
}

TEST_F(HistogramTest, EmptyTablesHaveAnEmptyRangeAndNoPeak) {
    for (bool bins65536 : {false, true}) {
        HISTOGRAM h;
        // The flag has the opposite sense to the one of ComputeHistogram: true selects 65536 bins
        // here and 256 there.
        h.Reset(bins65536);
        h.tables[HISTOGRAM_BLUE][7] = 3;
        h.tables[HISTOGRAM_BLUE][9] = 5;
        // The tables were written directly, so peaks and ranges are out of date until these two
        // calls scan them again.
        h.UpdatePeaks();
        h.UpdateRanges();
        const int bins = bins65536 ? 65536 : 256;
        for (int k : {HISTOGRAM_RED, HISTOGRAM_GREEN, HISTOGRAM_LUMINANCE}) {
            EXPECT_EQ(h.peaks[k], 0);
            // An empty table gets a first bin above its last, 256 and 255 for 256 bins. A loop
            // from first to last then does nothing, and last - first + 1 gives 0.
            EXPECT_EQ(h.ranges[k][0], bins);
            EXPECT_EQ(h.ranges[k][1], bins - 1);
        }
        EXPECT_EQ(h.peaks[HISTOGRAM_BLUE], 5);
        EXPECT_EQ(h.ranges[HISTOGRAM_BLUE][0], 7);
        EXPECT_EQ(h.ranges[HISTOGRAM_BLUE][1], 9);
    }
}

TEST_F(HistogramTest, CopyFromTakesTheOthersBinMode) {
    CImageDataInfo image(8, 8, 3, 2, IMAGE_STORAGE_BUFFER);
    FillImage(image, 100, 20000, 65535);
    HISTOGRAM small;
    ASSERT_TRUE(ImageProcess::ComputeHistogram(small, image, true, false));
    HISTOGRAM copy;
    // The copy starts with 65536 bins, so CopyFrom has to change the size of its storage and not
    // just overwrite the counts.
    copy.Reset(true);
    copy.CopyFrom(small);
    EXPECT_EQ(copy.bin_mode, 0);
    EXPECT_EQ(copy.bin_count, 256u);
    EXPECT_EQ(copy.storage.count, 4u * 256);
    EXPECT_TRUE(std::equal(small.storage.data, small.storage.data + 4 * 256, copy.storage.data));
    EXPECT_EQ(copy.pixel_count, 64);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(copy.peaks[k], small.peaks[k]);
        EXPECT_EQ(copy.ranges[k][0], small.ranges[k][0]);
        EXPECT_EQ(copy.ranges[k][1], small.ranges[k][1]);
        // Copying the table pointers as they are would leave them in the storage of the source,
        // where they would dangle once it is gone.
        EXPECT_EQ(copy.tables[k], copy.storage.data + k * 256) << "tables point into the copy";
    }
}

}  // namespace
