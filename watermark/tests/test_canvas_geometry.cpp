// Where a layer lies on the canvas: its corners turned about the placement's centre, the
// quadrilateral test, the topmost of overlapping layers, and where the link line meets a
// turned layer.
#include <gtest/gtest.h>

#include "watermark/ui/wf_canvas_geometry.h"

namespace WatermarkFrame {
namespace {

// A 200 x 100 layer at (100, 100) on the output, its centre (200, 150).
WATERMARK_GEOMETRY Placement(double angle) {
    WATERMARK_GEOMETRY p;
    p.rect = {100, 100, 200, 100};
    p.rcx = p.cx = 200, p.rcy = p.cy = 150;
    p.bounds = std::abs(angle) == 90 ? WF_RECT{150, 50, 100, 200} : p.rect;
    return p;
}

WM_LAYER_GEOMETRY Layer(double angle, int anchor_x, int anchor_y, int ox = 0, int oy = 0) {
    WM_LAYER_GEOMETRY g;
    const int anchor[2] = {anchor_x, anchor_y};
    WFBuildLayerGeometry(g, Placement(angle), angle, ox, oy, anchor, 5, 4);
    return g;
}

TEST(CanvasGeometry, PointsAgainstTurnedAndUnturnedLayers) {
    struct Case {
        double angle;
        int x, y;
        bool inside;
    } cases[] = {
        {0, 101, 101, true},    {0, 299, 199, true},   {0, 301, 150, false},  {0, 200, 99, false},
        {30, 200, 150, true},   {30, 110, 105, false},  // a corner of the unturned rectangle only
        {30, 250, 220, true},   // beyond the unturned bottom, inside the turned one
        {90, 200, 60, true},    {90, 120, 150, false},   // the turned rectangle stands upright
    };
    for (const Case& c : cases) {
        const WM_LAYER_GEOMETRY g = Layer(c.angle, 0, 0);
        EXPECT_EQ(WFPointInLayer(g, c.x, c.y), c.inside) << c.angle << " at " << c.x << "," << c.y;
    }
}

TEST(CanvasGeometry, TheOutputOffsetMovesEverything) {
    const WM_LAYER_GEOMETRY g = Layer(0, 10, 20, 30, 40);
    EXPECT_EQ(g.points[1][0], 130);
    EXPECT_EQ(g.points[1][1], 140);
    EXPECT_FLOAT_EQ(g.corners[2][0], 330);
    EXPECT_FLOAT_EQ(g.corners[2][1], 240);
    EXPECT_FLOAT_EQ(g.cx, 230);
    // Unturned: the marker is the layer's own anchor point (5, right-bottom).
    EXPECT_EQ(g.marker[0], 329);
    EXPECT_EQ(g.marker[1], 239);
    EXPECT_EQ(g.anchor_handle, (WF_RECT{6, 16, 9, 9}));
}

TEST(CanvasGeometry, TheTopmostOfOverlappingLayersIsHit) {
    std::vector<WM_LAYER_GEOMETRY> layers = {Layer(0, 0, 0), Layer(0, 0, 0, 150, 0)};
    EXPECT_EQ(WFLayerAt(layers, 270, 150), 1) << "the overlap belongs to the later layer";
    EXPECT_EQ(WFLayerAt(layers, 120, 150), 0);
    EXPECT_EQ(WFLayerAt(layers, 10, 10), -1);
}

TEST(CanvasGeometry, ATurnedLayersLinkEndsOnItsEdgeOrAtAnInnerAnchor) {
    WM_LAYER_GEOMETRY g = Layer(45, 200, 150);  // the anchor at the centre: inside
    EXPECT_EQ(g.angle_zero, 0);
    EXPECT_EQ(g.marker[0], 200);
    EXPECT_EQ(g.marker[1], 150);
    g = Layer(45, 200, 400);  // straight below: the link enters through the lower edges
    EXPECT_EQ(g.marker[0], 200);
    EXPECT_GT(g.marker[1], 150);
    EXPECT_LT(g.marker[1], 400);
    EXPECT_TRUE(WFPointInLayer(g, g.marker[0], g.marker[1] - 1));
    EXPECT_FALSE(WFPointInLayer(g, g.marker[0], g.marker[1] + 2));
}

TEST(CanvasGeometry, TheIconsSitBesideTheLayerInsideTheClient) {
    struct Case {
        const char* what;
        double angle;
        int oy, client_w, client_h;
        WF_RECT zoom, rotate;
    } cases[] = {
        // Wider than tall: above, centred over the layer's centre (200, 150), 6 px apart.
        {"above", 0, 0, 800, 600, {173, 70, 24, 24}, {203, 70, 24, 24}},
        // No room above: below instead.
        {"below", 0, -80, 800, 600, {173, 126, 24, 24}, {203, 126, 24, 24}},
        // Neither fits: the pair from above pushed inside.
        {"pushed", 0, -80, 800, 100, {173, 0, 24, 24}, {203, 0, 24, 24}},
        // Turned by 90 degrees the pair stands at the layer's side, one above the other.
        {"turned", 90, 0, 800, 600, {256, 123, 24, 24}, {256, 153, 24, 24}},
    };
    for (const Case& c : cases) {
        WM_LAYER_GEOMETRY g = Layer(c.angle, 0, 0);
        WFPlaceLayerIcons(g, Placement(c.angle), 0, c.oy, 24, 6, c.client_w, c.client_h);
        EXPECT_EQ(g.zoom_icon, c.zoom) << c.what;
        EXPECT_EQ(g.rotate_icon, c.rotate) << c.what;
    }
}

}  // namespace
}  // namespace WatermarkFrame
