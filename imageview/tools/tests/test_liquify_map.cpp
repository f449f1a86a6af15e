// The liquify arithmetic as tables: padded map sides, kernel cells of every mode against
// values worked out by hand, map sampling (identity, steps, mirrored edges, hostile
// points), and brush applications that move known pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "imageview/tools/liquify_map.h"

#include "utils/tests/tsan_serial_loops.h"

namespace {

using namespace LVCTRL::IMGWND_TOOL;

void FillRamp(CImageDataInfo& image, int (*f)(int x, int y, int c)) {
    const int w = image.width, h = image.height, channels = image.channels, bpc = image.bytes_per_channel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = f(x, y, c);
                uint8_t* p = image.GetPixelPtr(x, y) + c * bpc;
                if (bpc == 1) {
                    *p = uint8_t(v);
                } else {
                    const uint16_t s = uint16_t(v);
                    std::memcpy(p, &s, 2);
                }
            }
}

int Sample(const CImageDataInfo& image, int x, int y, int c = 0) {
    const uint8_t* p = image.GetPixelPtr(x, y) + c * image.bytes_per_channel;
    if (image.bytes_per_channel == 1) return *p;
    uint16_t s;
    std::memcpy(&s, p, 2);
    return s;
}

bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), size_t(a.width) * a.channels * a.bytes_per_channel))
            return false;
    return true;
}

TEST(LiquifyMapSize, PaddedSidesLeaveMultiplesOfTwentyAfterTheFirstCell) {
    const struct {
        int side, padded;
    } cases[] = {{1, 1}, {2, 21}, {19, 21}, {20, 41}, {21, 21}, {40, 61}, {41, 41}, {6000, 6021}, {4001, 4001}};
    for (const auto& c : cases) EXPECT_EQ(LiquifyPaddedSide(c.side), c.padded) << c.side;
    const struct {
        int mode, group;
    } groups[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    for (const auto& g : groups) EXPECT_EQ(LiquifyGroupOf(g.mode), g.group) << g.mode;
}

// Radius 4, density 50, pressure 50, rate 50; values worked out from the brush formulas.
TEST(LiquifyKernel, CellsOfEveryModeMatchTheFormulas) {
    const LIQUIFY_BRUSH_SETTINGS s{20, 50, 50, 50};
    const struct {
        int mode;
        bool reverse;
        int x, y;
        double kx, ky;
    } cases[] = {
        {LIQUIFY_FORWARD_WARP, false, 0, 0, 0.44, 0.44},
        {LIQUIFY_FORWARD_WARP, false, 1, 0, 0.3460770819, 0.3460770819},
        {LIQUIFY_PUSH_LEFT, false, 2, 1, 0.1319428441, 0.1319428441},
        {LIQUIFY_FORWARD_WARP, false, 4, 0, 0, 0},  // on the circle: outside
        {LIQUIFY_FORWARD_WARP, false, -3, -3, 0, 0},
        {LIQUIFY_RECONSTRUCT, false, 0, 0, 0.2, 0.2},
        {LIQUIFY_RECONSTRUCT, false, 3, 2, 0.0017538270, 0.0017538270},
        {LIQUIFY_PUCKER, false, 1, 0, 0.0412586467, 0},
        {LIQUIFY_PUCKER, false, 2, 1, 0.0621204118, 0.0310602059},
        {LIQUIFY_PUCKER, false, 0, 0, 0, 0},
        {LIQUIFY_BLOAT, false, 2, 1, -0.0621204118, -0.0310602059},
        {LIQUIFY_BLOAT, false, 0, 3, 0, -0.0276708981},
        {LIQUIFY_TWIRL, false, 1, 0, -0.0023546945, -0.0685845781},
        {LIQUIFY_TWIRL, false, 2, 1, 0.0254808596, -0.0526736109},
        {LIQUIFY_TWIRL, false, 0, 3, 0.0190242522, -0.0000603210},
        {LIQUIFY_TWIRL, true, 1, 0, -0.0023546945, 0.0685845781},
        {LIQUIFY_TWIRL, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<LiquifyCell> k = BuildLiquifyKernel(c.mode, 4, 4.0, s, c.reverse);
        ASSERT_EQ(k.size(), 81u);
        const LiquifyCell& cell = k[size_t(c.y + 4) * 9 + size_t(c.x + 4)];
        EXPECT_NEAR(cell.x, c.kx, 1e-6) << c.mode << " " << c.x << "," << c.y;
        EXPECT_NEAR(cell.y, c.ky, 1e-6) << c.mode << " " << c.x << "," << c.y;
    }
}

TEST(LiquifyKernel, RateZeroScalesTheLensAndTwirlModesByTheRadius) {
    LIQUIFY_BRUSH_SETTINGS timed{20, 50, 50, 50}, moving{20, 50, 50, 0};
    // Bloat: 0.5 / radius instead of 0.05, so at radius 5 the same; at radius 20 a quarter.
    for (const double radius : {5.0, 20.0}) {
        const auto a = BuildLiquifyKernel(LIQUIFY_BLOAT, 4, radius, timed, false);
        const auto b = BuildLiquifyKernel(LIQUIFY_BLOAT, 4, radius, moving, false);
        EXPECT_NEAR(b[4 * 9 + 6].x / a[4 * 9 + 6].x, 10 / radius, 1e-5) << radius;
    }
    // Twirl: the angle step times 10 / radius; at radius 10 the kernel is unchanged.
    const auto t1 = BuildLiquifyKernel(LIQUIFY_TWIRL, 4, 10, timed, false);
    const auto t2 = BuildLiquifyKernel(LIQUIFY_TWIRL, 4, 10, moving, false);
    for (size_t i = 0; i < t1.size(); ++i) EXPECT_FLOAT_EQ(t1[i].y, t2[i].y) << i;
    // A radius of 0 is one empty cell, never a division by zero.
    const auto tiny = BuildLiquifyKernel(LIQUIFY_BLOAT, 0, 0, moving, false);
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tiny[0].x, 0);
}

class IdentityMap : public ::testing::Test {
protected:
    LiquifyMap map;
    void SetUp() override { ASSERT_TRUE(map.Create(50, 30)); }
    LiquifyCell At(double x, double y, int k) { return SampleLiquifyMap(map.cells.data(), map.pw, map.ph, x, y, k); }
};

TEST_F(IdentityMap, SamplingGivesThePointBackOnAndBetweenTheGrid) {
    EXPECT_EQ(map.pw, 61);
    EXPECT_EQ(map.ph, 41);
    const struct {
        double x, y;
        int k;
    } cases[] = {{0, 0, 1}, {7, 3, 1}, {2.5, 3.25, 1}, {49.75, 29.5, 1}, {8, 12, 4}, {9, 13, 4}, {10.5, 1.25, 5},
                 {33, 27, 20}, {59.5, 39, 20}};
    for (const auto& c : cases) {
        const LiquifyCell v = At(c.x, c.y, c.k);
        EXPECT_EQ(v.x, float(c.x)) << c.x << "," << c.y << " step " << c.k;
        EXPECT_EQ(v.y, float(c.y)) << c.x << "," << c.y << " step " << c.k;
    }
}

TEST_F(IdentityMap, CornersBeyondTheMapAreMirroredAndHostilePointsStayDefined) {
    const struct {
        double x, y;
        float ex, ey;
    } cases[] = {
        {-0.5, 0, 0, 0},             // corners -1 and 0 both read column 0
        {60.5, 40.5, 60, 40},        // the last cell and its mirror
        {-1, -1, 0, 0},              // -1 mirrors to 0
        {-62, 0, 60, 0},             // -62 reflects to 60
        {122, 0, 0, 0},              // one period on: 122 -> 0
    };
    for (const auto& c : cases) {
        const LiquifyCell v = At(c.x, c.y, 1);
        EXPECT_FLOAT_EQ(v.x, c.ex) << c.x;
        EXPECT_FLOAT_EQ(v.y, c.ey) << c.y;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const double hostile : {1e30, -1e30, nan, inf, -inf, 1e300})
        for (const int k : {1, 7}) {
            const LiquifyCell v = At(hostile, hostile, k);
            EXPECT_TRUE(v.x >= 0 && v.x <= 60 && v.y >= 0 && v.y <= 40) << hostile << " step " << k;
        }
}

TEST(LiquifyRender, AnIdentityMapGivesTheImageBitForBit) {
    std::mt19937 random(7);
    for (const int bpc : {1, 2})
        for (const int channels : {1, 3, 4}) {
            CImageDataInfo original(37, 23, channels, bpc, IMAGE_STORAGE_BUFFER);
            for (int y = 0; y < 23; ++y)
                for (int i = 0; i < 37 * channels * bpc; ++i) original.GetPixelPtr(0, y)[i] = uint8_t(random());
            CImageDataInfo working(37, 23, channels, bpc, IMAGE_STORAGE_BUFFER);
            LiquifyMap map;
            ASSERT_TRUE(map.Create(37, 23));
            std::fill(map.changed.begin(), map.changed.end(), uint8_t(0xFF));
            map.dirty = {0, 0, map.pw, map.ph};
            const RECT done = map.Render(original, working, 4);
            EXPECT_EQ(done.right, 37);
            EXPECT_EQ(done.bottom, 23);
            EXPECT_TRUE(SamePixels(original, working)) << "bpc " << bpc << " channels " << channels;
            EXPECT_TRUE(map.DirtyEmpty());
            EXPECT_EQ(std::count(map.changed.begin(), map.changed.end(), 0), ptrdiff_t(map.changed.size()));
        }
}

// The render as one plain pass: fill the changed cells off the grid in row order, then
// sample every changed pixel. The render proper splits both passes into bands.
void PlainRender(LiquifyMap& map, const CImageDataInfo& original, CImageDataInfo& working, int k) {
    const RECT d = map.dirty;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) {
            const size_t i = size_t(y) * map.pw + x;
            if (k > 1 && map.changed[i] && (x % k || y % k))
                map.cells[i] = SampleLiquifyMap(map.cells.data(), map.pw, map.ph, x, y, k);
        }
    for (int y = d.top; y < std::min<int>(d.bottom, map.height); ++y)
        for (int x = d.left; x < std::min<int>(d.right, map.width); ++x) {
            const size_t i = size_t(y) * map.pw + x;
            if (map.changed[i])
                SampleLiquifyPixel(original, map.cells[i].x, map.cells[i].y, working.GetPixelPtr(x, y));
        }
}

TEST(LiquifyRender, BandedRenderEqualsThePlainOneBitForBit) {
    // Steps that divide 20 never mirror a corner onto a cell off the grid; on a 400 x 300
    // image (map 421 x 321) 8 does at the right edge and 3 at the bottom, where the fill
    // must keep its row order. Brushes wide enough to make bands.
    const struct {
        int step, cx, cy, radius, bpc;
    } cases[] = {{1, 200, 150, 120, 2}, {4, 200, 150, 140, 2}, {5, 180, 120, 150, 1},
                 {3, 300, 290, 150, 2}, {8, 395, 150, 160, 1}, {20, 399, 299, 180, 2}};
    const LIQUIFY_BRUSH_SETTINGS s{20, 50, 80, 50};
    for (const auto& c : cases) {
        const int w = 400, h = 300;
        CImageDataInfo original(w, h, 3, c.bpc, IMAGE_STORAGE_BUFFER);
        FillRamp(original, [](int x, int y, int ch) { return (x * 131 + y * 71 + ch * 1009) % 251; });
        CImageDataInfo fast(w, h, 3, c.bpc, IMAGE_STORAGE_BUFFER), plain(w, h, 3, c.bpc, IMAGE_STORAGE_BUFFER);
        fast.CopyFrom(original);
        plain.CopyFrom(original);
        LiquifyMap a, b;
        ASSERT_TRUE(a.Create(w, h));
        ASSERT_TRUE(b.Create(w, h));
        const int modes[] = {LIQUIFY_FORWARD_WARP, LIQUIFY_TWIRL, LIQUIFY_BLOAT};
        for (int n = 0; n < 3; ++n) {
            const auto kernel = BuildLiquifyKernel(modes[n], c.radius, c.radius, s, false);
            for (LiquifyMap* m : {&a, &b})
                m->Apply(c.cx - 9 * n, c.cy - 5 * n, modes[n], kernel, c.radius, c.step, {-7, 4});
            ASSERT_EQ(a.dirty.right, b.dirty.right);
            a.Render(original, fast, c.step);
            PlainRender(b, original, plain, c.step);
            std::fill(b.changed.begin(), b.changed.end(), uint8_t(0));
            b.ClearDirty();
        }
        EXPECT_EQ(0, std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(LiquifyCell)))
            << "step " << c.step;
        EXPECT_TRUE(SamePixels(fast, plain)) << "step " << c.step;
        EXPECT_FALSE(SamePixels(fast, original)) << "step " << c.step;
    }
}

// A horizontal and a vertical ramp: a pixel's value tells where it came from.
int Ramp(int x, int y, int c) { return c == 0 ? 2 * x : c == 1 ? 2 * y : 0; }

struct Stroke {
    int mode;
    bool reverse;
    LiquifyCell push;
    int x, y;          // the pixel looked at (the brush is at 50, 50, radius 8)
    int from_x, from_y;  // twice the position its colour now comes from
};

TEST(LiquifyApply, AKnownPushMovesAKnownPixel) {
    const LIQUIFY_BRUSH_SETTINGS s{20, 50, 50, 50};
    const Stroke cases[] = {
        // Moving right by 10: the centre takes the colour 4.4 pixels behind it.
        {LIQUIFY_FORWARD_WARP, false, {-10, 0}, 50, 50, 91, 100},
        // Moving down by 10.
        {LIQUIFY_FORWARD_WARP, false, {0, -10}, 50, 50, 100, 91},
        // Push left moving right: the colour comes from below (pushed up, to the left of the path).
        {LIQUIFY_PUSH_LEFT, false, {0, 10}, 50, 50, 100, 109},
        {LIQUIFY_PUSH_LEFT, true, {0, -10}, 50, 50, 100, 91},
        // Outside the circle nothing moves.
        {LIQUIFY_FORWARD_WARP, false, {-10, 0}, 58, 50, 116, 100},
        // The centre of the lens modes stays.
        {LIQUIFY_BLOAT, false, {}, 50, 50, 100, 100},
        {LIQUIFY_PUCKER, false, {}, 50, 50, 100, 100},
    };
    for (const Stroke& c : cases) {
        CImageDataInfo original(100, 100, 3, 1, IMAGE_STORAGE_BUFFER);
        FillRamp(original, Ramp);
        CImageDataInfo working(100, 100, 3, 1, IMAGE_STORAGE_BUFFER);
        working.CopyFrom(original);
        LiquifyMap map;
        ASSERT_TRUE(map.Create(100, 100));
        const auto kernel = BuildLiquifyKernel(c.mode, 8, 8, s, c.reverse);
        ASSERT_TRUE(map.Apply(50, 50, c.mode, kernel, 8, 1, c.push));
        EXPECT_EQ(map.dirty.left, 42);
        EXPECT_EQ(map.dirty.right, 59);
        map.Render(original, working, 1);
        EXPECT_EQ(Sample(working, c.x, c.y, 0), c.from_x) << c.mode << " at " << c.x << "," << c.y;
        EXPECT_EQ(Sample(working, c.x, c.y, 1), c.from_y) << c.mode << " at " << c.x << "," << c.y;
    }
}

TEST(LiquifyApply, LensModesAreSymmetricAndTwirlTurnsByItsDirection) {
    const LIQUIFY_BRUSH_SETTINGS s{20, 50, 100, 50};
    const struct {
        int mode;
        bool reverse;
        int sign_x;  // of map(53, 50).x - 53: pulled in (bloat) or pushed out (pucker)
        int sign_y;  // of map(53, 50).y - 50
    } cases[] = {{LIQUIFY_BLOAT, false, -1, 0}, {LIQUIFY_PUCKER, false, 1, 0}, {LIQUIFY_TWIRL, false, 0, -1},
                 {LIQUIFY_TWIRL, true, 0, 1}};
    for (const auto& c : cases) {
        LiquifyMap map;
        ASSERT_TRUE(map.Create(100, 100));
        map.Apply(50, 50, c.mode, BuildLiquifyKernel(c.mode, 8, 8, s, c.reverse), 8, 1, {});
        const LiquifyCell right = map.cells[size_t(50) * map.pw + 53], left = map.cells[size_t(50) * map.pw + 47];
        const auto sign = [](double v) { return v > 1e-6 ? 1 : v < -1e-6 ? -1 : 0; };
        if (c.sign_x) {
            EXPECT_EQ(sign(right.x - 53), c.sign_x) << c.mode;
        }
        EXPECT_EQ(sign(right.y - 50), c.sign_y) << c.mode << " reverse " << c.reverse;
        // Point symmetry about the brush centre.
        EXPECT_NEAR(right.x - 53, -(left.x - 47), 1e-4) << c.mode;
        EXPECT_NEAR(right.y - 50, -(left.y - 50), 1e-4) << c.mode;
    }
}

TEST(LiquifyApply, ReconstructPullsTheMapBackToIdentity) {
    LiquifyMap map;
    ASSERT_TRUE(map.Create(100, 100));
    const LIQUIFY_BRUSH_SETTINGS push{20, 50, 50, 50}, rebuild{20, 50, 100, 50};
    map.Apply(50, 50, LIQUIFY_FORWARD_WARP, BuildLiquifyKernel(LIQUIFY_FORWARD_WARP, 8, 8, push, false), 8, 1, {-10, 0});
    const float moved = map.cells[size_t(50) * map.pw + 50].x;
    EXPECT_NEAR(moved, 45.6, 1e-4);
    const auto kernel = BuildLiquifyKernel(LIQUIFY_RECONSTRUCT, 12, 12, rebuild, false);
    for (int i = 0; i < 400; ++i) map.Apply(50, 50, LIQUIFY_RECONSTRUCT, kernel, 12, 1, {});
    for (int x = 43; x <= 57; ++x) EXPECT_NEAR(map.cells[size_t(50) * map.pw + x].x, x, 2e-3) << x;
}

TEST(LiquifyApply, ABrushOnAGridStepCoversItsWholeCircle) {
    // The same push computed on every cell and on every fifth, the rest filled in by the
    // render: the two maps agree to a fraction of a pixel everywhere in the circle.
    const LIQUIFY_BRUSH_SETTINGS s{20, 50, 50, 50};
    const auto kernel = BuildLiquifyKernel(LIQUIFY_FORWARD_WARP, 30, 30, s, false);
    CImageDataInfo original(120, 120, 1, 2, IMAGE_STORAGE_BUFFER);
    FillRamp(original, [](int x, int, int) { return 100 * x; });
    LiquifyMap fine, coarse;
    ASSERT_TRUE(fine.Create(120, 120));
    ASSERT_TRUE(coarse.Create(120, 120));
    CImageDataInfo a(120, 120, 1, 2, IMAGE_STORAGE_BUFFER), b(120, 120, 1, 2, IMAGE_STORAGE_BUFFER);
    fine.Apply(60, 60, LIQUIFY_FORWARD_WARP, kernel, 30, 1, {-8, 3});
    coarse.Apply(60, 60, LIQUIFY_FORWARD_WARP, kernel, 30, 5, {-8, 3});
    fine.Render(original, a, 1);
    coarse.Render(original, b, 5);
    double worst = 0;
    int moved = 0;
    for (int y = 31; y < 90; ++y)
        for (int x = 31; x < 90; ++x) {
            const size_t i = size_t(y) * fine.pw + x;
            worst = std::max(worst, double(std::hypot(fine.cells[i].x - coarse.cells[i].x, fine.cells[i].y - coarse.cells[i].y)));
            moved += Sample(b, x, y) != 100 * x;
        }
    EXPECT_LT(worst, 0.25);
    EXPECT_GT(moved, 1000);  // the circle of radius 30 moved, not only its grid cells
}

TEST(LiquifyApply, ABlockOffTheMapDoesNothing) {
    LiquifyMap map;
    ASSERT_TRUE(map.Create(40, 40));
    const auto kernel = BuildLiquifyKernel(LIQUIFY_FORWARD_WARP, 3, 3, {}, false);
    for (const POINT p : {POINT{-4, 10}, POINT{10, -4}, POINT{64, 0}, POINT{0, 64}, POINT{-100000, 100000}})
        EXPECT_FALSE(map.Apply(p.x, p.y, LIQUIFY_FORWARD_WARP, kernel, 3, 1, {1, 1})) << p.x << "," << p.y;
    EXPECT_TRUE(map.DirtyEmpty());
    // A kernel of another size than the radius says is refused.
    EXPECT_FALSE(map.Apply(10, 10, LIQUIFY_FORWARD_WARP, kernel, 4, 1, {1, 1}));
}

}  // namespace
