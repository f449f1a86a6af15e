#include <gtest/gtest.h>

#include <cstdint>

#include "imageprocess/geometry.h"
#include "imageprocess/tests/blur_test_util.h"

namespace {

using blur_test::GetSample;
using blur_test::SetSample;

// A region at (x, y) whose mask holds `value` inside the box (bx, by, bw, bh).
void MakeRegion(CSelectedRegion& r, int x, int y, int w, int h, int bx, int by, int bw, int bh,
                int value = 65535) {
    ASSERT_TRUE(r.Create(x, y, w, h));
    for (int j = by; j < by + bh; ++j)
        for (int i = bx; i < bx + bw; ++i) SetSample(r.mask, i, j, 0, value);
}

TEST(Feather, AFullMaskKeepsItsBoundsOrFadesIntoTheGrownBorder) {
    CSelectedRegion full;
    MakeRegion(full, 10, 20, 30, 24, 0, 0, 30, 24);
    CSelectedRegion kept;
    ASSERT_TRUE(full.Feather(kept, 8.0, false, nullptr));
    EXPECT_EQ(kept.x, 10);
    EXPECT_EQ(kept.y, 20);
    ASSERT_EQ(kept.mask.width, 30);
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 30; ++i) ASSERT_EQ(GetSample(kept.mask, i, j, 0), 65535);

    CSelectedRegion grown;
    ASSERT_TRUE(full.Feather(grown, 8.0, true, nullptr));
    EXPECT_EQ(grown.x, 2);
    EXPECT_EQ(grown.y, 12);
    EXPECT_EQ(grown.mask.width, 46);
    EXPECT_EQ(grown.mask.height, 40);
    // Across the former left edge (between columns 7 and 8) the weight falls
    // from nearly full through about half to nearly nothing.
    const int row = 20;
    EXPECT_GT(GetSample(grown.mask, 8 + 4, row, 0), 60000);
    EXPECT_NEAR((GetSample(grown.mask, 7, row, 0) + GetSample(grown.mask, 8, row, 0)) / 2, 32768,
                1500);
    EXPECT_LT(GetSample(grown.mask, 1, row, 0), 8000);
    for (int i = 1; i < 23; ++i)
        EXPECT_GE(GetSample(grown.mask, i, row, 0), GetSample(grown.mask, i - 1, row, 0));
}

TEST(Feather, EveryRadiusBelowTwoFeathersAlike) {
    CSelectedRegion square;
    MakeRegion(square, 0, 0, 12, 12, 4, 4, 4, 4);
    CSelectedRegion first;
    ASSERT_TRUE(square.Feather(first, 0.1, false, nullptr));
    const struct {
        double radius;
        int border;
    } cases[] = {{0.1, 1}, {1.0, 1}, {1.9, 2}, {0.0, 0}};
    for (const auto& c : cases) {
        CSelectedRegion out;
        ASSERT_TRUE(square.Feather(out, c.radius, false, nullptr));
        EXPECT_TRUE(blur_test::SamePixels(first.mask, out.mask)) << c.radius;
        CSelectedRegion grown;
        ASSERT_TRUE(square.Feather(grown, c.radius, true, nullptr));
        EXPECT_EQ(grown.mask.width, 12 + 2 * c.border) << c.radius;
        EXPECT_EQ(grown.x, -c.border);
    }
    // A mild blur, not a copy: the square's corner loses a little.
    EXPECT_LT(GetSample(first.mask, 4, 4, 0), 65535);
    EXPECT_GT(GetSample(first.mask, 4, 4, 0), 40000);
}

TEST(Feather, MatchesTheGaussianOfTheMask) {
    CSelectedRegion region;
    MakeRegion(region, 0, 0, 90, 70, 20, 15, 40, 30);
    for (int j = 0; j < 70; ++j)  // a soft gradient beside the box
        for (int i = 70; i < 90; ++i) SetSample(region.mask, i, j, 0, (i - 70) * 3000);
    const auto reference = blur_test::ReferenceGaussian(region.mask, 3.0);
    CSelectedRegion out;
    ASSERT_TRUE(region.Feather(out, 12.0, false, nullptr));
    // A hard edge is where the recursive filter strays most from the Gaussian.
    EXPECT_LE(blur_test::MaxError(out.mask, reference), 0.025);
}

TEST(Feather, InPlaceAndRefusals) {
    CSelectedRegion region, copy;
    MakeRegion(region, 5, 6, 20, 20, 5, 5, 10, 10);
    MakeRegion(copy, 5, 6, 20, 20, 5, 5, 10, 10);
    CSelectedRegion expected;
    ASSERT_TRUE(copy.Feather(expected, 5.0, true, nullptr));
    ASSERT_TRUE(region.Feather(region, 5.0, true, nullptr));
    EXPECT_EQ(region.x, expected.x);
    EXPECT_TRUE(blur_test::SamePixels(region.mask, expected.mask));

    // An empty region, or a radius that is no radius, leaves the output as it was.
    CSelectedRegion empty, out;
    MakeRegion(out, 1, 2, 3, 3, 0, 0, 3, 3, 777);
    EXPECT_FALSE(empty.Feather(out, 3.0, false, nullptr));
    EXPECT_FALSE(empty.Feather(out, 3.0, true, nullptr));
    EXPECT_FALSE(copy.Feather(out, -1.0, true, nullptr));
    EXPECT_FALSE(copy.Feather(out, std::nan(""), false, nullptr));
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.mask.width, 3);
    EXPECT_EQ(GetSample(out.mask, 1, 1, 0), 777);
}

}  // namespace
