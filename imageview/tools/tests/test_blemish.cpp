// The blemish tool on a photo in an image window, driven by real pointer input: spots
// put down by clicks with the engine's source, sources dragged, the wheel's size, the
// radius rule, connectors, selection after deletes, Cancel, and the menu's commands.
#include <cmath>

#include "imageview/tools/blemish_panel.h"
#include "imageview/tools/tests/retouch_host.h"
#include "imageview/tools/tool_support.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::BlemishRadius;
using LVCTRL::IMGWND_TOOL::BlemishSizeOfRadius;
using LVCTRL::IMGWND_TOOL::CBlemishTool;

TEST(BlemishRadius, SizesMapToRadiiAndBack) {
    // A maximum of 102 leaves a span of 100 above the smallest radius of 2, so the factors below
    // read as shares of the span: size 50 takes 0.2 of it and gives 22.
    const double max = 102;
    const struct {
        int size;
        double radius;
    } cases[] = {{1, 2 + 0.004 * 100}, {25, 2 + 0.1 * 100}, {50, 2 + 0.2 * 100}, {75, 2 + 0.6 * 100}, {100, max}};
    for (const auto& c : cases) {
        EXPECT_NEAR(BlemishRadius(c.size, max), c.radius, 1e-9) << c.size;
        EXPECT_EQ(BlemishSizeOfRadius(c.radius, max), c.size) << c.size;
    }
    // Here the span is 0 and radius 2 no longer tells sizes apart; the inverse has to settle on 1.
    EXPECT_EQ(BlemishSizeOfRadius(2, 2), 1);  // a photo too small for larger spots
}

class Blemish : public ToolOnPhoto<CBlemishTool, LVCTRL::CBlemishPanel> {};

TEST_F(Blemish, AClickPutsASpotWithTheEnginesSourceAndAClickOnItSelectsIt) {
    EXPECT_EQ(tool.maximum_radius, 15.0);  // 5% of 300
    Click({100, 100});
    ASSERT_EQ(tool.spots.size(), 1u);
    const ImageProcess::BLEMISH& s = tool.spots[0];
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 100);
    EXPECT_NE(std::make_pair(s.source_x, s.source_y), std::make_pair(100, 100));
    // With a maximum of 15 this is 2 + 0.2 x 13 = 4.6, so the later click at (101, 101), 1.4
    // pixels from the centre, falls inside the first spot.
    EXPECT_DOUBLE_EQ(s.radius, BlemishRadius(50, 15));
    EXPECT_DOUBLE_EQ(s.opacity, 1.0);
    Click({300, 200});
    EXPECT_EQ(tool.selected_index, 1);
    Click({101, 101});  // the first spot's target
    // The count staying at 2 shows that the click selected a spot and did not add one.
    EXPECT_EQ(tool.spots.size(), 2u);
    EXPECT_EQ(tool.selected_index, 0);
}

TEST_F(Blemish, ADragFromAnEmptyPlaceKeepsTheTargetAndMovesTheSource) {
    Drag({50, 60}, {200, 220});
    ASSERT_EQ(tool.spots.size(), 1u);
    EXPECT_EQ(tool.spots[0].x, 50);
    EXPECT_EQ(tool.spots[0].y, 60);
    EXPECT_EQ(tool.spots[0].source_x, 200);
    EXPECT_EQ(tool.spots[0].source_y, 220);
    EXPECT_TRUE(tool.infos[0].show_connector);
    EXPECT_TRUE(tool.infos[0].show_arrow);
    // The press lands exactly on the source left by the first drag, so it picks that up and starts
    // no new spot.
    Drag({200, 220}, {1000, -50});  // the source stays on the photo
    // The limit includes the photo's width itself: 400, not the last pixel's 399.
    EXPECT_EQ(tool.spots[0].source_x, 400);
    EXPECT_EQ(tool.spots[0].source_y, 0);
}

TEST_F(Blemish, SwitchedOffMidDragTheLivePreviewEnds) {
    wtest::Move(Widget(), {50, 60});
    wtest::Press(Widget(), {50, 60});
    wtest::Move(Widget(), {80, 90}, Qt::LeftButton);
    ASSERT_TRUE(wnd.in_preview);
    // The button is still down here, so the release further down reaches the window with the tool
    // already gone.
    wnd.RemoveTool(&tool, 1);
    EXPECT_FALSE(wnd.in_preview);
    wtest::Release(Widget(), {80, 90});
}

TEST_F(Blemish, ConnectorAndArrowDependOnTheDistance) {
    // With t = 4.6 the distances round to 14, 19 and 29 pixels. The circles' edges are then about
    // 5, 10 and 20 apart: too close for a connector, enough for one, and enough for the arrow too.
    const double t = BlemishRadius(50, 15);
    const struct {
        double distance;
        int connector, arrow;
    } cases[] = {{2 * t + 5, 0, 0}, {2 * t + 10, 1, 0}, {2 * t + 20, 1, 1}};
    for (const auto& c : cases) {
        ImageProcess::BLEMISH s;
        s.x = 100, s.y = 100, s.source_x = 100 + int(std::lrint(c.distance)), s.source_y = 100, s.radius = t;
        tool.spots = {s};
        // The infos run parallel to the spots, so the list is sized by hand before UpdateInfo(0)
        // fills its entry.
        tool.infos.assign(1, {});
        tool.UpdateInfo(0);
        EXPECT_EQ(tool.infos[0].show_connector, c.connector) << c.distance;
        EXPECT_EQ(tool.infos[0].show_arrow, c.arrow) << c.distance;
    }
}

TEST_F(Blemish, TheWheelSizesTheBrushNotTheSelectedSpot) {
    Log().clear();
    wtest::Move(Widget(), {100, 100});
    wtest::Wheel(Widget(), {100, 100}, 120);
    EXPECT_EQ(tool.size, 52);
    EXPECT_EQ(panel.size_slider.position, 52);  // notice 104 without a selection
    Click({100, 100});
    const double r = tool.spots[0].radius;
    // One notch is two sizes, so this returns to 50. The click has just placed a spot with the
    // size 52 radius, which must not follow the brush.
    wtest::Wheel(Widget(), {100, 100}, -120);
    EXPECT_EQ(tool.size, 50);
    EXPECT_EQ(tool.spots[0].radius, r);
}

TEST_F(Blemish, DeletesKeepASelectionAndCancelPutsTheAttachedSpotsBack) {
    Click({50, 50});
    Click({150, 50});
    Click({250, 50});
    EXPECT_EQ(tool.selected_index, 2);
    EXPECT_EQ(tool.OnKeyDown(VK_DELETE, 1, 0), 1);
    EXPECT_EQ(tool.spots.size(), 2u);
    // The deleted spot was the last of three, so the selection moves to the new last one, index 1.
    EXPECT_EQ(tool.selected_index, 1);
    // Attached anew with two spots, a third added, then Cancel.
    wnd.RemoveTool(&tool, 0);
    // Attaching marks the state Cancel returns to: two spots, without the one added next.
    wnd.AddTool(&tool);
    Click({300, 250});
    EXPECT_EQ(tool.spots.size(), 3u);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::ID_LV_SUBPANEL_CANCEL, BN_CLICKED), 0);
    EXPECT_EQ(tool.spots.size(), 2u);
    EXPECT_EQ(tool.cancelled, 1);
}

TEST_F(Blemish, MenuCommandsDeleteTheSpotResetAndApply) {
    Click({50, 50});
    Click({150, 50});
    tool.RunMenuCommand(LVCTRL::IMGWND_TOOL::MARK_MENU_DELETE, 0);
    ASSERT_EQ(tool.spots.size(), 1u);
    // The panel gives up its place as owner for the rest of the test; clearing the log next leaves
    // only what the Apply command sends.
    tool.ownerWnd = &top;  // the host logs the notices it is sent
    Log().clear();
    tool.RunMenuCommand(LVCTRL::IMGWND_TOOL::MARK_MENU_APPLY, -1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"NOTICE " + std::to_string(LVCTRL::IMGWND_TOOL::BLEMISH_NOTICE_APPLY)}));
    // Reset acts on the whole list, so like Apply it is given -1 instead of a spot's index.
    tool.RunMenuCommand(LVCTRL::IMGWND_TOOL::MARK_MENU_RESET, -1);
    EXPECT_TRUE(tool.spots.empty());
}

}  // namespace
