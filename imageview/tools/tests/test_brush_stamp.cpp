// The brush engine's arithmetic, exactly: stamps, 4-connected paths, the colour of
// a pixel and the blends, each against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imageview/tools/brush_stamp.h"

namespace {

using LVCTRL::IMGWND_TOOL::BRUSH_COLOR_RANGE;
using LVCTRL::IMGWND_TOOL::CBrushStampOps;
using LVCTRL::IMGWND_TOOL::PixelYCbCr;

// The coordinates count from the mask's own corner, not from the region's x and y; the same holds
// for Fill.
uint16_t At(const CSelectedRegion& r, int x, int y) {
    return reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(x, y))[0];
}
void Fill(CSelectedRegion& r, uint16_t v) {
    for (int y = 0; y < r.mask.height; ++y)
        for (int x = 0; x < r.mask.width; ++x) reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(x, y))[0] = v;
}
// A w x h B, G, R image of one colour.
void Solid(CImageDataInfo& image, int w, int h, int bpc, int b, int g, int r) {
    // A failed ASSERT leaves only this helper, and the calling test carries on. Here bpc is bytes
    // per channel, 1 or 2, and v must already be in that depth's range.
    ASSERT_TRUE(image.Create(w, h, 3, bpc));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = c == 0 ? b : (c == 1 ? g : r);
                if (bpc == 2) reinterpret_cast<uint16_t*>(image.GetPixelPtr(x, y))[c] = uint16_t(v);
                else image.GetPixelPtr(x, y)[c] = uint8_t(v);
            }
}

TEST(BrushStamp, PeakFollowsTheCubeOfTheFlow) {
    const struct {
        int flow;
        uint16_t peak;
    } cases[] = {{100, 65535}, {50, 8192}, {0, 0}, {10, 66}, {150, 65535}, {-5, 0}};
    // Half flow gives 65535 x 0.125 = 8191.9, rounded to 8192, and a flow of 10 gives 65.5,
    // rounded to 66. Flows outside 0 to 100 are clamped. The returned 4 is the half side, which
    // makes (4, 4) the centre of a 9 x 9 mask.
    for (const auto& c : cases) {
        CSelectedRegion stamp;
        EXPECT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 4, 4, c.flow), 4);
        ASSERT_TRUE(stamp.IsValid());
        EXPECT_EQ(At(stamp, 4, 4), c.peak) << c.flow;
    }
}

TEST(BrushStamp, FeatherZeroIsAHardDisc) {
    CSelectedRegion stamp;
    // Equal radii mean no feather. The third number is the flow, whose cube makes the disc 8192
    // instead of 65535.
    ASSERT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 10, 10, 50), 10);
    ASSERT_EQ(stamp.mask.width, 21);
    ASSERT_EQ(stamp.mask.height, 21);
    // The stamp is built centred on (0, 0), so its corner lies one half side up and to the left.
    EXPECT_EQ(stamp.x, -10);
    EXPECT_EQ(stamp.y, -10);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            // Comparing integer squares keeps the rim exact: a pixel at distance 10 still belongs
            // to the disc.
            const int d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
            ASSERT_EQ(At(stamp, x, y), d2 <= 100 ? 8192 : 0) << x << "," << y;
        }
}

TEST(BrushStamp, FeatherHundredFallsQuadraticallyToTheOuterRadius) {
    CSelectedRegion stamp;
    // An outer radius of twice the radius is the full feather: the fall starts at the very centre,
    // with no core of full strength.
    ASSERT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 10, 20, 100), 20);
    ASSERT_EQ(stamp.mask.width, 41);
    const int c = 20;
    EXPECT_EQ(At(stamp, c, c), 65535);
    EXPECT_EQ(At(stamp, c + 10, c), std::lrint(65535 / 4.0));  // d = a: a quarter
    EXPECT_EQ(At(stamp, c, c - 20), 0);                        // d = b
    EXPECT_EQ(At(stamp, 0, 0), 0);                             // corner, beyond b
    // p (1 - d / 2a)^2 everywhere, and symmetric in both axes.
    for (int y = 0; y <= 40; ++y)
        for (int x = 0; x <= 40; ++x) {
            const double d = std::hypot(x - c, y - c);
            const double want = d > 20 ? 0 : 65535 * (1 - d / 20) * (1 - d / 20);
            // The stamp holds whole numbers, so half a unit of rounding is the most it may differ
            // from the formula.
            ASSERT_NEAR(At(stamp, x, y), want, 0.5 + 1e-6) << x << "," << y;
            ASSERT_EQ(At(stamp, x, y), At(stamp, 40 - x, y));
            ASSERT_EQ(At(stamp, x, y), At(stamp, x, 40 - y));
        }
}

TEST(BrushStamp, BetweenTheCoreAndTheEdge) {
    // a = 6, b = 9: full strength to d = 3, then p (9 - d)^2 / 36.
    CSelectedRegion stamp;
    // The core ends at 2a - b = 3 and the fall is 2(b - a) = 6 pixels wide, hence the 36. At d = 4
    // that leaves 25/36, or 45510; at d = a = 6 it leaves a quarter, as in the fully feathered
    // stamp.
    ASSERT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 6, 9, 100), 9);
    const struct {
        int dx, dy;
        uint16_t v;
    } cases[] = {{0, 0, 65535}, {3, 0, 65535}, {0, 4, uint16_t(std::lrint(65535 * 25 / 36.0))},
                 {6, 0, uint16_t(std::lrint(65535 * 9 / 36.0))}, {9, 0, 0}, {7, 6, 0}};
    // The last offset, (7, 6), lies 9.2 from the centre: inside the square mask but outside the
    // disc.
    for (const auto& k : cases) EXPECT_EQ(At(stamp, 9 + k.dx, 9 + k.dy), k.v) << k.dx << "," << k.dy;
}

TEST(BrushStamp, DegenerateRadii) {
    CSelectedRegion stamp;
    // An outer radius of 0: one pixel at full strength.
    EXPECT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 0, 0, 100), 0);
    // The side is twice the half side plus one, so a half side of 0 still leaves one pixel.
    ASSERT_EQ(stamp.mask.width, 1);
    EXPECT_EQ(At(stamp, 0, 0), 65535);
    // A fractional outer radius rounds the side up.
    EXPECT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 1.5, 2.2, 100), 3);
    // 2.2 rounds up to a half side of 3, and 2 x 3 + 1 = 7.
    EXPECT_EQ(stamp.mask.width, 7);
    // An outer radius beyond twice the radius (settings from outside) has no core,
    // rather than a full-strength ring at b - 2a.
    EXPECT_EQ(CBrushStampOps::BuildBrushStamp(stamp, 2, 8, 100), 8);
    // The width of the fall is still 2(b - a) = 12, hence the 144, though it would begin at d =
    // -4. At d = 4 the strength is (8 - 4)^2 / 144 of the peak, which is 7282.
    EXPECT_EQ(At(stamp, 8 + 4, 8), uint16_t(std::lrint(65535 * 16 / 144.0)));
    // Non-finite radii give the one-pixel stamp rather than a giant one.
    EXPECT_EQ(CBrushStampOps::BuildBrushStamp(stamp, NAN, INFINITY, 100), 0);
}

// ---- paths ----

void ExpectFourConnected(const std::vector<POINT>& path, POINT from, POINT to) {
    // front() and back() need an element, so an empty path stops the helper here.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front().x, from.x);
    EXPECT_EQ(path.front().y, from.y);
    EXPECT_EQ(path.back().x, to.x);
    EXPECT_EQ(path.back().y, to.y);
    // This is the fewest points that steps of one pixel in one axis can manage. Together with the
    // step check below it rules out detours, repeats and diagonal moves.
    EXPECT_EQ(path.size(), size_t(std::abs(to.x - from.x) + std::abs(to.y - from.y) + 1));
    for (size_t i = 1; i < path.size(); ++i)
        ASSERT_EQ(std::abs(path[i].x - path[i - 1].x) + std::abs(path[i].y - path[i - 1].y), 1) << i;
}

TEST(BrushPath, ExactPaths) {
    const struct {
        POINT from, to;
        std::vector<POINT> path;
    } cases[] = {
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{2, 1}, {2, -2}, {{2, 1}, {2, 0}, {2, -1}, {2, -2}}},
        {{3, 0}, {0, 0}, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        // y steps as soon as the line lies beyond the current row.
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {{0, 0}, {2, 2}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {1, 3}}},
        {{0, 0}, {-3, -1}, {{0, 0}, {-1, 0}, {-1, -1}, {-2, -1}, {-3, -1}}},
    };
    for (const auto& c : cases) {
        // The leftover point shows that the trace replaces the vector's contents and does not
        // append to them.
        std::vector<POINT> path{{99, 99}};
        CBrushStampOps::TraceLinePoints(c.from.x, c.from.y, c.to.x, c.to.y, path);
        // Checked first, because the loop below indexes the expected path by the traced path's
        // size.
        ASSERT_EQ(path.size(), c.path.size()) << c.to.x << "," << c.to.y;
        for (size_t i = 0; i < path.size(); ++i) {
            EXPECT_EQ(path[i].x, c.path[i].x) << i;
            EXPECT_EQ(path[i].y, c.path[i].y) << i;
        }
    }
}

TEST(BrushPath, EveryDirectionIsFourConnectedAndEndsAtTheEnd) {
    std::vector<POINT> path;
    // All 27 x 27 offsets, including (0, 0), whose path is the single start point. The vector is
    // reused, so a longer path's tail must not survive into a shorter one.
    for (int dy = -13; dy <= 13; ++dy)
        for (int dx = -13; dx <= 13; ++dx) {
            CBrushStampOps::TraceLinePoints(100, -50, 100 + dx, -50 + dy, path);
            ExpectFourConnected(path, {100, -50}, {100 + dx, -50 + dy});
        }
    // Screen-sized jumps, and coordinates far from 0.
    CBrushStampOps::TraceLinePoints(-2560, 7, 2559, 1439, path);
    // 5119 columns and 1432 rows make 6552 points.
    ExpectFourConnected(path, {-2560, 7}, {2559, 1439});
    // Twice such a coordinate no longer fits in a signed 32-bit integer, while the differences, 17
    // and -43, stay small and give 61 points.
    CBrushStampOps::TraceLinePoints(2000000000, 3, 2000000017, -40, path);
    ExpectFourConnected(path, {2000000000, 3}, {2000000017, -40});
}

// ---- colour ----

TEST(BrushColour, YCbCrOfKnownColours) {
    // Inputs come in the order B, G, R. The luminances of the three pure colours, 19596, 7470 and
    // 38469, add up to exactly 65535. Cb and Cr are signed around 0 and reach 65535 in size, which
    // a 16-bit signed type could not hold.
    const struct {
        unsigned b, g, r;
        int32_t y, cb, cr;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {65535, 65535, 65535, 65535, 0, 0},
        // Red: Y = (65535 x 9798 + 16384) >> 15; Cb = -rnd(65535 x 11058 / 32768).
        {0, 0, 65535, 19596, -22116, 65535},
        {65535, 0, 0, 7470, 65535, -10658},
        {0, 65535, 0, 38469, -43419, -54877},
    };
    for (const auto& c : cases) {
        int32_t ycc[3];
        PixelYCbCr(c.b, c.g, c.r, nullptr, ycc);
        EXPECT_EQ(ycc[0], c.y) << c.b << " " << c.g << " " << c.r;
        EXPECT_EQ(ycc[1], c.cb);
        EXPECT_EQ(ycc[2], c.cr);
    }
}

TEST(BrushColour, ToneTableAppliesFirstAndEightBitWidens) {
    std::vector<uint16_t> table(65536);
    // An inverting table: black sent through it must come out exactly like white without one.
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t(65535 - i);
    int32_t a[3], b[3];
    PixelYCbCr(0, 0, 0, table.data(), a);
    PixelYCbCr(65535, 65535, 65535, nullptr, b);
    EXPECT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3));

    CImageDataInfo eight, sixteen;
    Solid(eight, 2, 2, 1, 10, 128, 250);
    // Multiplying by 257 stretches 8 bits over the full 16, since 255 x 257 = 65535. The 8-bit
    // image has to be widened the same way for the two results to agree.
    Solid(sixteen, 2, 2, 2, 10 * 257, 128 * 257, 250 * 257);
    int32_t e[3], s[3];
    ASSERT_TRUE(LVCTRL::IMGWND_TOOL::ImagePixelYCbCr(eight, 7, -3, nullptr, e));  // clamped to the image
    ASSERT_TRUE(LVCTRL::IMGWND_TOOL::ImagePixelYCbCr(sixteen, 1, 0, nullptr, s));
    EXPECT_EQ(std::vector<int32_t>(e, e + 3), std::vector<int32_t>(s, s + 3));
}

TEST(BrushColour, RangeStartsEmptyAndWidens) {
    BRUSH_COLOR_RANGE range;
    EXPECT_TRUE(range.IsEmpty());
    const int32_t a[3] = {100, -20, 30}, b[3] = {50, 10, 40};
    range.Add(a);
    // The first colour sets both ends, so the range has no extent until a second one arrives.
    EXPECT_EQ(range.minimum[0], 100);
    EXPECT_EQ(range.maximum[1], -20);
    range.Add(b);
    // Each component widens by itself. The range is therefore a box that also holds mixtures of
    // the two colours: its lower corner (50, -20, 30) is neither of them.
    EXPECT_EQ(std::vector<int32_t>(range.minimum, range.minimum + 3), (std::vector<int32_t>{50, -20, 30}));
    EXPECT_EQ(std::vector<int32_t>(range.maximum, range.maximum + 3), (std::vector<int32_t>{100, 10, 40}));
}

// ---- blends ----

// A 1 x 1 stamp of weight s placed at (0, 0) of a 1 x 1 canvas of value c.
uint16_t BlendOne(uint16_t c, uint16_t s, int erase, int opacity, const CImageDataInfo& colour,
                  const BRUSH_COLOR_RANGE* range = nullptr) {
    // With a single pixel on each side, the result is the blend formula for one canvas value and
    // one weight. Without a range both limits are passed as null, which selects the plain blend.
    CSelectedRegion canvas, stamp;
    canvas.Create(0, 0, 1, 1);
    stamp.Create(0, 0, 1, 1);
    Fill(canvas, c);
    Fill(stamp, s);
    CBrushStampOps::BlendStamp(canvas, stamp, erase, opacity, colour, nullptr, range ? range->minimum : nullptr,
                               range ? range->maximum : nullptr);
    return At(canvas, 0, 0);
}

TEST(BrushBlend, PlainPaintAndErase) {
    CImageDataInfo grey;
    Solid(grey, 1, 1, 2, 30000, 30000, 30000);
    // The expected value is ((65535 - s) c + s E + 32767) / 65535, the 32767 rounding to nearest.
    // E is the opacity's share of 65535 when painting and 0 when erasing. Canvas 65535 under
    // weight 32768 at 40% becomes 45874; erasing 40000 with weight 16384 leaves 30000.
    const struct {
        uint16_t c, s;
        int erase, opacity;
        uint16_t want;
    } cases[] = {
        {0, 65535, 0, 100, 65535},
        {65535, 65535, 0, 40, 26214},  // a full stamp lands on E = 40 x 65535 / 100
        {0, 65535, 0, 40, 26214},
        {65535, 32768, 0, 40, uint16_t((32767ull * 65535 + 26214ull * 32768 + 32767) / 65535)},
        {1000, 0, 0, 100, 1000},
        {65535, 65535, 1, 40, 0},  // erasing ignores the opacity
        {40000, 16384, 1, 100, uint16_t((49151ull * 40000 + 32767) / 65535)},
        {500, 20000, 0, 250, uint16_t((45535ull * 500 + 65535ull * 20000 + 32767) / 65535)},  // opacity clamped
    };
    for (const auto& k : cases) EXPECT_EQ(BlendOne(k.c, k.s, k.erase, k.opacity, grey), k.want) << k.c << " " << k.s;
}

TEST(BrushBlend, RepeatedStampsApproachTheOpacityFromBothSides) {
    CImageDataInfo grey;
    Solid(grey, 1, 1, 1, 9, 9, 9);
    // One start lies below the target and one above it, so the same stamp has to raise the first
    // and lower the second without crossing 26214.
    for (uint16_t start : {uint16_t(0), uint16_t(65535)}) {
        uint16_t c = start;
        for (int i = 0; i < 200; ++i) {
            const uint16_t next = BlendOne(c, 9000, 0, 40, grey);
            if (start == 0) ASSERT_LE(next, 26214);
            else ASSERT_GE(next, 26214);
            c = next;
        }
        // Each stamp covers 9000/65535, about 14%, of the remaining distance. Once that distance
        // is 3, the step is 0.41 and rounds to nothing, so the value may stop short of the target;
        // the tolerance of 4 allows for this.
        EXPECT_NEAR(c, 26214, 4);
    }
}

TEST(BrushBlend, RangeWeighsByDistanceInLuminanceAndColour) {
    // A grey pixel: Cb = Cr = 0; Y = the grey value.
    const auto range_around = [](int32_t y_lo, int32_t y_hi, int32_t c_lo, int32_t c_hi) {
        // Adding two opposite corners builds the box, with the same limits for Cb and Cr.
        BRUSH_COLOR_RANGE r;
        const int32_t lo[3] = {y_lo, c_lo, c_lo}, hi[3] = {y_hi, c_hi, c_hi};
        r.Add(lo);
        r.Add(hi);
        return r;
    };
    CImageDataInfo grey;
    Solid(grey, 1, 1, 2, 20000, 20000, 20000);
    const uint16_t s = 60000, c = 1000;
    // The plain blend towards 65535 with the weight w already reduced by the colour distance. A
    // weight of 0 gives back c.
    const auto paint = [](uint32_t w) { return uint16_t((uint64_t(65535 - w) * c + 65535ull * w + 32767) / 65535); };
    // The distance runs from the pixel to the nearest end of the range. In luminance the weight is
    // full up to 3276 and falls in a straight line to 0 at 10922, a slope of 7646; in colour it
    // falls from 327 to 1820, over 1493. At dY = 5000 the weight of 60000 becomes 5922 x 60000 /
    // 7646 = 46471.
    const struct {
        BRUSH_COLOR_RANGE range;
        uint16_t want;
    } cases[] = {
        {range_around(19000, 21000, -5, 5), paint(s)},                                // inside
        {range_around(23276, 30000, -5, 5), paint(s)},                                // dY = 3276: full
        {range_around(25000, 30000, -5, 5), paint(uint32_t((10922 - 5000) * s / 7646))},  // dY = 5000
        {range_around(30922, 40000, -5, 5), paint(uint32_t(0 * s / 7646))},           // dY = 10922: weight 0
        {range_around(30923, 40000, -5, 5), c},                                       // beyond: left
        {range_around(19000, 21000, 1000, 2000), paint(uint32_t(s * (1820ull - 1000) / 1493))},
        {range_around(19000, 21000, 327, 400), paint(s)},   // dC = 327: full
        {range_around(19000, 21000, 1821, 1900), c},        // dC beyond 1820: left
        {range_around(9077, 9077, -5, 5), c},               // 10923 below: left
    };
    for (const auto& k : cases) EXPECT_EQ(BlendOne(c, s, 0, 100, grey, &k.range), k.want) << k.range.minimum[0];
}

TEST(BrushBlend, RangedEraseMovesTowardsTheComplementOfTheOpacity) {
    CImageDataInfo grey;
    Solid(grey, 1, 1, 1, 80, 80, 80);
    BRUSH_COLOR_RANGE range;
    int32_t ycc[3];
    PixelYCbCr(80 * 257, 80 * 257, 80 * 257, nullptr, ycc);
    // The range holds just the pixel's own colour, so its distance is 0 and the full weight
    // applies. What changes the result below is only the target of the erase.
    range.Add(ycc);
    EXPECT_EQ(BlendOne(65535, 65535, 1, 100, grey, &range), 0);
    // With a range the eraser heads for 65535 less the opacity's share: 39321 at 40%, and 0 at
    // 100%.
    EXPECT_EQ(BlendOne(65535, 65535, 1, 40, grey, &range), 65535 - 26214);
    EXPECT_EQ(BlendOne(65535, 65535, 1, 40, grey), 0);  // no range: towards 0
    // A zero stamp weight never looks at the colour.
    EXPECT_EQ(BlendOne(1234, 0, 1, 40, grey, &range), 1234);
}

TEST(BrushBlend, PlacedStampIsClippedToCanvasAndImage) {
    CImageDataInfo image;
    Solid(image, 6, 5, 1, 0, 0, 0);
    CSelectedRegion canvas, stamp;
    ASSERT_TRUE(canvas.Create(0, 0, 8, 8));  // larger than the image
    // Equal radii give a hard disc of 13 pixels in a 5 x 5 mask, so each pixel is either fully
    // painted or untouched.
    CBrushStampOps::BuildBrushStamp(stamp, 2, 2, 100);
    stamp.x = 4 - 2, stamp.y = 3 - 2;  // centred on (4, 3): reaches x = 6 and y = 5
    CBrushStampOps::BlendStamp(canvas, stamp, 0, 100, image, nullptr, nullptr, nullptr);
    EXPECT_EQ(At(canvas, 4, 3), 65535);
    EXPECT_EQ(At(canvas, 5, 4), 65535);
    // Columns 6 and 7 and rows 5 to 7 exist on the canvas but have no image pixel, and they stay
    // unpainted even though no colour range is in use.
    EXPECT_EQ(At(canvas, 6, 3), 0);  // beyond the image
    EXPECT_EQ(At(canvas, 4, 5), 0);
    EXPECT_EQ(At(canvas, 1, 3), 0);  // beyond the stamp's disc
    // A stamp wholly off the canvas changes nothing.
    stamp.x = -20, stamp.y = 30;
    CBrushStampOps::BlendStamp(canvas, stamp, 0, 100, image, nullptr, nullptr, nullptr);
    int painted = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) painted += At(canvas, x, y) != 0;
    // Counted after both blends, so 11 also confirms that the stamp placed off the canvas added
    // nothing.
    EXPECT_EQ(painted, 13 - 1 - 1);  // the disc of radius 2 less its pixel past x = 5 and its pixel past y = 4
}

}  // namespace
