// The integer merges: exact values of compositing with opacity and masks, the colour
// fill, the blend modes at 8 and 16 bits and mixed depths, and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "watermark/render/compositing.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
using wmtest::At;
using wmtest::Flat;

// Each case puts an opaque white source at (4, 4) onto black, so the colour read back is the
// weight itself. Opacity is held to 0..1: 2.0 acts as 1.0, while -1.0 and NaN act as 0. The
// fractions round up here: 0.5 x 255 = 127.5 gives 128, and 0.01 x 255 = 2.55 gives 3.
TEST(Composite, OpacityWeights8Bit) {
    struct Case {
        double opacity;
        int expected;
    } cases[] = {{1.0, 255}, {2.0, 255}, {0.5, 128}, {0.01, 3}, {0.0, 0}, {-1.0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        CImageDataInfo target, source;
        Flat(target, 20, 20, 4, 1, {0, 0, 0, 77});
        Flat(source, 8, 8, 4, 1, {255, 255, 255, 255});
        ASSERT_TRUE(WFCompositeImage(target, source, 4, 4, nullptr, c.opacity)) << c.opacity;
        // The call must return true even when the weight is 0, and the target's own alpha of 77
        // has to survive whatever is merged over it.
        EXPECT_EQ(At(target, 5, 5), (std::array<int, 4>{c.expected, c.expected, c.expected, 77})) << c.opacity;
        // One pixel up and left of the source's corner at (4, 4), so it must still be black.
        EXPECT_EQ(At(target, 3, 3)[0], 0);
    }
}

TEST(Composite, MasksAlphaAndDepths) {
    CImageDataInfo target, source, mask;
    // A 4-channel source ignores the mask and uses its alpha (128 here).
    Flat(target, 4, 4, 3, 1, {0, 0, 0, 0});
    Flat(source, 4, 4, 4, 1, {255, 255, 255, 128});
    // An all-zero mask would wipe out the result if it were applied, so the 128 below can come
    // from nothing but the source alpha.
    Flat(mask, 4, 4, 3, 1, {0, 0, 0, 0});
    ASSERT_TRUE(WFCompositeImage(target, source, 0, 0, &mask, 1.0));
    EXPECT_EQ(At(target, 1, 1)[0], 128);
    // A 3-channel source through an 8-bit mask of 64: w = (64 x 256 + 128) >> 8 = 64.
    Flat(target, 4, 4, 3, 1, {0, 0, 0, 0});
    Flat(source, 4, 4, 3, 1, {255, 200, 100, 0});
    Flat(mask, 4, 4, 1, 1, {64, 0, 0, 0});
    ASSERT_TRUE(WFCompositeImage(target, source, 0, 0, &mask, 1.0));
    // 255 x 64 / 256 = 63.75 rounds to 64, while 200 and 100 give exactly 50 and 25. The -1 is
    // what At reports for the channel a 3-channel image lacks.
    EXPECT_EQ(At(target, 2, 2), (std::array<int, 4>{64, 50, 25, -1}));
    // 16-bit target, 8-bit white source at 0.5: W = 32768, d = 32768.
    Flat(target, 4, 4, 3, 2, {0, 0, 0, 0});
    Flat(source, 4, 4, 3, 1, {255, 255, 255, 0});
    ASSERT_TRUE(WFCompositeImage(target, source, 0, 0, nullptr, 0.5));
    // White widens from 255 to 255 x 257 = 65535, and half of that, 32767.5, comes out as 32768.
    EXPECT_EQ(At(target, 0, 0)[0], 32768);
    // 16-bit target through an 8-bit mask of 255: a full copy of the widened source.
    Flat(target, 4, 4, 3, 2, {0, 0, 0, 0});
    Flat(source, 4, 4, 3, 1, {10, 20, 30, 0});
    Flat(mask, 4, 4, 3, 1, {255, 255, 255, 0});
    ASSERT_TRUE(WFCompositeImage(target, source, 0, 0, &mask, 1.0));
    // Widening multiplies by 257: 10 becomes 2570, 20 becomes 5140 and 30 becomes 7710.
    EXPECT_EQ(At(target, 3, 3), (std::array<int, 4>{2570, 5140, 7710, -1}));
    // 8-bit target through a 16-bit mask of 32768: the 16-bit weight rule.
    Flat(target, 4, 4, 3, 1, {0, 0, 0, 0});
    Flat(source, 4, 4, 3, 1, {255, 255, 255, 0});
    Flat(mask, 4, 4, 1, 2, {0, 0, 0, 0});
    // The samples are written directly so that the mask holds exactly 32768 at every pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) reinterpret_cast<uint16_t*>(mask.GetPixelPtr(x, y))[0] = 32768;
    ASSERT_TRUE(WFCompositeImage(target, source, 0, 0, &mask, 1.0));
    // Adding 32767 before the division rounds to the nearest value: 8388607 / 65535 gives 128,
    // where plain truncation of 255 x 32768 / 65535 would give 127.
    EXPECT_EQ(At(target, 1, 2)[0], (255 * 32768 + 32767) / 65535);
}

// A source may hang over the target's edges or miss it altogether. The overlap is merged and an
// empty overlap still counts as success; false is kept for images the merge cannot take.
TEST(Composite, ClippingAndRefusals) {
    CImageDataInfo target, source, mask, grey;
    Flat(target, 10, 10, 3, 1, {0, 0, 0, 0});
    Flat(source, 6, 6, 3, 1, {9, 9, 9, 0});
    // At (-3, 7) the 6 x 6 source spans columns -3..2 and rows 7..12, which leaves columns 0..2
    // and rows 7..9 of the target. The four checks below sit on both sides of that border.
    ASSERT_TRUE(WFCompositeImage(target, source, -3, 7, nullptr, 1.0));
    EXPECT_EQ(At(target, 0, 7)[0], 9);
    EXPECT_EQ(At(target, 2, 9)[0], 9);
    EXPECT_EQ(At(target, 3, 9)[0], 0);
    EXPECT_EQ(At(target, 0, 6)[0], 0);
    EXPECT_TRUE(WFCompositeImage(target, source, 100, 100, nullptr, 1.0));
    // An offset next to the smallest int: the clipping arithmetic must not wrap round into a false
    // overlap.
    EXPECT_TRUE(WFCompositeImage(target, source, -2147483647, -2147483647, nullptr, 1.0));
    // A mask smaller than the source would be read past its end.
    Flat(mask, 3, 3, 1, 1, {255, 0, 0, 0});
    EXPECT_FALSE(WFCompositeImage(target, source, 0, 0, &mask, 1.0));
    Flat(grey, 6, 6, 1, 1, {1, 0, 0, 0});
    // A one-channel image is refused as a source here and as a target in the next check.
    EXPECT_FALSE(WFCompositeImage(target, grey, 0, 0, nullptr, 1.0));
    EXPECT_FALSE(WFCompositeImage(grey, source, 0, 0, nullptr, 1.0));
    CImageDataInfo empty;
    EXPECT_FALSE(WFCompositeImage(target, empty, 0, 0, nullptr, 1.0));
}

// The colour's alpha byte 0x80 does not scale the fill, since opacity 1.0 through a mask of 255
// still gives 255. Out-of-range and NaN opacities behave as they do in WFCompositeImage.
TEST(FillColorMasked, ValuesClipsAndRefusals) {
    struct Case {
        int bytes;
        double opacity;
        int mask;
        int expected_red;
    } cases[] = {{1, 1.0, 255, 255}, {1, 0.5, 255, 128}, {1, 1.0, 0, 0}, {2, 0.5, 255, 32896},
                 {1, 7.0, 255, 255}, {1, std::numeric_limits<double>::quiet_NaN(), 255, 0}};
    for (const Case& c : cases) {
        CImageDataInfo target, mask;
        Flat(target, 8, 8, 3, c.bytes, {0, 0, 0, 0});
        // The coverage sits in the first channel and the others are 0, so the fill must read that
        // channel of a 3-channel mask.
        Flat(mask, 4, 4, 3, 1, {c.mask, 0, 0, 0});
        // Placed at (6, 6), the 4 x 4 mask overlaps just the last 2 x 2 pixels of the target: (7,
        // 7) is filled and (5, 5) is not.
        ASSERT_TRUE(WFFillColorMasked(target, 0x80FF0000, mask, 6, 6, c.opacity));
        // Red is index 2 because pixels are stored blue first. The 16-bit case expects 32896 = 128
        // x 257, the 8-bit result widened, and not the 32768 that WFCompositeImage gives at 0.5.
        EXPECT_EQ(At(target, 7, 7)[2], c.expected_red) << c.opacity;
        EXPECT_EQ(At(target, 7, 7)[0], 0);
        EXPECT_EQ(At(target, 5, 5)[2], 0);
    }
    CImageDataInfo target, mask16, grey;
    Flat(target, 8, 8, 3, 1, {0, 0, 0, 0});
    Flat(mask16, 4, 4, 1, 2, {255, 0, 0, 0});
    // A 16-bit mask is refused here, although WFCompositeImage accepts one.
    EXPECT_FALSE(WFFillColorMasked(target, 0xFFFFFFFF, mask16, 0, 0, 1.0));
    Flat(grey, 8, 8, 1, 1, {0, 0, 0, 0});
    EXPECT_FALSE(WFFillColorMasked(grey, 0xFFFFFFFF, grey, 0, 0, 1.0));
    CImageDataInfo empty;
    EXPECT_FALSE(WFFillColorMasked(target, 0xFFFFFFFF, empty, 0, 0, 1.0));
}

// The blended colour replaces the layer's pixels, so results are read from the layer, and a layer
// must be filled again before the next blend.
TEST(BlendLayer, ModesAt8And16BitsAndMixedDepths) {
    struct Case {
        int mode;
        int a, b;  // 8-bit backdrop and layer
        // Divisions truncate. Multiply 200 by 100 is 20000 / 255 = 78; screen is 255 - 55 x 155 /
        // 255 = 222. Overlay turns on the backdrop: 100 under 200 gives 100 x 200 / 127 = 157,
        // while 200 under 100 gives 255 - 55 x 155 / 127 = 188. Restore returns the backdrop
        // value.
        int expected;
    } cases[] = {
        {WF_BLEND_MULTIPLY, 128, 128, 64},  {WF_BLEND_SCREEN, 128, 128, 192},  {WF_BLEND_OVERLAY, 128, 128, 128},
        {WF_BLEND_SOFTLIGHT, 128, 128, 128}, {WF_BLEND_DARKEN, 200, 100, 100}, {WF_BLEND_LIGHTEN, 200, 100, 200},
        {WF_BLEND_MULTIPLY, 200, 100, 78},  {WF_BLEND_SCREEN, 200, 100, 222},  {WF_BLEND_OVERLAY, 200, 100, 188},
        {WF_BLEND_OVERLAY, 100, 200, 157},  {WF_BLEND_SOFTLIGHT, 200, 100, 190},
        // (55 x 100) / 127 + (145 x S8[100]) / 255 with S8[100] = rint(sqrt(25500)) = 160.
        {WF_BLEND_SOFTLIGHT, 100, 200, 43 + 90}, {WF_BLEND_RESTORE, 200, 100, 200},
        {WF_BLEND_SOFTLIGHT, 255, 255, 255},
    };
    for (const Case& c : cases) {
        CImageDataInfo backdrop, layer;
        Flat(backdrop, 4, 4, 3, 1, {c.a, c.a, c.a, 0});
        Flat(layer, 2, 2, 4, 1, {c.b, c.b, c.b, 99});
        ASSERT_TRUE(WFBlendLayer(backdrop, layer, 1, 1, c.mode));
        EXPECT_EQ(At(layer, 0, 0)[0], c.expected) << c.mode << " " << c.a << " " << c.b;
        EXPECT_EQ(At(layer, 1, 1)[3], 99) << "alpha stays";
    }
    // 16 bits: multiply 32768 x 32768 / 65535, screen 65535 - 32767 x 32767 / 65535.
    CImageDataInfo b16, l16, b8, l8;
    Flat(b16, 2, 2, 3, 2, {0, 0, 0, 0});
    Flat(l16, 2, 2, 3, 2, {0, 0, 0, 0});
    auto set16 = [](CImageDataInfo& image, int v) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 3; ++c) reinterpret_cast<uint16_t*>(image.GetPixelPtr(x, y))[c] = uint16_t(v);
    };
    set16(b16, 32768);
    set16(l16, 32768);
    ASSERT_TRUE(WFBlendLayer(b16, l16, 0, 0, WF_BLEND_MULTIPLY));
    // 32768 x 32768 / 65535 = 16384.25, truncated.
    EXPECT_EQ(At(l16, 0, 0)[0], 16384);
    // The multiply above overwrote the layer, so it is set again before the screen blend.
    set16(l16, 32768);
    ASSERT_TRUE(WFBlendLayer(b16, l16, 0, 0, WF_BLEND_SCREEN));
    EXPECT_EQ(At(l16, 0, 0)[0], 49152);
    // A 16-bit backdrop under an 8-bit layer gives its high byte; an 8-bit backdrop under
    // a 16-bit layer its value x 257.
    set16(b16, 0x8040);
    Flat(l8, 2, 2, 3, 1, {128, 128, 128, 0});
    ASSERT_TRUE(WFBlendLayer(b16, l8, 0, 0, WF_BLEND_MULTIPLY));
    // The high byte of 0x8040 is 128 and the low byte 0x40 is dropped: 128 x 128 / 255 = 64.
    EXPECT_EQ(At(l8, 0, 0)[0], 64);
    Flat(b8, 2, 2, 3, 1, {128, 128, 128, 0});
    set16(l16, 32768);
    ASSERT_TRUE(WFBlendLayer(b8, l16, 0, 0, WF_BLEND_MULTIPLY));
    // The backdrop widens to 128 x 257 = 32896, which makes the expected value 16448.
    EXPECT_EQ(At(l16, 0, 0)[0], 32896LL * 32768 / 65535);
}

TEST(BlendLayer, NothingReadForNormalAndRefusals) {
    CImageDataInfo empty, grey, backdrop, layer;
    // Normal, and mode 9 below, succeed even with two images that hold no pixels.
    EXPECT_TRUE(WFBlendLayer(empty, empty, 0, 0, WF_BLEND_NORMAL));
    EXPECT_TRUE(WFBlendLayer(empty, empty, 0, 0, 9));
    Flat(grey, 4, 4, 1, 1, {0, 0, 0, 0});
    EXPECT_FALSE(WFBlendLayer(grey, grey, 0, 0, WF_BLEND_MULTIPLY));
    // A backdrop that does not cover the layer's area is refused, not read past its end.
    Flat(backdrop, 4, 4, 3, 1, {0, 0, 0, 0});
    Flat(layer, 3, 3, 3, 1, {0, 0, 0, 0});
    // Columns 2..4 are needed but the backdrop ends at 3, and at x = -1 the layer starts before
    // it. Blending does not clip as WFCompositeImage does; at (1, 1) the layer needs 1..3 and just
    // fits.
    EXPECT_FALSE(WFBlendLayer(backdrop, layer, 2, 0, WF_BLEND_MULTIPLY));
    EXPECT_FALSE(WFBlendLayer(backdrop, layer, -1, 0, WF_BLEND_MULTIPLY));
    EXPECT_TRUE(WFBlendLayer(backdrop, layer, 1, 1, WF_BLEND_MULTIPLY));
}

// The target's alpha is replaced and its colours stay. A 3-channel source counts as fully opaque
// (255), a 4-channel one gives its alpha and a one-channel one its value. The steps share one
// target, so later checks build on earlier copies.
TEST(CopyAlpha, CoverageOfEachSourceKind) {
    CImageDataInfo target, rgb, rgba, grey, deep;
    Flat(target, 6, 6, 4, 1, {1, 2, 3, 7});
    Flat(rgb, 3, 3, 3, 1, {0, 0, 0, 0});
    ASSERT_TRUE(WFCopyAlpha(target, rgb, 2, 2, 0, 0));
    EXPECT_EQ(At(target, 4, 4), (std::array<int, 4>{1, 2, 3, 255}));
    EXPECT_EQ(At(target, 5, 5)[3], 7);
    Flat(rgba, 3, 3, 4, 1, {0, 0, 0, 33});
    ASSERT_TRUE(WFCopyAlpha(target, rgba, -1, -1, 0, 0));
    EXPECT_EQ(At(target, 0, 0)[3], 33);
    // At (-1, -1) the 3 x 3 source reaches columns and rows 0..1 only, so (2, 2) keeps the 255
    // from the first copy.
    EXPECT_EQ(At(target, 2, 2)[3], 255);
    Flat(grey, 3, 3, 1, 1, {44, 0, 0, 0});
    // A source at (5, 5) can touch just the last pixel of the 6 x 6 target.
    ASSERT_TRUE(WFCopyAlpha(target, grey, 5, 5, 1, 1));
    EXPECT_EQ(At(target, 5, 5)[3], 44);
    EXPECT_TRUE(WFCopyAlpha(target, grey, 0, 0, 3, 0));
    Flat(deep, 3, 3, 4, 2, {0, 0, 0, 0});
    // A 16-bit source is refused, even with an alpha channel.
    EXPECT_FALSE(WFCopyAlpha(target, deep, 0, 0, 0, 0));
}
