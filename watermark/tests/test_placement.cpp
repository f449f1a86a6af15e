// Layer placement: sizes by scale mode, anchors and offsets, the centre kept inside,
// turned bounds, the tile grid, the shadow's offset, and the cap on picture sizes.
#include <gtest/gtest.h>

#include <set>

#include "watermark/render/image_cache.h"
#include "watermark/render/placement.h"
#include "watermark/tests/render_fixture.h"

using namespace WatermarkFrame;

namespace {

class PlacementTest : public ::testing::Test {
protected:
    std::wstring Picture(int w, int h) {
        CImageDataInfo image;
        wmtest::Flat(image, w, h, 3, 1, {9, 9, 9, 0});
        const std::wstring path = wmtest::WritePicture(dir, std::to_string(w) + "x" + std::to_string(h) + ".png", image);
        EXPECT_EQ(cache.LoadImage(path, wmtest::Srgb(), false), 0);
        return path;
    }
    WATERMARK_GEOMETRY Place(const WATERMARK_LAYER& l, int W, int H, const WF_RECT* reference = nullptr) {
        WATERMARK_GEOMETRY g;
        WFLayoutWatermarkLayer(g, W, H, l, cache, wmtest::Srgb(), 1, reference);
        return g;
    }
    // A 100 x 40 rectangle against a 1000 x 1000 reference.
    static WATERMARK_LAYER Box(double angle) {
        WATERMARK_LAYER l;
        l.type = 2;
        l.kind = 0;
        l.stretch = 1.5;
        l.scale = 0.04;
        l.rotate_angle = angle;
        return l;
    }
    TempFolder dir;
    CWFImageCache cache;
};

}  // namespace

TEST_F(PlacementTest, PictureSizes) {
    WATERMARK_LAYER l;
    l.type = 0;
    l.file = Picture(400, 200);
    l.scale_mode = 1;
    EXPECT_EQ(Place(l, 3000, 2000).rect, (WF_RECT{0, 250, 3000, 1500}));
    l.scale_mode = 2;
    EXPECT_EQ(Place(l, 3000, 2000).rect.h, 2000);
    l.scale_mode = 0;
    l.scale = 0.2;
    const WF_RECT reference{300, 200, 2400, 1600};
    const WATERMARK_GEOMETRY g = Place(l, 3000, 2000, &reference);
    EXPECT_EQ(g.short_side, 1600);
    EXPECT_EQ(g.rect.w, 640);
    EXPECT_EQ(g.rect.h, 320);
    EXPECT_EQ(g.rect.x + g.rect.w / 2, 300 + 1200);
    // A 10000 x 1 picture at a custom size is capped at twice the target's long side.
    l.file = Picture(10000, 1);
    l.scale = 1;
    const WATERMARK_GEOMETRY thin = Place(l, 300, 200);
    EXPECT_EQ(thin.rect.w, 600);
    EXPECT_EQ(thin.rect.h, 1);
    // A picture not in the cache is sized as the 32 x 32 placeholder.
    l.file = L"/none.png";
    l.scale = 0.5;
    EXPECT_EQ(Place(l, 300, 200).rect.w, 100);
}

TEST_F(PlacementTest, AnchorsOffsetsAndTheCentreClamp) {
    WATERMARK_LAYER l = Box(0);
    l.anchor_point = l.anchor_point_wm = 5;
    l.offset_x = l.offset_y = -0.02;
    const WF_RECT reference{0, 0, 1000, 1000};
    WATERMARK_GEOMETRY g = Place(l, 1200, 1000, &reference);
    EXPECT_EQ(g.rect.x + g.rect.w - 1, 999 - 20);
    EXPECT_EQ(g.rect.y + g.rect.h - 1, 999 - 20);
    EXPECT_EQ(g.anchors[5][0], 979);
    l.anchor_mode = 1;
    g = Place(l, 1200, 1000, &reference);
    EXPECT_EQ(g.rect.x + g.rect.w - 1, 1199 - 20);
    // An offset that would put the centre at x = -50 moves the layer so it is at 0.
    l = Box(0);
    l.anchor_point = l.anchor_point_wm = 8;
    l.offset_x = -0.1;
    g = Place(l, 1000, 1000, &reference);
    EXPECT_EQ(g.rect.x + g.rect.w / 2, 0);
    EXPECT_EQ(g.anchors[0][0], -50) << "the stored anchors are those before the clamp";
}

TEST_F(PlacementTest, TurnedBounds) {
    const WF_RECT reference{0, 0, 1000, 1000};
    WATERMARK_GEOMETRY g = Place(Box(0), 1000, 1000, &reference);
    EXPECT_EQ(g.rect.w, 100);
    EXPECT_EQ(g.rect.h, 40);
    EXPECT_EQ(g.bounds, g.rect);
    EXPECT_EQ(Place(Box(180), 1000, 1000, &reference).bounds, g.rect);
    g = Place(Box(90), 1000, 1000, &reference);
    EXPECT_EQ(g.bounds.w, 40);
    EXPECT_EQ(g.bounds.h, 100);
    EXPECT_EQ(g.bounds.x + 20, 500);
    EXPECT_EQ(g.bounds.y + 50, 500);
    g = Place(Box(30), 1000, 1000, &reference);
    EXPECT_EQ(g.bounds.w, 109);
    EXPECT_EQ(g.bounds.h, 87);
    EXPECT_FLOAT_EQ(g.rcx, g.cx);
}

TEST_F(PlacementTest, TileGrid) {
    const WF_RECT reference{0, 0, 1000, 1000};
    WATERMARK_LAYER l = Box(0);
    l.tile_enable = 1;
    l.tile_spacing = 0.5;
    WATERMARK_GEOMETRY g = Place(l, 1000, 1000, &reference);
    ASSERT_FALSE(g.tiles.empty());
    std::set<int> xs, ys;
    for (const WF_RECT& t : g.tiles) {
        EXPECT_EQ((t.x - g.rect.x) % 150, 0);
        EXPECT_EQ((t.y - g.rect.y) % 90, 0);
        EXPECT_FALSE(t.x == g.rect.x && t.y == g.rect.y) << "the layer itself is not a tile";
        EXPECT_TRUE(t.x + t.w > 0 && t.x < 1000 && t.y + t.h > 0 && t.y < 1000) << "every tile touches the target";
        xs.insert(t.x);
        ys.insert(t.y);
    }
    // The grid reaches every edge: one step further out no tile would touch the target.
    EXPECT_LE(*xs.begin() - 150 + 100, 0);
    EXPECT_GE(*xs.rbegin() + 150, 1000);
    EXPECT_LE(*ys.begin() - 90 + 40, 0);
    EXPECT_GE(*ys.rbegin() + 90, 1000);
    EXPECT_EQ(g.tiles.size() + 1, xs.size() * ys.size());
    // Turned: tiles of the unturned frame that meet the turned target.
    l.rotate_angle = 30;
    const size_t turned = Place(l, 1000, 1000, &reference).tiles.size();
    EXPECT_GT(turned, g.tiles.size());
    l.scale_mode = 1;
    EXPECT_TRUE(Place(l, 1000, 1000, &reference).tiles.empty());
    // A layer that covers the whole target has no tiles.
    l = Box(0);
    l.tile_enable = 1;
    l.scale = 1;
    EXPECT_TRUE(Place(l, 1000, 1000, &reference).tiles.empty());
}

TEST_F(PlacementTest, Shadow) {
    const WF_RECT reference{0, 0, 1000, 1000};
    WATERMARK_LAYER l = Box(0);
    l.shadow_enable = 1;
    l.shadow.angle = 45;
    l.shadow.offset = 0.02;
    l.shadow.radius = 0.02;
    WATERMARK_GEOMETRY g = Place(l, 1000, 1000, &reference);
    EXPECT_EQ(g.dx, 14);
    EXPECT_EQ(g.dy, 14);
    EXPECT_DOUBLE_EQ(g.blur_radius, 20);
    EXPECT_EQ(g.margin, 20);
    l.shadow_enable = 0;
    g = Place(l, 1000, 1000, &reference);
    EXPECT_EQ(g.dx + g.dy + g.margin, 0);
}
