/*
 * Tests the operations of CSelectedRegion, a mask of 16-bit weights placed at an offset (x, y) in
 * an image: combining regions, filling with a gradient, trimming and cropping. Trimming and
 * cropping move the offset together with the mask, so results are mostly read through ImageValue,
 * which works in image coordinates and stays right when the mask's corner shifts. Small helpers
 * fill a region with one weight and check its offset and size. Regions that were never created
 * serve as unusable inputs throughout.
 */
#include "imageprocess/mask_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Coordinates are those of the mask, not of the image. They must lie inside it, as GetPixelPtr
// gives null elsewhere and the result is dereferenced at once.
uint16_t& At(CSelectedRegion& r, int i, int j) {
    return *reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(i, j));
}
uint16_t Value(const CSelectedRegion& r, int i, int j) {
    return *reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(i, j));
}
// Weight of image pixel (px, py): 0 outside the region.
uint16_t ImageValue(const CSelectedRegion& r, int px, int py) {
    // Subtracting the offset turns image into mask coordinates: with the region at (100, 200),
    // image pixel (103, 204) is mask pixel (3, 4). Outside the mask the pointer is null, which
    // counts as weight 0.
    const unsigned char* p = r.mask.GetPixelPtr(px - r.x, py - r.y);
    return p ? *reinterpret_cast<const uint16_t*>(p) : 0;
}

void MakeFilled(CSelectedRegion& r, int x, int y, int w, int h, uint16_t v) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the region as it is.
    ASSERT_TRUE(r.Create(x, y, w, h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) At(r, i, j) = v;
}

void ExpectGeometry(const CSelectedRegion& r, int x, int y, int w, int h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.mask.width, w);
    EXPECT_EQ(r.mask.height, h);
}

// ---------------------------------------------------------------- Combine

TEST(Combine, AddSubtractIntersectMean) {
    struct Case {
        int mode;
        uint16_t a, b;
        uint16_t overlap;  // value where both inputs lie
        uint16_t only_a;   // value where only the first lies
        int x, y, w, h;    // expected geometry after trimming
    } cases[] = {
        {REGION_COMBINE_ADD, 65535, 65535, 65535, 65535, 0, 0, 12, 9},
        {REGION_COMBINE_ADD, 30000, 20000, 50000, 30000, 0, 0, 12, 9},
        {REGION_COMBINE_SUBTRACT, 50000, 20000, 30000, 50000, 0, 0, 10, 6},
        {REGION_COMBINE_SUBTRACT, 20000, 50000, 0, 20000, 0, 0, 10, 6},
        {REGION_COMBINE_INTERSECT, 50000, 20000, 20000, 0, 4, 3, 6, 3},
        {REGION_COMBINE_MEAN, 3, 4, 4, 2, 0, 0, 12, 9},  // 3.5 -> 4, 1.5 -> 2
        {REGION_COMBINE_MEAN, 5, 0, 2, 2, 0, 0, 10, 6},  // 2.5 -> 2, 2.5 -> 2
    };
    // The rows show the rules. Adding stops at 65535, subtracting stops at 0, and intersecting
    // takes the smaller weight. The mean divides by the number of inputs even where only one lies,
    // rounding halves to even: 3 alone gives 1.5, so 2. Geometry is trimmed to the non-zero box,
    // hence 10 x 6 where B adds nothing and 12 x 9 where it does.
    for (const Case& c : cases) {
        // A: (0, 0)-(10, 6); B: (4, 3)-(12, 9); overlap (4, 3)-(10, 6).
        CSelectedRegion a, b, out;
        MakeFilled(a, 0, 0, 10, 6, c.a);
        MakeFilled(b, 4, 3, 8, 6, c.b);
        const CSelectedRegion* inputs[] = {&a, &b};
        ASSERT_TRUE(out.Combine(inputs, 2, c.mode)) << "mode " << c.mode;
        ExpectGeometry(out, c.x, c.y, c.w, c.h);
        // Pixel (5, 4) lies in both rectangles, while (1, 1) lies left of and above B, so in A
        // only.
        EXPECT_EQ(ImageValue(out, 5, 4), c.overlap) << "mode " << c.mode;
        EXPECT_EQ(ImageValue(out, 1, 1), c.only_a) << "mode " << c.mode;
    }
}

TEST(Combine, SubtractingASelectionFromItselfLeavesAOnePixelZeroMaskAtItsOffset) {
    CSelectedRegion a, out;
    MakeFilled(a, 7, 9, 5, 4, 40000);
    const CSelectedRegion* inputs[] = {&a, &a};
    // Everything cancels to 0. The result is still a usable region, one zero pixel at the first
    // input's corner, and not an empty one.
    ASSERT_TRUE(out.Combine(inputs, 2, REGION_COMBINE_SUBTRACT));
    ExpectGeometry(out, 7, 9, 1, 1);
    EXPECT_EQ(Value(out, 0, 0), 0);
}

TEST(Combine, IntersectionOfDisjointSelectionsEmptiesTheOutput) {
    CSelectedRegion a, b, out;
    MakeFilled(a, 0, 0, 5, 5, 65535);
    // B starts at x = 5, the first column after A, so the two touch without sharing a pixel.
    MakeFilled(b, 5, 0, 5, 5, 65535);
    MakeFilled(out, 3, 3, 2, 2, 1);
    const CSelectedRegion* inputs[] = {&a, &b};
    // Success with an empty result: the call returns true, yet the region is not valid and its
    // earlier contents are gone. The return value alone doesn't tell a caller whether there is a
    // mask.
    EXPECT_TRUE(out.Combine(inputs, 2, REGION_COMBINE_INTERSECT));
    EXPECT_FALSE(out.IsValid());
    ExpectGeometry(out, 0, 0, 0, 0);
}

TEST(Combine, MissingFirstInputFailsAndMissingOthersAreSkipped) {
    CSelectedRegion a, unusable, out;
    MakeFilled(a, 2, 2, 4, 4, 1234);
    MakeFilled(out, 3, 3, 2, 2, 1);
    const CSelectedRegion* first_missing[] = {nullptr, &a};
    // The first input is the base of the calculation, so it can't be skipped. The failure also
    // clears what the output held before.
    EXPECT_FALSE(out.Combine(first_missing, 2, REGION_COMBINE_ADD));
    EXPECT_FALSE(out.IsValid());
    EXPECT_FALSE(out.Combine(nullptr, 2, REGION_COMBINE_ADD));
    const CSelectedRegion* first_unusable[] = {&unusable, &a};
    EXPECT_FALSE(out.Combine(first_unusable, 2, REGION_COMBINE_ADD));

    const CSelectedRegion* others_missing[] = {&a, nullptr, &unusable};
    for (int mode : {REGION_COMBINE_ADD, REGION_COMBINE_SUBTRACT, REGION_COMBINE_INTERSECT,
                     REGION_COMBINE_MEAN}) {
        // Skipped inputs leave no trace in any mode: they don't empty the intersection, and they
        // don't count in the mean, which would otherwise be 1234 / 3.
        ASSERT_TRUE(out.Combine(others_missing, 3, mode));
        ExpectGeometry(out, 2, 2, 4, 4);
        EXPECT_EQ(Value(out, 3, 3), 1234) << "mode " << mode;
    }
}

// ---------------------------------------------------------------- FillLinearGradient

TEST(FillLinearGradient, RadialFromCentreOutwards) {
    CSelectedRegion r;
    // Puts image pixel (0, 0) in the middle of the 41 x 41 mask, with room beyond the far distance
    // of 10 on each side.
    ASSERT_TRUE(r.Create(-20, -20, 41, 41));
    // The near distance is 0, so the ramp runs straight from the first weight to the last and the
    // middle weight 999 is not used. Half way, at distance 5, the eased ramp is at 0.5.
    ASSERT_TRUE(r.FillLinearGradient(true, 0, 0, CVector(1, 0), 0, 10, 0, 999, 65535, nullptr));
    EXPECT_EQ(ImageValue(r, 0, 0), 0);
    EXPECT_EQ(ImageValue(r, 5, 0), 32768);  // 65535 x 0.5, half to even
    EXPECT_EQ(ImageValue(r, 0, -5), 32768);
    EXPECT_EQ(ImageValue(r, 10, 0), 65535);
    EXPECT_EQ(ImageValue(r, 11, 0), 65535);
    EXPECT_EQ(ImageValue(r, 8, 8), 65535);  // 11.3 away
    // Rising from the centre along every ray.
    for (int d = 1; d <= 10; ++d) EXPECT_GT(ImageValue(r, d, 0), ImageValue(r, d - 1, 0));

    // With a middle distance: value 1 at the middle, ramps both sides of it.
    ASSERT_TRUE(r.FillLinearGradient(true, 0, 0, CVector(0, 1), 4, 12, 100, 20000, 60000, nullptr));
    // The ramp now has two parts, 100 to 20000 up to distance 4 and 20000 to 60000 up to distance
    // 12. Distance 8 is half way through the second: 20000 + 40000 / 2 = 40000. The direction has
    // changed too, but the weights still follow distance alone.
    EXPECT_EQ(ImageValue(r, 0, 0), 100);
    EXPECT_EQ(ImageValue(r, 4, 0), 20000);
    EXPECT_EQ(ImageValue(r, 8, 0), 40000);
    EXPECT_EQ(ImageValue(r, 12, 0), 60000);
    EXPECT_EQ(ImageValue(r, 0, -15), 60000);
}

// Along the direction the linear ramp is a function of the distance from the
// centre line: g0 behind it, the eased ramp up to `far`, g2 beyond.
TEST(FillLinearGradient, LinearFollowsTheProjectionOntoTheDirection) {
    struct Case {
        double dx, dy;
    } directions[] = {{1, 0}, {0, 1}, {-1, 0}, {0.6, 0.8}, {-0.8, 0.6}, {0.6, -0.8}};
    for (const Case& dir : directions) {
        CSelectedRegion r;
        ASSERT_TRUE(r.Create(-30, -25, 60, 50));
        // The centre lies off the origin, so a mix-up of image and mask coordinates would show.
        const double cx = 2, cy = -3, far = 16;
        ASSERT_TRUE(r.FillLinearGradient(false, cx, cy, CVector(dir.dx, dir.dy), 0, far, 1000, 0,
                                         61000, nullptr));
        int worst = 0;
        for (int py = -25; py < 25; ++py) {
            for (int px = -30; px < 30; ++px) {
                // Projects the offset from the centre onto the direction, which has length 1 in
                // each case, and scales it so that 1 is the far line. For direction (1, 0), pixel
                // (10, -3) gives t = 8 / 16 = 0.5 and an expected weight of 1000 + 30000 = 31000.
                const double t = ((px - cx) * dir.dx + (py - cy) * dir.dy) / far;
                // Pixels within half a pixel of the two outer lines may go either way.
                if (std::fabs(t) * far < 0.5 || std::fabs(t * far - far) < 0.5) continue;
                double expect = 1000;
                if (t > 1) {
                    expect = 61000;
                } else if (t > 0) {
                    expect = 1000 + std::nearbyint(60000 * (0.5 - 0.5 * std::cos(M_PI * t)));
                }
                // Only the largest deviation is kept, so a wrong ramp gives one failure per
                // direction instead of thousands. A difference of 1 is allowed for rounding.
                worst = std::max(worst, int(std::fabs(ImageValue(r, px, py) - expect)));
            }
        }
        EXPECT_LE(worst, 1) << "direction " << dir.dx << "," << dir.dy;
    }
}

TEST(FillLinearGradient, LinearWithMiddleDistance) {
    CSelectedRegion r;
    // One row is enough, as the direction runs along x. The middle line falls at 10 + 6 = 16 and
    // the far line at 10 + 20 = 30.
    ASSERT_TRUE(r.Create(0, 0, 40, 1));
    ASSERT_TRUE(
        r.FillLinearGradient(false, 10, 0, CVector(1, 0), 6, 20, 500, 30000, 64000, nullptr));
    EXPECT_EQ(ImageValue(r, 5, 0), 500);  // behind the centre line
    EXPECT_EQ(ImageValue(r, 10, 0), 500);
    EXPECT_EQ(ImageValue(r, 13, 0), 15250);  // half way to the middle: 500 + 29500 / 2
    EXPECT_EQ(ImageValue(r, 16, 0), 30000);
    EXPECT_EQ(ImageValue(r, 23, 0), 47000);  // half way from the middle to the end
    EXPECT_EQ(ImageValue(r, 30, 0), 64000);
    EXPECT_EQ(ImageValue(r, 39, 0), 64000);
}

// The callback receives nothing but two ints, so its tally is kept in globals, which have to be
// reset before a run.
int g_progress_calls;
int g_progress_last_done;
void CountProgress(int done, int total) {
    // The row number starts at 0 and must match the calls so far, so a skipped, repeated or
    // out-of-order row fails here.
    EXPECT_EQ(done, g_progress_calls);
    EXPECT_EQ(total, 7);
    ++g_progress_calls;
    g_progress_last_done = done;
}
void ThrowingProgress(int done, int) {
    if (done == 2) throw std::runtime_error("cancelled");
}

TEST(FillLinearGradient, ReportsEachRowAndStopsWhenProgressThrows) {
    CSelectedRegion r;
    ASSERT_TRUE(r.Create(0, 0, 5, 7));
    g_progress_calls = 0;
    ASSERT_TRUE(r.FillLinearGradient(true, 0, 0, CVector(1, 0), 0, 3, 0, 0, 65535, CountProgress));
    EXPECT_EQ(g_progress_calls, 7);
    EXPECT_EQ(g_progress_last_done, 6);
    // The exception thrown at row 2 must not reach the caller; it is turned into a false result.
    EXPECT_FALSE(
        r.FillLinearGradient(true, 0, 0, CVector(1, 0), 0, 3, 0, 0, 65535, ThrowingProgress));
}

TEST(FillLinearGradient, RefusesBadArgumentsWithoutWriting) {
    CSelectedRegion r, unusable;
    MakeFilled(r, 0, 0, 4, 4, 777);
    struct Case {
        double dx, dy, near_distance, far_distance;
    } cases[] = {{0, 0, 0, 5}, {1, 0, -1, 5}, {1, 0, 0, 0}, {1, 0, 5, 3}};
    for (const Case& c : cases) {
        // All three weights are 0, so any pixel written before the refusal would no longer be 777.
        EXPECT_FALSE(r.FillLinearGradient(false, 0, 0, CVector(c.dx, c.dy), c.near_distance,
                                          c.far_distance, 0, 0, 0, nullptr));
        EXPECT_EQ(Value(r, 2, 2), 777);
    }
    EXPECT_FALSE(unusable.FillLinearGradient(true, 0, 0, CVector(1, 0), 0, 5, 0, 0, 0, nullptr));
}

// ---------------------------------------------------------------- TrimToContent and Crop

TEST(TrimToContent, ShrinksToTheNonZeroBox) {
    // The second case spans columns 2 to 8 and rows 1 to 7, which makes 7 x 7 at (102, 201). The
    // third touches opposite corners, so the box is the whole mask. With nothing set, one pixel
    // remains at the old offset.
    struct Case {
        std::vector<std::pair<int, int>> set;  // non-zero mask pixels of a 10 x 10 mask
        int x, y, w, h;                        // expected, mask at (100, 200)
    } cases[] = {
        {{{3, 4}}, 103, 204, 1, 1},
        {{{2, 7}, {8, 1}}, 102, 201, 7, 7},
        {{{0, 9}, {9, 0}}, 100, 200, 10, 10},
        {{}, 100, 200, 1, 1},
    };
    for (const Case& c : cases) {
        CSelectedRegion r;
        ASSERT_TRUE(r.Create(100, 200, 10, 10));
        // Each pixel gets a weight of its own, such as 1034 for (3, 4), and is looked up later at
        // its image position, so the mask and the offset have to move together.
        for (auto [i, j] : c.set) At(r, i, j) = uint16_t(1000 + i * 10 + j);
        const unsigned char* before = r.mask.GetPixels();
        ASSERT_TRUE(r.TrimToContent());
        ExpectGeometry(r, c.x, c.y, c.w, c.h);
        for (auto [i, j] : c.set) EXPECT_EQ(ImageValue(r, 100 + i, 200 + j), 1000 + i * 10 + j);
        if (c.w == 10) {
            EXPECT_EQ(r.mask.GetPixels(), before) << "a full box keeps the mask";
        }
    }
    CSelectedRegion unusable;
    EXPECT_FALSE(unusable.TrimToContent());
}

int g_crop_rows;
void CountCropRows(int done, int total) {
    // Crop reports the rows of the result, 3 here, and not the 6 rows of the mask it started from.
    EXPECT_EQ(done, g_crop_rows++);
    EXPECT_EQ(total, 3);
}

TEST(Crop, CutsToTheRectangle) {
    CSelectedRegion r;
    ASSERT_TRUE(r.Create(10, 20, 8, 6));
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 8; ++i) At(r, i, j) = uint16_t(i * 100 + j);

    const unsigned char* before = r.mask.GetPixels();
    ASSERT_TRUE(r.Crop(0, 0, 100, 100, nullptr));
    EXPECT_EQ(r.mask.GetPixels(), before) << "a rectangle holding the region keeps it";
    ExpectGeometry(r, 10, 20, 8, 6);

    g_crop_rows = 0;
    // The region covers x 10 to 17 and y 20 to 25. The rectangle reaches past its right edge, so 6
    // columns remain from x = 12, and 3 rows from y = 23.
    ASSERT_TRUE(r.Crop(12, 23, 20, 3, CountCropRows));
    EXPECT_EQ(g_crop_rows, 3);
    ExpectGeometry(r, 12, 23, 6, 3);
    // Image pixel (12, 23) was mask pixel (2, 3) before the cut, and (17, 25) was (7, 5).
    EXPECT_EQ(ImageValue(r, 12, 23), 2 * 100 + 3);
    EXPECT_EQ(ImageValue(r, 17, 25), 7 * 100 + 5);

    // An empty overlap or a zero width is a failure that leaves the region alone, unlike an
    // intersection in Combine, which succeeds with an empty output.
    EXPECT_FALSE(r.Crop(0, 0, 5, 5, nullptr)) << "no overlap";
    EXPECT_FALSE(r.Crop(12, 23, 0, 5, nullptr));
    ExpectGeometry(r, 12, 23, 6, 3);
    CSelectedRegion unusable;
    EXPECT_FALSE(unusable.Crop(0, 0, 5, 5, nullptr));
}

}  // namespace
