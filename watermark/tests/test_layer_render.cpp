// The watermark pass: every layer type at each quarter and a free angle, with and
// without alpha, tiled or not, in three blend modes, probed against values computed
// here; the blend modes and opacity of a flat rectangle exactly; restore through earlier
// layers; the shadow's offset; the tile grid; invisible layers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "watermark/render/compositing.h"
#include "watermark/render/drawing.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/layer_render.h"
#include "watermark/render/placement.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;
using wmtest::At;
using wmtest::Flat;

namespace {

constexpr int kSide = 400;
const std::array<int, 4> kBack{60, 120, 200, 0};   // B, G, R of the target
const std::array<int, 4> kInk{200, 100, 50, 0};    // B, G, R of every layer
constexpr uint32_t kInkArgb = 0xFF3264C8;          // the same as ARGB

// The blend of one 8-bit channel, written from the formulas of the blend modes.
int Blend(int mode, int a, int b) {
    switch (mode) {
    case 1: return std::min(a, b);
    case 2: return std::max(a, b);
    case 3: return a * b / 255;
    case 4: return 255 - (255 - a) * (255 - b) / 255;
    case 5: return a >= 128 ? 255 - (255 - a) * (255 - b) / 127 : a * b / 127;
    case 6: {
        const int s = int(std::lrint(std::sqrt(a * 255.0)));
        const int r = b >= 128 ? (255 - b) * a / 127 + (2 * b - 255) * s / 255
                               : a * b / 127 + (255 - 2 * b) * (a * a / 255) / 255;
        return std::min(r, 255);
    }
    case 7: return a;
    default: return b;
    }
}

class LayerRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CImageDataInfo picture;
        Flat(picture, 64, 64, 3, 1, kInk);
        opaque_ = wmtest::WritePicture(dir_, "opaque.png", picture);
        // Alpha 255 in a centred disc, 0 in the corners.
        Flat(picture, 64, 64, 4, 1, {kInk[0], kInk[1], kInk[2], 255});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (std::hypot(x - 31.5, y - 31.5) > 30) picture.GetPixelPtr(x, y)[3] = 0;
        alpha_ = wmtest::WritePicture(dir_, "alpha.png", picture);
        ASSERT_EQ(cache_.LoadImage(opaque_, wmtest::Srgb(), false), 0);
        ASSERT_EQ(cache_.LoadImage(alpha_, wmtest::Srgb(), false), 0);
    }

    WATERMARK_LAYER Layer(int type, bool alpha) const {
        WATERMARK_LAYER l;
        l.type = type;
        l.scale = 0.25;  // 100 pixels on the 400 x 400 target
        if (type == 0) l.file = alpha ? alpha_ : opaque_;
        l.text = L"\u2588";  // a full block: ink at the centre
        l.font_name = L"DejaVu Sans";
        l.text_color = kInkArgb & (alpha ? 0x80FFFFFF : 0xFFFFFFFF);
        l.shape_color = l.text_color;
        return l;
    }

    bool Render(CImageDataInfo& target, const std::vector<WATERMARK_LAYER>& layers, int bytes = 1) {
        Flat(target, kSide, kSide, 3, bytes, kBack);
        CImageDataInfo copy;
        Flat(copy, kSide, kSide, 3, bytes, kBack);
        return WFRenderWatermarks(target, copy, wmtest::Srgb(), layers, cache_, RENDER_NORMAL, nullptr, nullptr);
    }

    WATERMARK_GEOMETRY Place(const WATERMARK_LAYER& l) const {
        WATERMARK_GEOMETRY g;
        WFLayoutWatermarkLayer(g, kSide, kSide, l, cache_, wmtest::Srgb(), RENDER_NORMAL, nullptr);
        return g;
    }

    TempFolder dir_;
    CWFImageCache cache_;
    std::wstring opaque_, alpha_;
};

// A full-strength shadow.
void Shade(WATERMARK_LAYER& l, double offset, double angle, double radius) {
    l.shadow_enable = 1;
    l.shadow.offset = offset;
    l.shadow.angle = angle;
    l.shadow.radius = radius;
    l.shadow.opacity = 1;
}

bool Changed(const CImageDataInfo& image, int x, int y) {
    const auto v = At(image, x, y);
    return v[0] != kBack[0] || v[1] != kBack[1] || v[2] != kBack[2];
}

}  // namespace

TEST_F(LayerRenderTest, TypesAnglesAlphaTilingAndModes) {
    const char* types[] = {"picture", "text", "shape"};
    for (int type = 0; type < 3; ++type)
        for (double angle : {0.0, 45.0, 90.0, 180.0})
            for (bool alpha : {false, true})
                for (bool tiled : {false, true})
                    for (int mode : {0, 3, 7}) {
                        WATERMARK_LAYER l = Layer(type, alpha);
                        l.rotate_angle = angle;
                        l.tile_enable = tiled;
                        l.blend_mode = mode;
                        const std::string what = std::string(types[type]) + " angle " + std::to_string(angle) +
                                                 (alpha ? " alpha" : "") + (tiled ? " tiled" : "") + " mode " +
                                                 std::to_string(mode);
                        CImageDataInfo target;
                        ASSERT_TRUE(Render(target, {l})) << what;
                        const WATERMARK_GEOMETRY g = Place(l);
                        const int cx = int(g.cx), cy = int(g.cy);
                        // The centre: the blend of the ink over the target, at the ink's alpha.
                        const bool half = alpha && type != 0;
                        const auto v = At(target, cx, cy);
                        for (int c = 0; c < 3; ++c) {
                            const int blended = Blend(mode, kBack[c], kInk[c]);
                            const int w = half ? 128 : 255;
                            const int expected = w == 255 ? blended : (kBack[c] * (255 - w) + blended * w + 127) / 255;
                            EXPECT_NEAR(v[c], expected, half ? 1 : 0) << what << " channel " << c;
                        }
                        // One grid step along the layer's turned x axis: a tile copy, only when tiled.
                        const double t = angle * M_PI / 180;
                        const int step = g.rect.w + int(std::ceil(g.rect.w * 0.5));
                        const int tx = cx + int(std::lrint(std::cos(t) * step));
                        const int ty = cy + int(std::lrint(std::sin(t) * step));
                        if (mode != 7 && tx >= 0 && tx < kSide && ty >= 0 && ty < kSide) {
                            EXPECT_EQ(Changed(target, tx, ty), tiled) << what;
                        }
                        // The layer rectangle's corner pixel at angle 0: ink unless the picture
                        // is transparent there (texts and shapes fill their cell only partly).
                        if (type == 0 && angle == 0 && mode != 7) {
                            EXPECT_EQ(Changed(target, g.rect.x + 1, g.rect.y + 1), !alpha) << what;
                        }
                        // A free angle leaves the bounds' corner outside the turned picture alone.
                        if (type == 0 && angle == 45 && !tiled) {
                            EXPECT_FALSE(Changed(target, g.bounds.x + 2, g.bounds.y + 2)) << what;
                        }
                    }
}

TEST_F(LayerRenderTest, FlatRectangleOpacityAndBlendModesExactly) {
    for (int mode = 0; mode <= 7; ++mode)
        for (double opacity : {1.0, 0.5, 0.01}) {
            WATERMARK_LAYER l = Layer(2, false);
            l.blend_mode = mode;
            l.opacity = opacity;
            for (int bytes : {1, 2}) {
                CImageDataInfo target;
                ASSERT_TRUE(Render(target, {l}, bytes));
                const auto v = At(target, 200, 200);
                const unsigned o = unsigned(std::lrint(opacity * 256));
                for (int c = 0; c < 3; ++c) {
                    if (bytes == 1) {
                        const int s = Blend(mode, kBack[c], kInk[c]);
                        const int w = (255 * o + 128) >> 8;
                        const int expected = w >= 255 ? s : (kBack[c] * (255 - w) + s * w + 127) / 255;
                        EXPECT_EQ(v[c], expected) << mode << " " << opacity << " " << c;
                    } else if (mode == 0) {
                        // 16 bits: the 8-bit ink widened; weight (255 x o + 128) >> 8 of 255.
                        const int w = (255 * o + 128) >> 8;
                        const int d = kBack[c] * 257, s = kInk[c] * 257;
                        EXPECT_EQ(v[c], w >= 255 ? s : (d * (255 - w) + w * s + 127) / 255) << opacity;
                    }
                }
                if (bytes == 1) {
                    EXPECT_FALSE(Changed(target, 10, 10));
                }
            }
        }
}

TEST_F(LayerRenderTest, RestoreShowsThePhotoThroughEarlierLayers) {
    WATERMARK_LAYER under = Layer(2, false);
    under.scale = 0.5;
    WATERMARK_LAYER restore = Layer(2, false);
    restore.kind = 1;
    restore.blend_mode = 7;
    CImageDataInfo target;
    ASSERT_TRUE(Render(target, {under, restore}));
    EXPECT_FALSE(Changed(target, 200, 200));
    EXPECT_EQ(At(target, 120, 120)[0], kInk[0]);
}

TEST_F(LayerRenderTest, ShadowMovesByItsOffset) {
    // A picture of the target's own colour: only its shadow shows. Small, with a long
    // offset, so that the layer covers no part of its shadow.
    CImageDataInfo same;
    Flat(same, 20, 20, 3, 1, kBack);
    WATERMARK_LAYER l = Layer(0, false);
    l.file = wmtest::WritePicture(dir_, "same.png", same);
    ASSERT_EQ(cache_.LoadImage(l.file, wmtest::Srgb(), false), 0);
    l.scale = 0.05;
    Shade(l, 0.2, 30, 0.02);
    CImageDataInfo target;
    ASSERT_TRUE(Render(target, {l}));
    const WATERMARK_GEOMETRY g = Place(l);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double d = kBack[2] - At(target, x, y)[2];
            sum += d, sx += d * (x + 0.5), sy += d * (y + 0.5);
        }
    ASSERT_GT(sum, 0);
    EXPECT_EQ(g.dx, 69);
    EXPECT_EQ(g.dy, 40);
    EXPECT_NEAR(sx / sum, g.rect.x + g.rect.w / 2.0 + g.dx, 0.5);
    EXPECT_NEAR(sy / sum, g.rect.y + g.rect.h / 2.0 + g.dy, 0.5);
}

TEST_F(LayerRenderTest, TilesFollowTheGrid) {
    WATERMARK_LAYER l = Layer(2, false);
    l.scale = 0.1;
    l.tile_enable = 1;
    l.tile_spacing = 1.0;
    CImageDataInfo target;
    ASSERT_TRUE(Render(target, {l}));
    const WATERMARK_GEOMETRY g = Place(l);
    ASSERT_FALSE(g.tiles.empty());
    for (const WF_RECT& t : g.tiles) {
        const int x = t.x + t.w / 2, y = t.y + t.h / 2;
        if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
        EXPECT_EQ(At(target, x, y)[0], kInk[0]) << t.x << "," << t.y;
        // The gap of one tile width beside it stays clear.
        if (x + t.w < kSide) {
            EXPECT_FALSE(Changed(target, x + t.w, y)) << t.x << "," << t.y;
        }
    }
}

TEST_F(LayerRenderTest, InvisibleLayersAndRefusals) {
    WATERMARK_LAYER text = Layer(1, false);
    text.text_color = 0x00FFFFFF;
    CImageDataInfo target, expected;
    ASSERT_TRUE(Render(target, {text}));
    Flat(expected, kSide, kSide, 3, 1, kBack);
    EXPECT_TRUE(wmtest::SamePixels(target, expected));
    // Outline only: drawn.
    text.text_outline_enable = 1;
    text.text_outline_color = 0xFF000000;
    ASSERT_TRUE(Render(target, {text}));
    EXPECT_FALSE(wmtest::SamePixels(target, expected));
    // An invalid copy or a reference outside the target fails the pass.
    CImageDataInfo empty;
    EXPECT_FALSE(WFRenderWatermarks(target, empty, wmtest::Srgb(), {Layer(2, false)}, cache_, 1, nullptr, nullptr));
    const WF_RECT outside{kSide, 0, 10, 10};
    EXPECT_FALSE(WFRenderWatermarks(target, expected, wmtest::Srgb(), {Layer(2, false)}, cache_, 1, &outside, nullptr));
    EXPECT_TRUE(WFRenderWatermarks(target, expected, wmtest::Srgb(), {}, cache_, 1, nullptr, nullptr));
}

TEST_F(LayerRenderTest, TiledLayerIsAlikeAcrossRowBands) {
    // A tiled, shadowed block of ink drawn a band of rows at a time: every whole tile
    // inside the target, including those that straddle a band's edge, matches the first.
    WATERMARK_LAYER l = Layer(1, false);
    l.scale = 0.12;
    l.tile_enable = 1;
    l.tile_spacing = 0.5;
    Shade(l, 0.01, l.shadow.angle, 0.01);
    CImageDataInfo target;
    ASSERT_TRUE(Render(target, {l}));
    const WATERMARK_GEOMETRY g = Place(l);
    const int reach = g.margin + std::max(std::abs(g.dx), std::abs(g.dy));
    const WF_RECT* first = nullptr;
    int compared = 0, straddling = 0;
    for (const WF_RECT& t : g.tiles) {
        if (t.x - reach < 0 || t.y - reach < 0 || t.x + t.w + reach > kSide || t.y + t.h + reach > kSide) continue;
        if (!first) {
            first = &t;
            continue;
        }
        ++compared;
        if (t.y - reach < 256 && t.y + t.h + reach > 256) ++straddling;
        for (int y = -reach; y < t.h + reach; ++y)
            for (int x = -reach; x < t.w + reach; ++x)
                ASSERT_EQ(At(target, t.x + x, t.y + y), At(target, first->x + x, first->y + y))
                    << "tile " << t.x << "," << t.y << " pixel " << x << "," << y;
    }
    EXPECT_GT(compared, 2);
    EXPECT_GT(straddling, 0);
}
