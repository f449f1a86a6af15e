// Moving a layer on the canvas: the centre kept on the output, snapping of the centre and
// the edges onto other layers, the photo and the output (turned layers by their centre
// only), the guide beside the edge, and the anchor chosen where the layer is dropped.
#include <gtest/gtest.h>

#include "watermark/render/placement.h"
#include "watermark/ui/wf_canvas_move.h"

namespace WatermarkFrame {
namespace {

// A 1000 x 800 output whose photo has a 50 px border; one other layer at (600, 100).
WF_MOVE_SPACE Space() {
    WF_MOVE_SPACE space;
    space.width = 1000;
    space.height = 800;
    space.photo = {50, 50, 900, 700};
    space.unit = 700;
    space.others = {{{600, 100, 100, 60}, true}};
    return space;
}

// Where the anchor puts the layer's own anchor point on the output.
void Pinned(const WF_MOVE_SPACE& space, const WF_LAYER_ANCHOR& a, int& x, int& y) {
    WFAnchorPoint(a.mode == 1 ? WF_RECT{0, 0, space.width, space.height} : space.photo, a.point, x, y);
    x += int(std::nearbyint(a.offset_x * space.unit));
    y += int(std::nearbyint(a.offset_y * space.unit));
}

struct Moved {
    bool changed;
    WF_LAYER_ANCHOR anchor;
    WF_SNAP_GUIDES guides;
    WF_RECT where;  // the rectangle the anchor puts the layer at
};

Moved Move(const WF_MOVE_SPACE& space, const WATERMARK_SETTINGS& layer, const WF_RECT& start, int dx, int dy, bool snap,
           bool key = false) {
    Moved m{};
    m.changed = WFMoveLayer(space, layer, start, dx, dy, snap, key, m.anchor, m.guides);
    int x, y, px, py;
    Pinned(space, m.anchor, x, y);
    WFAnchorPoint({0, 0, start.w, start.h}, m.anchor.point_wm, px, py);
    m.where = {x - px, y - py, start.w, start.h};
    return m;
}

TEST(CanvasMove, SnapsEdgesAndCentresWithinTheDistance) {
    const WF_MOVE_SPACE space = Space();
    const WATERMARK_SETTINGS layer;
    const WF_RECT start{200, 300, 120, 40};
    struct Case {
        const char* what;
        int dx, dy;
        int snapped_x, x;  // the layer's left after the move
        int guide_x;
    } cases[] = {
        {"left edge 3 px right of the other's left edge", 403, 0, 1, 600, 599},
        {"left edge 6 px away: free", 406, 0, 0, 606, 0},
        {"left edge beside the other's right edge", 502, 0, 1, 700, 699},
        {"right edge onto the photo's right edge", 627, 0, 1, 949 - 119, 950},
    };
    for (const Case& c : cases) {
        const Moved m = Move(space, layer, start, c.dx, c.dy, true);
        EXPECT_EQ(m.guides.snapped_x, c.snapped_x) << c.what;
        EXPECT_EQ(m.where.x, c.x) << c.what;
        if (c.snapped_x) {
            EXPECT_EQ(m.guides.x, c.guide_x) << c.what;
        }
    }
    // The guide spans both objects, one pixel above the higher.
    const Moved m = Move(space, layer, start, 403, 0, true);
    EXPECT_EQ(m.guides.top, 99);
    EXPECT_EQ(m.guides.bottom, 340);
}

TEST(CanvasMove, ATurnedLayerSnapsWithItsCentreOnly) {
    const WF_MOVE_SPACE space = Space();
    WATERMARK_SETTINGS layer;
    layer.rotate_angle = 30;
    const WF_RECT start{200, 300, 120, 40};
    EXPECT_FALSE(Move(space, layer, start, 403, 0, true).guides.snapped_x) << "its left edge does not count";
    // Its centre (260) onto the other layer's centre (650).
    const Moved m = Move(space, layer, start, 388, 0, true);
    EXPECT_TRUE(m.guides.snapped_x);
    EXPECT_EQ(m.where.x + m.where.w / 2, 650);
}

TEST(CanvasMove, TheCentreStaysOnTheOutput) {
    const WF_MOVE_SPACE space = Space();
    const WATERMARK_SETTINGS layer;
    const Moved m = Move(space, layer, {200, 300, 120, 40}, 5000, -5000, false);
    EXPECT_EQ(m.where.x + 60, 999);
    EXPECT_EQ(m.where.y + 20, 0);
    // A key step that cannot move the layer any further moves nothing.
    WATERMARK_SETTINGS at_edge;
    WFSetLayerAnchor(at_edge, m.anchor);
    EXPECT_FALSE(Move(space, at_edge, m.where, 1, 0, false, true).changed);
    EXPECT_TRUE(Move(space, at_edge, m.where, -1, 0, false, true).changed);
}

TEST(CanvasMove, TheAnchorFollowsWhereTheLayerIsDropped) {
    WF_MOVE_SPACE space = Space();
    space.others.clear();
    WATERMARK_SETTINGS layer;
    // Next to the photo's right-bottom corner: pinned there with a small offset.
    Moved m = Move(space, layer, {0, 0, 120, 40}, 820, 700, false);
    EXPECT_EQ(m.anchor.mode, 0);
    EXPECT_EQ(m.anchor.point, 5);
    EXPECT_EQ(m.anchor.point_wm, 5);
    EXPECT_EQ(m.where, (WF_RECT{820, 700, 120, 40}));
    EXPECT_NEAR(m.anchor.offset_x, (939 - 949) / 700.0, 1e-12);
    // Dragged into the border: the photo's corner snaps it back onto the photo's edge.
    m = Move(space, layer, {0, 0, 120, 40}, 832, 712, true);
    EXPECT_TRUE(m.guides.snapped_x && m.guides.snapped_y);
    EXPECT_EQ(m.where, (WF_RECT{830, 710, 120, 40}));
    EXPECT_EQ(m.anchor.point, 5);
    EXPECT_EQ(m.anchor.offset_x, 0);
    EXPECT_EQ(m.anchor.offset_y, 0);
    // With its anchor pinned at the left-top, the offset is measured from there.
    layer.anchor_point_fixed = 1;
    layer.anchor_point = 1;
    m = Move(space, layer, {0, 0, 120, 40}, 820, 700, false);
    EXPECT_EQ(m.anchor.point, 1);
    EXPECT_EQ(m.where, (WF_RECT{820, 700, 120, 40}));
    // A photo that fills the output offers no output points; an image frame no photo points.
    space.photo = {0, 0, 1000, 800};
    layer = WATERMARK_SETTINGS();
    EXPECT_EQ(Move(space, layer, {0, 0, 120, 40}, 870, 750, false).anchor.mode, 0);
    space.image_frame = true;
    EXPECT_EQ(Move(space, layer, {0, 0, 120, 40}, 870, 750, false).anchor.mode, 1);
}

}  // namespace
}  // namespace WatermarkFrame
