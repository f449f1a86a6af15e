/*
 * Checks the geometry under the image code with small cases worked out by hand: rectangle
 * intersection, vector angles and rotation, line equations, the splitting of an image into tiles,
 * and the region that holds a mask at an offset. Tables of cases cover the plain behaviour, and
 * single checks after them cover limits and refused input. Outputs are often filled with marker
 * values first, so that a result left untouched can be told from one that was written. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "imageprocess/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool Equal(const IntRect& r, int left, int top, int right, int bottom) {
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

}  // namespace

TEST(IntRect, Intersect) {
    struct Case {
        IntRect a, b;
        bool result;
        IntRect out;
    };
    // The result has the larger left and top and the smaller right and bottom. When operands with
    // an area do not overlap, these edges are still written as they come out, even inverted: 20 to
    // 30 against 0 to 10 gives left 20 and right 10. An operand without area gives zeros instead.
    // Callers must go by the returned flag, not by the edges.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 2, 20, 8}, true, {5, 2, 10, 8}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}},  // touching edges
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {20, 20, 10, 10}},
        {{0, 0, 0, 5}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},  // empty operand
        {{0, 0, 10, 10}, {3, 3, 3, 3}, false, {0, 0, 0, 0}},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, true, {-5, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        // The start value matches none of the expected results, so a call that writes nothing
        // fails, also where false is expected.
        IntRect r{1, 2, 3, 4};
        EXPECT_EQ(r.Intersect(c.a, c.b), c.result);
        EXPECT_TRUE(Equal(r, c.out.left, c.out.top, c.out.right, c.out.bottom))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // The receiver may be an operand.
    IntRect a{0, 0, 10, 10};
    EXPECT_TRUE(a.Intersect(a, IntRect{2, 3, 20, 5}));
    EXPECT_TRUE(Equal(a, 2, 3, 10, 5));
    EXPECT_TRUE(Equal(IntRect{}, 0, 0, 0, 0));
}

// Angles run from 0 up to but not including 2 pi, growing from the x axis towards positive y, so
// (0, -1) gives 3 pi / 2 and not -pi / 2. The zero vector gives 0 even with a negative zero in x,
// for which a bare atan2 would return pi.
TEST(CVector, GetAngle) {
    struct Case {
        double x, y, angle;
    };
    const Case cases[] = {
        {1, 0, 0},           {0, 1, kPi / 2},     {-1, 0, kPi},          {0, -1, 3 * kPi / 2},
        {0, 0, 0},           {1, 1, kPi / 4},     {-1, 1, 3 * kPi / 4},  {-1, -1, 5 * kPi / 4},
        {1, -1, 7 * kPi / 4}, {-0.0, 0, 0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, which is why the axes are compared
    // again below with EXPECT_EQ.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CVector(c.x, c.y).GetAngle(), c.angle) << c.x << "," << c.y;
    // Exact on the axes.
    EXPECT_EQ(CVector(0, 2).GetAngle(), kPi / 2);
    EXPECT_EQ(CVector(-3, 0).GetAngle(), kPi);
    // Always below 2 pi, also where t + 2 pi rounds up to it.
    EXPECT_EQ(CVector(1, -1e-300).GetAngle(), 0.0);
}

TEST(CVector, RotateKeepsLengthAndSnapsToAxes) {
    CVector v(1, 0);
    // The double nearest pi / 2 has a cosine of about 6e-17, not 0. Without snapping, that
    // remainder would stay in x and the exact comparisons would fail.
    v.Rotate(kPi / 2);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 1.0);
    v.Rotate(kPi / 2);
    EXPECT_EQ(v.x, -1.0);
    EXPECT_EQ(v.y, 0.0);

    CVector w(3, 4);
    w.Rotate(0.3);
    EXPECT_NEAR(std::hypot(w.x, w.y), 5.0, 1e-12);
    EXPECT_NEAR(w.GetAngle(), std::atan2(4.0, 3.0) + 0.3, 1e-12);

    CVector nearly(2, 1e-7);  // |y / x| = 5e-8: onto the x axis
    // Turning by 0 still snaps. The length moves wholly into x, so the vector is put on the axis
    // and not just stripped of its y.
    nearly.Rotate(0);
    EXPECT_EQ(nearly.y, 0.0);
    EXPECT_DOUBLE_EQ(nearly.x, std::hypot(2.0, 1e-7));

    // A vector without direction must stay zero; a ratio such as y / x would be 0 / 0 here.
    CVector zero;
    zero.Rotate(1.0);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
}

TEST(LineEquation, FromPointAndDirection) {
    struct Case {
        double dx, dy, a, b, c;
    };
    // The coefficients are scaled so that b is 1 or -1, or a is when the direction is vertical;
    // they are not a unit normal. Direction (2, 1) through (2, 3) gives a = 1 / 2, b = -1 and c =
    // 3 - 0.5 x 2 = 2. Reversing the direction flips all three signs.
    const Case cases[] = {
        {1, 1, 1, -1, 1},    {-1, -1, -1, 1, -1},  {0, 2, 1, 0, -2},  {0, -2, -1, 0, 2},
        {3, 0, 0, -1, 3},    {-3, 0, 0, 1, -3},    {2, 1, 0.5, -1, 2},
    };
    for (const Case& c : cases) {
        LINE_EQUATION line;
        BuildLineFromPointAndDirection(line, 2, 3, CVector(c.dx, c.dy));
        EXPECT_DOUBLE_EQ(line.a, c.a) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(line.b, c.b);
        EXPECT_DOUBLE_EQ(line.c, c.c);
        // The point lies on the line; the normal points to the right of the
        // direction (y down), where a X + b Y + c is positive.
        EXPECT_DOUBLE_EQ(line.a * 2 + line.b * 3 + line.c, 0.0);
        EXPECT_GT(line.a * (2 + c.dy) + line.b * (3 - c.dx) + line.c, 0.0);
    }
    // A zero direction defines no line, and the output keeps its old coefficients.
    LINE_EQUATION untouched{7, 8, 9};
    BuildLineFromPointAndDirection(untouched, 2, 3, CVector());
    EXPECT_EQ(untouched.a, 7.0);
    EXPECT_EQ(untouched.b, 8.0);
    EXPECT_EQ(untouched.c, 9.0);
}

TEST(TileGrid, ShapesOfTheGrid) {
    fast_array<IntRect, 1> grid;
    // The shorter side is below the tile side: tiles span it and keep the area.
    ASSERT_EQ(ComputeTileGrid(grid, 512, 1000, 300), 2);
    // The tile area is 512 x 512 = 262144, and 262144 / 300 rounds down to 873 columns. The second
    // tile takes the remaining 127.
    EXPECT_TRUE(Equal(grid[0], 0, 0, 873, 300));
    EXPECT_TRUE(Equal(grid[1], 873, 0, 1000, 300));
    ASSERT_EQ(ComputeTileGrid(grid, 512, 300, 1000), 2);
    EXPECT_TRUE(Equal(grid[1], 0, 873, 300, 1000));
    // At full height a tile could be 262144 / 500 = 524 wide, more than the image, so one tile is
    // enough.
    ASSERT_EQ(ComputeTileGrid(grid, 512, 500, 500), 1);
    EXPECT_TRUE(Equal(grid[0], 0, 0, 500, 500));
    // A tile side of 0 means no splitting.
    ASSERT_EQ(ComputeTileGrid(grid, 0, 4000, 3000), 1);
    EXPECT_TRUE(Equal(grid[0], 0, 0, 4000, 3000));
    // Row by row, the last column and row cut to the image.
    ASSERT_EQ(ComputeTileGrid(grid, 512, 1200, 1100), 9);
    EXPECT_TRUE(Equal(grid[1], 512, 0, 1024, 512));
    EXPECT_TRUE(Equal(grid[3], 0, 512, 512, 1024));
    EXPECT_TRUE(Equal(grid[8], 1024, 1024, 1200, 1100));
    // An equal count keeps the array.
    IntRect* data = grid.data;
    // Tiles of 400 also make 3 x 3, so the nine rectangles are rewritten in place and the pointer
    // stays the same.
    ASSERT_EQ(ComputeTileGrid(grid, 400, 1200, 1100), 9);
    EXPECT_EQ(grid.data, data);
    EXPECT_TRUE(Equal(grid[8], 800, 800, 1200, 1100));
    // No pixels: no tiles.
    EXPECT_EQ(ComputeTileGrid(grid, 512, 0, 100), 0);
    EXPECT_EQ(grid.count, 0u);
    EXPECT_EQ(ComputeTileGrid(grid, 512, 100, -5), 0);
}

TEST(TileGrid, ForMemoryCoversTheImageWithTilesOfAtLeast512) {
    fast_array<IntRect, 1> grid;
    // The grid may depend on the machine's memory, so rules are checked and not fixed tiles. The
    // image has about 7.0e9 pixels, too many for 32 bits, hence the 64-bit area.
    const int w = 100000, h = 70001;
    const int count = ComputeTileGridForMemory(grid, w, h, 6);
    ASSERT_GE(count, 1);
    ASSERT_EQ(grid.count, static_cast<size_t>(count));
    int64_t area = 0;
    for (int i = 0; i < count; ++i) {
        const IntRect& t = grid[i];
        area += static_cast<int64_t>(t.right - t.left) * (t.bottom - t.top);
        // Tiles that end at the right or bottom edge hold the remainder and may be smaller than
        // 512.
        if (t.right < w) {
            EXPECT_GE(t.right - t.left, 512);
        }
        if (t.bottom < h) {
            EXPECT_GE(t.bottom - t.top, 512);
        }
    }
    EXPECT_EQ(area, static_cast<int64_t>(w) * h);
    EXPECT_EQ(ComputeTileGridForMemory(grid, 300, 200, 6), 1);
}

TEST(SelectedRegion, CreateMakesAZeroMaskAtTheOffset) {
    CSelectedRegion region;
    EXPECT_FALSE(region.IsValid());
    ASSERT_TRUE(region.Create(10, 20, 3, 2));
    EXPECT_TRUE(region.IsValid());
    EXPECT_EQ(region.x, 10);
    EXPECT_EQ(region.y, 20);
    EXPECT_EQ(region.mask.width, 3);
    EXPECT_EQ(region.mask.height, 2);
    EXPECT_EQ(region.mask.channels, 1);
    EXPECT_EQ(region.mask.bytes_per_channel, 2);
    // Three samples of 2 bytes fill 6 bytes, but rows are 64 bytes apart. Pixels must be reached
    // through GetPixelPtr or the stride, not through the width.
    EXPECT_EQ(region.mask.stride, 64);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(*reinterpret_cast<unsigned short*>(region.mask.GetPixelPtr(x, y)), 0);

    // A failed creation leaves the region empty at (0, 0).
    EXPECT_FALSE(region.Create(5, 6, 0, 2));
    // The earlier 3 x 2 mask is lost as well: a failed Create clears the region, while a failed
    // TakeMask below leaves it alone.
    EXPECT_FALSE(region.IsValid());
    EXPECT_EQ(region.x, 0);
    EXPECT_EQ(region.y, 0);
    EXPECT_EQ(region.mask.width, 0);
}

TEST(SelectedRegion, TakeMaskExchangesWithoutCopying) {
    CSelectedRegion region;
    ASSERT_TRUE(region.Create(1, 1, 4, 4));
    unsigned char* old_mask = region.mask.GetPixels();
    CImageDataInfo image(7, 5, 1, 2, IMAGE_STORAGE_BUFFER);
    unsigned char* pixels = image.GetPixels();
    ASSERT_TRUE(region.TakeMask(30, 40, image));
    EXPECT_EQ(region.x, 30);
    EXPECT_EQ(region.y, 40);
    // Equal pointers prove that the buffers changed hands. The caller's image now holds the old 4
    // x 4 mask.
    EXPECT_EQ(region.mask.GetPixels(), pixels);
    EXPECT_EQ(region.mask.width, 7);
    EXPECT_EQ(image.GetPixels(), old_mask);
    EXPECT_EQ(image.width, 4);

    image.ReleasePixels();
    EXPECT_FALSE(region.TakeMask(0, 0, image));
    // The offset is still 30, not the 0 passed in, so position and mask change together or not at
    // all.
    EXPECT_EQ(region.x, 30);
    // An image of the other storage kind cannot be exchanged with the mask.
    CImageDataInfo wic(2, 2, 1, 2, IMAGE_STORAGE_WICBITMAP);
    EXPECT_FALSE(region.TakeMask(0, 0, wic));
    EXPECT_EQ(region.mask.width, 7);
    EXPECT_TRUE(wic.IsValid(true));
}
