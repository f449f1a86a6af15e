// The curve editor: grabbing (the band and the vertical-only drag), adding, dragging a
// point out past a neighbour (hidden while held, removed on release, snapped back with
// two points), the table against BuildCurveTable, SetControlPoints' checks and the
// guard for a selection that the new points no longer have.
#include <QImage>
#include <cmath>
#include <tuple>

#include "platform/window/cursors.h"
#include "platform/window/native_path.h"
#include "platform/window/resource_folder.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using Gdiplus::PointF;

class CurveEditor : public Host {
public:
    LVCTRL::CCurveWnd curve;
    void Open(UINT dpi = 96) {
        Host::Open(dpi, {400, 400});
        panel.watch.insert(panel.watch.end(), {WM_LV_CURVE_PRESS, WM_LV_CURVE_RELEASE, WM_LV_CURVE_DRAG});
        // 258 x 258 at 96 DPI: a plot of 256 pixels from (2, 2).
        ASSERT_TRUE(curve.Create(0, 0, dpi == 96 ? 260 : 390, &panel, 3100));
        Log().clear();
    }
    QWidget* W() { return curve.GetWidget(); }
    QPoint PixelOf(size_t i) { return {curve.pixel_points[i].X, curve.pixel_points[i].Y}; }
    // Points as "x,y" in percent, rounded.
    std::vector<std::string> Points() {
        std::vector<std::string> out;
        for (const auto& p : curve.points)
            out.push_back(std::to_string(std::lrint(p.X * 100)) + "," + std::to_string(std::lrint(p.Y * 100)));
        return out;
    }
    void ExpectTableMatchesPoints() {
        std::vector<double> xs, ys;
        for (const auto& p : curve.working_points) xs.push_back(p.X), ys.push_back(p.Y);
        CubicSpline reference;
        ASSERT_TRUE(reference.Create(xs.data(), ys.data(), int(xs.size())));
        int table[257];
        BuildCurveTable(table, reference);
        for (int i = 0; i < 257; ++i) ASSERT_EQ(curve.curve_table[i], table[i]) << i;
    }
};

TEST_F(CurveEditor, ANewCurveIsTheDiagonal) {
    Open();
    EXPECT_EQ(Points(), (std::vector<std::string>{"0,0", "100,100"}));
    EXPECT_EQ(curve.selected, -1);
    EXPECT_EQ(curve.plot.right - curve.plot.left, 256);
    EXPECT_EQ(curve.curve_table[0], 0);
    EXPECT_EQ(curve.curve_table[128], 32768);
    EXPECT_EQ(curve.curve_table[256], 65536);
    wtest::Move(W(), PixelOf(1));
    EXPECT_EQ(curve.ShownSelection(), 1);
}

TEST_F(CurveEditor, PressesGrabWithinTheBandOrAddAPoint) {
    Open();
    const QPoint mid{2 + 128, 2 + 128};
    struct Case {
        const char* name;
        QPoint press, to;
        int drag_mode;
        std::vector<std::string> points;
    } cases[] = {
        // Far from every point: a new point that follows the pointer.
        {"add and move", mid, mid + QPoint(0, -64), 1, {"0,0", "50,75", "100,100"}},
        // Within 5 pixels of the right end horizontally but far below it: vertical only.
        {"vertical only", {2 + 255 - 4, 2 + 200}, {2 + 100, 2 + 320}, 2, {"0,0", "100,53"}},
        // On the point itself: it follows in both directions, kept inside the plot.
        {"free", {2 + 255, 2}, {2 + 250, -50}, 1, {"0,0", "98,100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CubicSpline diagonal;
        const double xs[2] = {0, 1}, ys[2] = {0, 1};
        ASSERT_TRUE(diagonal.Create(xs, ys, 2));
        ASSERT_TRUE(curve.SetControlPoints(diagonal));
        Log().clear();
        wtest::Move(W(), c.press);
        wtest::Press(W(), c.press);
        EXPECT_EQ(curve.drag_mode, c.drag_mode);
        wtest::Move(W(), c.to, Qt::LeftButton);
        wtest::Release(W(), c.to);
        EXPECT_EQ(curve.drag_mode, 0);
        EXPECT_EQ(Points(), c.points);
        EXPECT_EQ(Entries("panel"), (Seq{"panel USER+28", "panel USER+30", "panel USER+29"}));
        ExpectTableMatchesPoints();
    }
}

TEST_F(CurveEditor, APointDraggedPastItsNeighbourDropsOut) {
    Open();
    PointF a{0.25f, 0.25f}, b{0.5f, 0.6f}, c{0.75f, 0.75f};
    curve.AddControlPoint(a);
    curve.AddControlPoint(b);
    curve.AddControlPoint(c);
    ASSERT_EQ(curve.points.size(), 5u);
    const QPoint grab = PixelOf(2), right = PixelOf(3);
    wtest::Move(W(), grab);
    wtest::Press(W(), grab);
    // One pixel from its neighbour: hidden while held, readout and marker gone.
    wtest::Move(W(), {right.x() - 1, grab.y()}, Qt::LeftButton);
    EXPECT_EQ(curve.working_points.size(), 4u);
    EXPECT_EQ(curve.ShownSelection(), -1);
    ExpectTableMatchesPoints();
    // Back before the release: restored.
    wtest::Move(W(), {right.x() - 2, grab.y()}, Qt::LeftButton);
    EXPECT_EQ(curve.working_points.size(), 5u);
    // Past it and released there: removed for good.
    wtest::Move(W(), {right.x() + 10, grab.y()}, Qt::LeftButton);
    wtest::Release(W(), {right.x() + 10, grab.y()});
    EXPECT_EQ(Points(), (std::vector<std::string>{"0,0", "25,25", "75,75", "100,100"}));
    ExpectTableMatchesPoints();
}

TEST_F(CurveEditor, WithTwoPointsADraggedOutPointSnapsBack) {
    Open();
    const QPoint end = PixelOf(1);
    wtest::Move(W(), end);
    wtest::Press(W(), end);
    wtest::Move(W(), {-30, end.y() + 60}, Qt::LeftButton);  // past the first point, outside
    EXPECT_EQ(curve.working_points.size(), 2u);
    EXPECT_EQ(curve.working_pixel_points[1].X, end.x());
    wtest::Release(W(), {-30, end.y() + 60});
    EXPECT_EQ(Points(), (std::vector<std::string>{"0,0", "100,100"}));
}

// A press in the margin beyond the plot's left or right edge adds its point on that
// edge: input 0.0 or 1.0 exactly, the height where the press was.
TEST_F(CurveEditor, APressBeyondThePlotsEdgeAddsAPointOnTheEdge) {
    Open();
    CubicSpline inner;
    const double xs[2] = {0.3, 0.7}, ys[2] = {0.3, 0.7};
    ASSERT_TRUE(inner.Create(xs, ys, 2));
    ASSERT_TRUE(curve.SetControlPoints(inner));
    ASSERT_EQ(curve.plot.left, 2);
    const int y = 2 + 64;
    const struct {
        const char* name;
        int x;
        size_t index;
        float input;
    } cases[] = {
        {"left", 0, 0, 0.0f},
        {"right", W()->width() - 1, 3, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.x < curve.plot.left || c.x >= curve.plot.right);
        wtest::Move(W(), {c.x, y});
        wtest::Press(W(), {c.x, y});
        wtest::Release(W(), {c.x, y});
        ASSERT_GT(curve.points.size(), c.index);
        EXPECT_EQ(curve.points[c.index].X, c.input);
        EXPECT_FLOAT_EQ(curve.points[c.index].Y, 1.0f - 64.0f / 255.0f);
    }
    EXPECT_EQ(Points(), (std::vector<std::string>{"0,75", "30,30", "70,70", "100,75"}));
    ExpectTableMatchesPoints();
    // The end points dragged out beyond the widget stop on the edges too.
    ASSERT_TRUE(curve.SetControlPoints(inner));
    for (const auto& [index, x, input] : {std::tuple{size_t(1), W()->width() + 40, 1.0f}, std::tuple{size_t(0), -40, 0.0f}}) {
        const QPoint grab = PixelOf(index);
        wtest::Move(W(), grab);
        wtest::Press(W(), grab);
        wtest::Move(W(), {x, grab.y()}, Qt::LeftButton);
        wtest::Release(W(), {x, grab.y()});
        EXPECT_EQ(curve.points[index].X, input) << index;
    }
}

TEST_F(CurveEditor, AddingClampsAndSelectsWithinTheBand) {
    Open();
    PointF outside{1.5f, -0.2f};
    // The right end lies within the band of (1, 0): it is selected, nothing is added.
    EXPECT_EQ(curve.AddControlPoint(outside), 1);
    EXPECT_EQ(outside.X, 1.0f);
    EXPECT_EQ(outside.Y, 0.0f);
    EXPECT_EQ(curve.points.size(), 2u);
    PointF nan{std::nanf(""), 0.5f};
    EXPECT_EQ(curve.AddControlPoint(nan), 0);  // NaN reads as 0: the left end's band
    PointF middle{0.4f, 0.9f};
    EXPECT_EQ(curve.AddControlPoint(middle), 1);
    EXPECT_EQ(Points(), (std::vector<std::string>{"0,0", "40,90", "100,100"}));
    ExpectTableMatchesPoints();
}

TEST_F(CurveEditor, SetControlPointsChecksEveryKnot) {
    Open();
    const struct {
        std::vector<double> xs, ys;
        bool ok;
    } cases[] = {
        {{0, 0.5, 1}, {0, 0.7, 1}, true},
        {{0, 1}, {0, 1.0001}, false},
        {{0, 1}, {-0.0001, 1}, false},
        {{0}, {0}, false},
    };
    for (const auto& c : cases) {
        CubicSpline source;
        if (c.xs.size() >= 2) {
            ASSERT_TRUE(source.Create(c.xs.data(), c.ys.data(), int(c.xs.size())));
        }
        const auto before = Points();
        EXPECT_EQ(curve.SetControlPoints(source), c.ok);
        if (!c.ok) EXPECT_EQ(Points(), before);
        else EXPECT_EQ(curve.points.size(), c.xs.size());
    }
    CubicSpline nan;
    const double xs[2] = {0, 1}, ys[2] = {0, 1};
    ASSERT_TRUE(nan.Create(xs, ys, 2));
    nan.y[1] = std::nan("");
    EXPECT_FALSE(curve.SetControlPoints(nan));
}

TEST_F(CurveEditor, AStaleSelectionIsNeitherDrawnNorDragged) {
    Open();
    PointF a{0.3f, 0.3f}, b{0.6f, 0.6f};
    curve.AddControlPoint(a);
    curve.AddControlPoint(b);
    EXPECT_EQ(curve.selected, 2);
    CubicSpline two;
    const double xs[2] = {0, 1}, ys[2] = {0.2, 0.8};
    ASSERT_TRUE(two.Create(xs, ys, 2));
    ASSERT_TRUE(curve.SetControlPoints(two));
    EXPECT_EQ(curve.selected, 2);  // kept, as the owner may expect, but past the points
    EXPECT_EQ(curve.ShownSelection(), -1);
    curve.GetWidget()->grab();  // paints without touching a point that is not there
    // A press adds a point instead of dragging one that does not exist.
    wtest::Press(W(), {2 + 128, 2 + 20});
    wtest::Release(W(), {2 + 128, 2 + 20});
    EXPECT_EQ(curve.points.size(), 3u);
}

TEST_F(CurveEditor, TheCursorTellsWhatAPressWouldDo) {
    platform::window::SetResourceFolder(platform::window::WideFromNativePath(LUMIVUE_SKIN_DIR));
    Open();
    const HCURSOR add = LoadCursor(nullptr, MAKEINTRESOURCE(1105)), grab = LoadCursor(nullptr, MAKEINTRESOURCE(1100));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(grab, nullptr);
    const auto cursor_at = [&](QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        wtest::Move(W(), p, held);
        curve.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(curve.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    };
    const QPoint end = PixelOf(1);
    EXPECT_EQ(cursor_at({2 + 128, 2 + 128}), add);
    EXPECT_EQ(cursor_at(end + QPoint(-3, 4)), grab);
    EXPECT_EQ(cursor_at(end + QPoint(-3, 60)), LoadCursor(nullptr, IDC_SIZENS));
    wtest::Press(W(), end + QPoint(-3, 60));
    EXPECT_EQ(cursor_at(end + QPoint(-3, 80), Qt::LeftButton), nullptr);  // none while dragging
    wtest::Release(W(), end + QPoint(-3, 80));
}

TEST_F(CurveEditor, HighDpiMapsPointsToTheLargerPlot) {
    Open(144);
    EXPECT_EQ(curve.Margins[0], 2);
    const int w = curve.plot.right - curve.plot.left;
    EXPECT_EQ(curve.pixel_points[1].X, curve.plot.left + w - 1);
    wtest::Move(W(), {curve.plot.left + w - 7, curve.plot.top + 100});  // within 5 x 1.5
    EXPECT_EQ(curve.selected, 1);
}

}  // namespace
