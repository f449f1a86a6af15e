// The lasso tool and its panel: the region a polygon gives (bounds and values as a table:
// open, closed, self-crossing, degenerate, off the image, far beyond it), and the tool
// driven by pointer and keys on a photo at 1:1, its notices recorded by a fake owner.
#include <QKeyEvent>
#include <cmath>

#include "imageview/tools/lasso_panel.h"
#include "imageview/tools/tests/retouch_host.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CLassoTool;
using LVCTRL::IMGWND_TOOL::MakeLassoRegion;

// Takes image coordinates and subtracts the mask's origin: with a region at 9,9 the pixel 10,10 is
// read at 1,1 of the mask. A pixel outside the mask counts as unselected and gives 0, so a probe
// may lie beyond the bounds.
uint16_t At(const CSelectedRegion& r, int x, int y) {
    x -= r.x, y -= r.y;
    if (x < 0 || y < 0 || x >= r.mask.width || y >= r.mask.height) return 0;
    return reinterpret_cast<const uint16_t*>(r.mask.GetPixelPtr(0, y))[x];
}

// Every value a 5-bit grey level k gives: 2114 k, plus 1 from k = 16.
bool IsLevel(uint16_t v) {
    // The extra 1 from k = 16 lets the top level reach full selection: 2114 * 31 + 1 = 65535.
    for (int k = 0; k < 32; ++k)
        if (v == 2114 * k + (k >= 16 ? 1 : 0)) return true;
    return false;
}

TEST(LassoRegion, BoundsAndValuesOfPolygons) {
    using P = std::vector<D2D1_POINT_2F>;
    struct Probe {
        int x, y;
        int value;  // -1: strictly between 0 and 65535
    };
    const struct {
        const char* what;
        P points;
        // Rows with false here carry zero bounds and no probes. The loop only checks that their
        // region stayed invalid.
        bool made;
        // The expected box is the polygon's, one pixel wider on each side, cut to the image, its
        // width then raised to even. The triangle spans 10 to 31 across, so columns 9 to 31 make
        // 23, raised to 24; its rows 9 to 30 stay at 22.
        int x, y, w, h;
        std::vector<Probe> probes;
    } cases[] = {
        {"square", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true, 9, 9, 12, 12,
         {{10, 10, 65535}, {19, 19, 65535}, {9, 9, 0}, {20, 15, 0}, {15, 20, 0}}},
        {"square given closed", {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, true, 9, 9, 12, 12,
         {{15, 15, 65535}}},
        {"open triangle, odd width raised to even", {{10, 10}, {31, 10}, {10, 30}}, true, 9, 9, 24, 22,
         {{11, 11, 65535}, {30, 29, 0}, {20, 19, -1}}},
        {"half-pixel square, edges blended", {{10.5f, 10.5f}, {20.5f, 10.5f}, {20.5f, 20.5f}, {10.5f, 20.5f}}, true, 9,
         9, 14, 13, {{10, 15, -1}, {15, 10, -1}, {15, 15, 65535}}},
        {"self-crossing bow tie", {{10, 10}, {30, 30}, {30, 10}, {10, 30}}, true, 9, 9, 22, 22,
         {{12, 20, 65535}, {28, 20, 65535}, {20, 12, 0}, {20, 28, 0}}},
        {"points on a line", {{10, 10}, {20, 10}, {30, 10}}, false, 0, 0, 0, 0, {}},
        {"two points", {{10, 10}, {20, 20}}, false, 0, 0, 0, 0, {}},
        {"one point", {{10, 10}}, false, 0, 0, 0, 0, {}},
        {"partly off the image", {{-5, -5}, {10, -5}, {10, 10}, {-5, 10}}, true, 0, 0, 12, 11,
         {{0, 0, 65535}, {9, 9, 65535}, {10, 10, 0}}},
        {"off the image", {{-50, -50}, {-10, -50}, {-10, -10}}, false, 0, 0, 0, 0, {}},
        {"beyond the far corner", {{70, 50}, {90, 50}, {90, 70}}, false, 0, 0, 0, 0, {}},
        {"far beyond every side", {{-1e7f, -1e7f}, {1e7f, -1e7f}, {0, 1e7f}}, true, 0, 0, 64, 48,
         {{0, 0, 65535}, {63, 47, 65535}, {32, 24, 65535}}},
    };
    for (const auto& c : cases) {
        CSelectedRegion region;
        // Asserted rather than expected, because the checks below read the mask and need a region
        // that was really made.
        ASSERT_EQ(MakeLassoRegion(c.points, 64, 48, &region), c.made) << c.what;
        if (!c.made) {
            EXPECT_FALSE(region.IsValid()) << c.what;
            continue;
        }
        EXPECT_EQ(region.x, c.x) << c.what;
        EXPECT_EQ(region.y, c.y) << c.what;
        EXPECT_EQ(region.mask.width, c.w) << c.what;
        EXPECT_EQ(region.mask.height, c.h) << c.what;
        for (const Probe& p : c.probes) {
            const uint16_t v = At(region, p.x, p.y);
            if (p.value >= 0) EXPECT_EQ(v, p.value) << c.what << " at " << p.x << "," << p.y;
            else EXPECT_TRUE(v > 0 && v < 65535) << c.what << " at " << p.x << "," << p.y << ": " << v;
        }
        // The probes for blended pixels only ask for something between the ends. This sweep holds
        // every mask pixel, edges included, to the 32 levels. The origin is added because At takes
        // it off again.
        for (int y = 0; y < region.mask.height; ++y)
            for (int x = 0; x < region.mask.width; ++x)
                ASSERT_TRUE(IsLevel(At(region, region.x + x, region.y + y))) << c.what << " " << x << "," << y;
    }
}

// What the owner's callback read at notice 104.
struct Closed {
    int mode;
    double feather;
    int x, y, w, h;
    uint16_t centre;
};

// The size of closed counts the finished polygons, and callbacks keeps the code of every notice
// that got as far as the owner, so a test can also show that a notice did not arrive.
class LassoTool : public ToolOnPhoto<CLassoTool, LVCTRL::CLassoPanel> {
protected:
    std::vector<int> callbacks;
    std::vector<Closed> closed;
    void SetUp() override {
        ToolOnPhoto::SetUp();
        tool.noticeCallback = [this](LVCTRL::IImageWndTool*, int code, LPARAM value) {
            callbacks.push_back(code);
            // Only for the region notice is value read as a pointer to the tool, so other codes
            // must leave before the cast.
            if (code != LVCTRL::IMGWND_TOOL::LASSO_NOTICE_REGION) return;
            const auto* t = reinterpret_cast<CLassoTool*>(value);
            const CSelectedRegion& r = t->region;
            // The numbers are copied out during the notice, because the tool has let go of its
            // region by the time a test looks at it.
            closed.push_back({t->effective_mode, t->feather, r.x, r.y, r.mask.width, r.mask.height,
                              At(r, r.x + r.mask.width / 2, r.y + r.mask.height / 2)});
        };
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(Widget(), &enter);
    }
    // sendEvent delivers the event before it returns, so a test can check the tool on the very
    // next line.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(Widget(), &e);
    }
    // The move, the press and the release all carry the same modifiers, so the keys count as held
    // throughout the click.
    void ClickWith(QPoint p, Qt::KeyboardModifiers mods) {
        wtest::SendMouse(Widget(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, 10, mods);
        wtest::SendMouse(Widget(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, 1000, mods);
        wtest::SendMouse(Widget(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, 10, mods);
    }
};

TEST_F(LassoTool, ClicksBuildThePolygonAndAReleaseNearTheFirstPointClosesIt) {
    for (const QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 180)}) Click(p);
    EXPECT_EQ(tool.image_points.size(), 3u);
    EXPECT_EQ(tool.idle, 0);
    EXPECT_EQ(CWnd::GetCapture(), &wnd);  // held between clicks
    // About 71 pixels from the first point, too far to offer closing.
    wtest::Move(Widget(), {110, 170});
    EXPECT_EQ(tool.closing, 0);
    wtest::Move(Widget(), {103, 104});  // five pixels from the first point
    EXPECT_EQ(tool.closing, 1);
    wtest::Press(Widget(), {103, 104});
    wtest::Release(Widget(), {103, 104});
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].mode, 0);
    EXPECT_EQ(closed[0].x, 99);
    EXPECT_EQ(closed[0].y, 99);
    // The triangle spans 100 to 200 across and 100 to 180 down. With the one-pixel margin that is
    // columns 99 to 200, or 102, and rows 99 to 180, or 82.
    EXPECT_EQ(closed[0].w, 102);
    EXPECT_EQ(closed[0].h, 82);
    EXPECT_EQ(tool.idle, 1);
    EXPECT_TRUE(tool.image_points.empty());
    EXPECT_FALSE(tool.region.IsValid());  // released once the owner has read it
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(LassoTool, DoubleClickClosesFromThreePointsOnly) {
    // With the keyboard focus elsewhere, losing the capture would end the polygon.
    wnd.SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &wnd);
    Click({50, 50});
    Click({150, 50});
    // The second press falls on the pixel just added, so it brings no third point, and two points
    // enclose nothing.
    wtest::DoubleClickEvent(Widget(), {150, 50});
    wtest::Release(Widget(), {150, 50});
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(tool.image_points.size(), 2u);  // the polygon stays
    Click({150, 150});
    wtest::DoubleClickEvent(Widget(), {150, 150});
    wtest::Release(Widget(), {150, 150});
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].w, 102);
    EXPECT_EQ(closed[0].h, 102);
}

TEST_F(LassoTool, BackspaceRemovesPointsAndTheSamePixelIsNotAddedAgain) {
    Click({40, 40});
    Click({90, 40});
    // This takes 90,40 out of the polygon, yet the tool still remembers it as the last point
    // added. The next click there is therefore ignored even though the point is gone.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(tool.image_points.size(), 1u);
    Click({90, 40});  // the last added point: nothing
    EXPECT_EQ(tool.image_points.size(), 1u);
    // One pixel lower is enough to count as a new point.
    Click({90, 41});
    EXPECT_EQ(tool.image_points.size(), 2u);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Delete);  // the only point: the polygon is cleared
    EXPECT_TRUE(tool.image_points.empty());
    EXPECT_EQ(tool.idle, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    Click({40, 40});
    // Escape drops an unfinished polygon without a region notice, which is why closed is still
    // empty at the end.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(tool.image_points.empty());
    EXPECT_TRUE(closed.empty());
}

TEST_F(LassoTool, ModifierBeforeTheFirstPointSetsTheModeForThatPolygon) {
    ClickWith({60, 60}, Qt::AltModifier);
    EXPECT_EQ(tool.effective_mode, 1);
    EXPECT_EQ(panel.mode_row.buttons[1].GetCheck(), 1);  // the panel answers the mode notice
    // 103 is the mode notice. The panel deals with it, so it must not turn up among the callback's
    // codes.
    EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), 103), 0);
    // Were the keys read at each click, Control would turn the mode to 2 here.
    ClickWith({160, 60}, Qt::ControlModifier);  // after the first point: no change
    ClickWith({160, 160}, Qt::NoModifier);
    EXPECT_EQ(tool.effective_mode, 1);
    wtest::DoubleClickEvent(Widget(), {160, 160});
    wtest::Release(Widget(), {160, 160});
    ASSERT_EQ(closed.size(), 1u);
    // The notice still carried mode 1, so it has to be sent before the capture is lost and the
    // mode falls back to 0.
    EXPECT_EQ(closed[0].mode, 1);
    // Losing the capture returns to the panel's mode; the next polygon follows the keys again.
    EXPECT_EQ(tool.effective_mode, 0);
    ClickWith({60, 60}, Qt::ControlModifier);
    EXPECT_EQ(tool.effective_mode, 2);
    // The panel's radio buttons show the effective mode.
    EXPECT_EQ(panel.mode_row.buttons[2].GetCheck(), 1);
}

TEST_F(LassoTool, WheelStepsTheFeatherWithinItsRangeAndThePanelFollows) {
    const struct {
        double from;
        int notches;
        // One notch is one unit, held to 0 to 1000: four notches up from 999 stop at 1000. A
        // fraction survives the step, as 10.5 down to 9.5 shows.
        double to;
    } cases[] = {{0, 3, 3}, {0, -2, 0}, {999, 4, 1000}, {10.5, -1, 9.5}};
    for (const auto& c : cases) {
        tool.feather = c.from;
        for (int i = 0; i < std::abs(c.notches); ++i) wtest::Wheel(Widget(), {200, 150}, c.notches > 0 ? 120 : -120);
        EXPECT_DOUBLE_EQ(tool.feather, c.to) << c.from << " " << c.notches;
        // The slider counts tenths, so 9.5 is position 95. The first case leaves it at 30 and the
        // second expects 0 though the feather stays at 0, so a step stopped by the range must
        // still reach the panel.
        EXPECT_EQ(panel.feather_slider.position, int(std::lrint(c.to * 10)));
    }
    // A touchpad's small deltas make whole notches.
    tool.feather = 5;
    // Seven deltas of 15 add up to 105, short of the 120 of a notch. The eighth completes it, so
    // the remainder has to be carried from one event to the next.
    for (int i = 0; i < 7; ++i) wtest::Wheel(Widget(), {200, 150}, 15);
    EXPECT_DOUBLE_EQ(tool.feather, 5);
    wtest::Wheel(Widget(), {200, 150}, 15);
    EXPECT_DOUBLE_EQ(tool.feather, 6);
    // The panel answers the feather notice itself: the application's callback never sees it.
    EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), 102), 0);
    // With Shift or Control held the tool returns 0 and leaves the wheel unhandled.
    EXPECT_EQ(tool.OnMouseWheel(MK_SHIFT, 120, CPoint(0, 0)), 0);
    EXPECT_EQ(tool.OnMouseWheel(MK_CONTROL, 120, CPoint(0, 0)), 0);
}

TEST_F(LassoTool, StoredSettingsAreKeptInRange) {
    // What a settings file may hold.
    const struct {
        double feather;
        // Values that are not finite become 0 instead of the nearest limit: 1e9 gives 1000 but
        // INFINITY gives 0. NaN fails every ordered comparison, so it needs more than a plain
        // range test.
        double kept;
    } feathers[] = {{12.5, 12.5}, {-3, 0}, {1e9, 1000}, {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}};
    for (const auto& f : feathers) {
        tool.SetFeather(f.feather);
        EXPECT_EQ(tool.feather, f.kept) << f.feather;
    }
    // The lowest opacity is 1, not 0.
    const int opacities[][2] = {{50, 50}, {0, 1}, {-7, 1}, {101, 100}, {INT32_MAX, 100}};
    for (const auto& o : opacities) {
        tool.SetOpacity(o[0]);
        EXPECT_EQ(tool.opacity, o[1]) << o[0];
    }
}

TEST_F(LassoTool, OpacityScalesTheRegion) {
    const struct {
        int opacity;
        // The full value times the percentage, with the fraction dropped: 65535 * 0.4 is 26214 and
        // 65535 * 0.01 is 655.35, kept as 655.
        uint16_t centre;
    } cases[] = {{100, 65535}, {40, 26214}, {1, 655}};
    for (const auto& c : cases) {
        // The cases share one tool and one record, so the earlier polygon must go before the count
        // of one is checked.
        closed.clear();
        panel.opacity_slider.SetPos(c.opacity);
        // The opacity is set through the panel, as by a user, so this also covers the way from the
        // slider to the tool.
        panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(panel.opacity_slider.m_hWnd));
        ASSERT_EQ(tool.opacity, c.opacity);
        for (const QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)}) Click(p);
        Click({100, 200});
        wtest::DoubleClickEvent(Widget(), {100, 200});
        wtest::Release(Widget(), {100, 200});
        ASSERT_EQ(closed.size(), 1u);
        // The mask starts at 99 and is 102 wide, so its middle is pixel 150, well inside the
        // square and free of edge blending.
        EXPECT_EQ(closed[0].centre, c.centre) << c.opacity;
    }
}

TEST_F(LassoTool, FreehandDragKeepsTheCaptureAndPointsFollowTheView) {
    wtest::Move(Widget(), {50, 50});
    wtest::Press(Widget(), {50, 50});
    // Twenty moves with the button down, five pixels apart, their height alternating between 50
    // and 51. Each has to leave a point.
    for (int i = 1; i <= 20; ++i) wtest::Move(Widget(), {50 + 5 * i, 50 + (i % 2)}, Qt::LeftButton);
    wtest::Release(Widget(), {150, 50});
    EXPECT_GE(tool.image_points.size(), 20u);
    // The release is 100 pixels from the first point, so the drag ends but the polygon stays open
    // and goes on holding the mouse.
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    // Zooming keeps the image points and moves the client points with the view.
    const int step = 7;  // 2:1
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_STEP, &step, nullptr);
    double cx = 0, cy = 0;
    // The expected client position comes from the view itself, so the check does not depend on
    // where the zoom is anchored.
    wnd.ImageToClient(tool.image_points[0].x, tool.image_points[0].y, &cx, &cy);
    EXPECT_FLOAT_EQ(tool.image_points[0].x, 50);
    EXPECT_FLOAT_EQ(tool.client_points[0].x, float(cx));
    EXPECT_FLOAT_EQ(tool.client_points[0].y, float(cy));
    // Switching the tool off mid-polygon gives the mouse back.
    wnd.RemoveTool(&tool, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_TRUE(closed.empty());
}

TEST_F(LassoTool, EscapeWithoutAPolygonClosesThePanel) {
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.OnKeyDown('A', 1, 0), 0);
    // With no owner there is no panel to close, so Escape is reported as unhandled.
    tool.ownerWnd = nullptr;
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 0);
}

}  // namespace
