// The panel host and its edge panels: the layout around the centre, pinning, peeking and
// hiding on the timer (held by a capture, an edge drag or the pointer; never for another
// application; above the centre's own bar), dragged edges stopping at their limits, one relayout for a DPI change, the
// centre windows and the pages of an edge panel.
#include <QCursor>

#include "ui/controls/panel_host.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::RectInParent;

class Edge : public LVCTRL::CDockablePanel {
public:
    int size = 100;
    int GetDefaultSize(ThemeFontSet* fs) override { return Horizontal() ? fs->ScaleX(size) : fs->ScaleY(size); }
};

class Page : public LVCTRL::CDockablePanelChild_3Part {
public:
    int activations = 0;
    Page() : LVCTRL::CDockablePanelChild_3Part(1, 0) {}
    void OnActivate() override { ++activations; }
};

class Frame : public LVCTRL::CPanelHost {
public:
    Edge edges[4];
    int center_bar = 0;
    int CenterBarHeight() override { return center_bar; }
    wtest::Recorder center{"center"}, other{"other"};
    BOOL CreateCenterWnds() override {
        center.watch = {WM_WINDOWPOSCHANGED};
        if (!center.CreateChild(this, {0, 0, 10, 10}, 2000) || !other.CreateChild(this, {0, 0, 10, 10}, 2001)) return FALSE;
        return AddCenterWnd(&center, L"imgwnds") && AddCenterWnd(&other, L"watermark");
    }
    BOOL CreateEdgePanels() override {
        LVCTRL::CDockableBar* bars[4] = {&top_bar, &bottom_bar, &left_bar, &right_bar};
        for (int e = 0; e < 4; ++e) {
            edges[e].size = e < 2 ? 60 : 250;
            edges[e].min_track[0] = 200, edges[e].max_track[0] = 400;
            edges[e].min_track[1] = 40, edges[e].max_track[1] = 200;
            if (!edges[e].Create(this, e, e != LVCTRL::DOCK_TOP)) return FALSE;
            bars[e]->SetPanel(&edges[e]);
        }
        return TRUE;
    }
};

class PanelHost : public ::testing::Test {
public:
    Frame frame;
    void SetUp() override {
        ASSERT_TRUE(frame.Create(WS_POPUP | WS_VISIBLE, {0, 0, 800, 600}, nullptr, 0));
        frame.SetActiveWindow();
        wtest::Pump();
    }
    void TearDown() override {
        if (frame.m_hWnd) frame.DestroyWindow();
        Log().clear();
    }
    RECT Center() { return RectInParent(&frame.center); }
    QPoint Global(CWnd* w, int x, int y) {
        POINT p{x, y};
        w->ClientToScreen(&p);
        return {p.x, p.y};
    }
};

TEST_F(PanelHost, PinnedPanelsTakeSpaceFromTheCentre) {
    EXPECT_TRUE(EqualRect(Center(), RECT{18, 18, 782, 582}));
    EXPECT_FALSE(frame.other.IsWindowVisible());
    frame.top_bar.ShowPanel();
    EXPECT_EQ(frame.top_bar.state, LVCTRL::DOCK_BAR_PINNED);
    EXPECT_EQ(Center().top, 18 + 60);
    EXPECT_EQ(RectInParent(&frame.left_bar).top, 18 + 60);
    EXPECT_EQ(RectInParent(&frame.right_bar).top, 18 + 60);
    frame.right_bar.ShowPanel();
    EXPECT_EQ(Center().right, 782 - 250);
    EXPECT_TRUE(EqualRect(RectInParent(&frame.edges[3]), RECT{532, 78, 782, 582}));
    // A click on a pinned bar hides its panel and gives the space back.
    wtest::Press(frame.right_bar.GetWidget(), {5, 100});
    wtest::Release(frame.right_bar.GetWidget(), {5, 100});
    EXPECT_EQ(frame.right_bar.state, LVCTRL::DOCK_BAR_HIDDEN);
    EXPECT_EQ(Center().right, 782);
}

TEST_F(PanelHost, BatchesOfShowAndHideLayOutOnce) {
    frame.layout_suspended = 1;
    frame.left_bar.ShowPanel();
    frame.bottom_bar.ShowPanel();
    EXPECT_EQ(Center().left, 18);
    Log().clear();
    frame.layout_suspended = 0;
    frame.RecalcLayout();
    EXPECT_TRUE(EqualRect(Center(), RECT{18 + 250, 18, 782, 582 - 60}));
    EXPECT_EQ(Entries("center").size(), 1u);
}

// Peeking: the pointer on a hidden bar shows the panel over the centre; 500 ms after the
// pointer has left bar and panel it hides, unless something inside holds on.
TEST_F(PanelHost, APeekingPanelHidesOnlyWhenNothingHoldsIt) {
    wtest::ManualTimerClock clock;
    LVCTRL::CDockablePanel& right = frame.edges[3];
    wtest::Recorder inside{"inside"};
    ASSERT_TRUE(inside.CreateChild(&right, {20, 20, 60, 60}, 5));
    struct Case {
        const char* name;
        std::function<void()> hold, release;
        bool stays;
    } cases[] = {
        {"nothing holds", [] {}, [] {}, false},
        {"a control inside holds the capture", [&] { inside.SetCapture(); }, [] { CWnd::ReleaseCapture(); }, true},
        {"the edge is being dragged", [&] { right.dragging = 1; }, [&] { right.dragging = 0; }, true},
        {"the pointer is over the panel", [&] { QCursor::setPos(Global(&right, 100, 100)); }, [] {}, true},
    };
    for (Case& c : cases) {
        wtest::Move(frame.right_bar.GetWidget(), {5, 100});
        ASSERT_EQ(frame.right_bar.state, LVCTRL::DOCK_BAR_PEEK) << c.name;
        EXPECT_TRUE(right.IsWindowVisible());
        EXPECT_EQ(Center().right, 782) << "a peeking panel lies over the centre";
        QCursor::setPos(Global(&frame, 400, 300));
        wtest::Move(frame.center.GetWidget(), {300, 300});
        c.hold();
        clock.Advance(500);
        wtest::Pump();
        EXPECT_EQ(right.IsWindowVisible() != FALSE, c.stays) << c.name;
        c.release();
        QCursor::setPos(Global(&frame, 400, 300));
        clock.Advance(500);
        wtest::Pump();
        EXPECT_FALSE(right.IsWindowVisible()) << c.name << ": hidden once let go";
        EXPECT_EQ(frame.right_bar.state, LVCTRL::DOCK_BAR_HIDDEN);
    }
}

// A side panel lying over the centre leaves the centre's own bar along the centre's bottom
// uncovered; pinned beside the centre it takes the whole height.
TEST_F(PanelHost, APeekingSidePanelStopsAboveTheCentresBar) {
    wtest::ManualTimerClock clock;
    frame.center_bar = 30;
    frame.bottom_bar.ShowPanel();  // the centre's bottom moves up, and the side panels with it
    for (LVCTRL::CDockableBar* bar : {&frame.left_bar, &frame.right_bar}) {
        SCOPED_TRACE(bar == &frame.left_bar ? "left" : "right");
        wtest::Move(bar->GetWidget(), {5, 100});
        ASSERT_EQ(bar->state, LVCTRL::DOCK_BAR_PEEK);
        EXPECT_EQ(RectInParent(bar->panel).top, Center().top);
        EXPECT_EQ(RectInParent(bar->panel).bottom, Center().bottom - 30);
        bar->ShowPanel();
        EXPECT_EQ(RectInParent(bar->panel).bottom, Center().bottom);
        bar->HidePanel();
    }
}

TEST_F(PanelHost, NoPeekWhileAnotherApplicationIsActive) {
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(CWnd::GetActiveWindow(), nullptr);
    wtest::Move(frame.left_bar.GetWidget(), {5, 100});
    EXPECT_EQ(frame.left_bar.state, LVCTRL::DOCK_BAR_HIDDEN);
    EXPECT_FALSE(frame.edges[2].IsWindowVisible());
}

// The inner edge follows the pointer, stopping at the limits; the centre follows a pinned panel.
TEST_F(PanelHost, DraggedEdgesStopAtTheLimits) {
    frame.right_bar.ShowPanel();
    LVCTRL::CDockablePanel& right = frame.edges[3];
    QWidget* w = right.GetWidget();
    wtest::Press(w, {1, 100});
    ASSERT_TRUE(right.dragging);
    struct Step {
        int x;  // in the panel's coordinates at the press
        int width;
    } steps[] = {{-100, 350}, {-10000, 400}, {10000, 200}, {0, 250}};
    for (const Step& s : steps) {
        const QPoint at = w->mapFromGlobal(Global(&frame, 532 + s.x, 100));
        wtest::Move(w, at, Qt::LeftButton);
        const RECT r = RectInParent(&right);
        EXPECT_EQ(r.right - r.left, s.width) << s.x;
        EXPECT_EQ(r.right, 782);
        EXPECT_EQ(Center().right, r.left);
    }
    wtest::Release(w, {1, 100});
    EXPECT_FALSE(right.dragging);
    // The fixed top panel ignores presses on its edge.
    frame.top_bar.ShowPanel();
    wtest::Press(frame.edges[0].GetWidget(), {100, 59});
    EXPECT_FALSE(frame.edges[0].dragging);
    wtest::Release(frame.edges[0].GetWidget(), {100, 59});
}

// Moving to a 144-DPI monitor: panels rescale once, then one layout.
TEST_F(PanelHost, ADpiChangeRescalesPanelsOnceAndLaysOutOnce) {
    frame.left_bar.ShowPanel();
    frame.top_bar.ShowPanel();
    LVCTRL::ResizeWindow(&frame.edges[2], 300, 100);
    Log().clear();
    RECT r{0, 0, 1200, 900};
    frame.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(Entries("center").size(), 1u);
    EXPECT_EQ(RectInParent(&frame.edges[2]).right - RectInParent(&frame.edges[2]).left, 450);
    EXPECT_EQ(RectInParent(&frame.edges[0]).bottom - RectInParent(&frame.edges[0]).top, 90) << "the fixed panel's default";
    EXPECT_TRUE(EqualRect(Center(), RECT{27 + 450, 27 + 90, 1200 - 27, 900 - 27}));
    Log().clear();
    frame.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
    EXPECT_TRUE(Entries("center").empty()) << "the same DPI again changes nothing";
}

TEST_F(PanelHost, CentreWindowsByName) {
    EXPECT_TRUE(frame.ShowCenterWnd(L"imgwnds"));
    EXPECT_FALSE(frame.ShowCenterWnd(L"never"));
    EXPECT_FALSE(frame.ShowCenterWnd(L""));
    EXPECT_FALSE(frame.AddCenterWnd(nullptr, L"x"));
    wtest::Recorder replacement{"replacement"};
    ASSERT_TRUE(replacement.CreateChild(&frame, {0, 0, 5, 5}, 2002));
    EXPECT_TRUE(frame.AddCenterWnd(&replacement, L"watermark"));
    EXPECT_EQ(frame.current_center, &frame.center);
    EXPECT_FALSE(replacement.IsWindowVisible());
    ASSERT_TRUE(frame.ShowCenterWnd(L"watermark"));
    EXPECT_EQ(frame.current_center, &replacement);
    EXPECT_TRUE(EqualRect(RectInParent(&replacement), RECT{18, 18, 782, 582}));
    EXPECT_FALSE(frame.center.IsWindowVisible());
}

TEST_F(PanelHost, PagesAreCreatedOnFirstShowAndSwitched) {
    Page pages[2];
    LVCTRL::CDockablePanel& left = frame.edges[2];
    left.children = {&pages[0], &pages[1]};
    frame.left_bar.ShowPanel();
    EXPECT_EQ(left.ShowChild(5), -1);
    EXPECT_EQ(left.ShowChild(1), 1);
    EXPECT_EQ(pages[1].GetDlgCtrlID(), 1000);
    EXPECT_EQ(left.ShowChild(0), 0);
    EXPECT_EQ(pages[0].GetDlgCtrlID(), 1001);
    EXPECT_FALSE(pages[1].IsWindowVisible());
    EXPECT_FALSE(pages[1].IsWindowEnabled());
    EXPECT_EQ(left.ShowChild(1), 1);
    EXPECT_EQ(pages[1].activations, 2);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    const RECT page = RectInParent(&pages[1]);
    EXPECT_EQ(page.right, 250 - fs->metrics[0] - fs->metrics[1]) << "the inner edge stays free";
    EXPECT_EQ(left.ShowChild(-1), -1);
    EXPECT_FALSE(pages[1].IsWindowVisible());

    // A strip added to the bottom part after layout: it stays at the bottom, the middle shrinks.
    class Strip : public LVCTRL::CFixedHeightPanel {
        int GetFixedHeight(ThemeFontSet*) override { return 42; }
    } strip;
    left.ShowChild(0);
    const RECT middle = RectInParent(&pages[0].middle_part);
    ASSERT_TRUE(pages[0].bottom_part.AddPanel(&strip));
    RECT client{};
    pages[0].GetClientRect(&client);
    EXPECT_EQ(RectInParent(&pages[0].bottom_part).bottom, client.bottom);
    EXPECT_EQ(RectInParent(&pages[0].middle_part).bottom, middle.bottom - 42);
}

}  // namespace
