// Window state: enabling (a child keeps its own state under a disabled parent), capture,
// focus and Tab order, z-order, visibility, geometry and track sizes, dropped files and
// file-name bytes.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "platform/paint/gdi.h"
#include "platform/window/drop_files.h"
#include "platform/window/monitors.h"
#include "platform/window/native_path.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/x11_root.h"

namespace {

using namespace wtest;

// Exercises the window layer from both sides: through window calls such as EnableWindow, and
// through Qt events and widget calls that stand for the user. Results are read from the windows,
// their widgets and the messages received. Recorder windows write the messages named in watch to
// one shared Log(), so a test clears it to compare just what its next steps cause. A function in
// on runs for its message; an entry in answer replaces the default handling. Some case tables work
// on the same windows throughout, so a case starts where the previous one ended unless the loop
// resets it.
struct Tree : ::testing::Test {
    Recorder top{"top"}, parent{"P"}, child{"C"};
    void SetUp() override {
        Log().clear();
        ASSERT_TRUE(top.CreateTop({50, 50, 250, 150}));
        ASSERT_TRUE(parent.CreateChild(&top, {0, 0, 100, 100}, 1));
        ASSERT_TRUE(child.CreateChild(&parent, {10, 10, 60, 60}, 2));
        top.watch = parent.watch = child.watch = {WM_ENABLE, WM_SETFOCUS, WM_KILLFOCUS, WM_LBUTTONDOWN};
        Log().clear();
    }
    // Destroying the top window takes its descendants along, so this also serves a test that has
    // already destroyed the child.
    void TearDown() override { top.DestroyWindow(); }
};

TEST_F(Tree, DisablingAParentLeavesTheChildsOwnStateAndBlocksItsInput) {
    EXPECT_FALSE(parent.EnableWindow(FALSE));  // was enabled
    EXPECT_EQ(Log(), std::vector<std::string>{"P ENABLE 0"});
    EXPECT_FALSE(parent.IsWindowEnabled());
    EXPECT_TRUE(child.IsWindowEnabled());          // its own state
    EXPECT_FALSE(child.GetWidget()->isEnabled());  // but no input reaches it
    Log().clear();
    // WM_LBUTTONDOWN is among the watched messages, so a press that got through to the child or
    // its parent would leave a line in the log.
    Press(child.GetWidget(), {2, 2});
    Release(child.GetWidget(), {2, 2});
    EXPECT_TRUE(Log().empty());
    // A child disabled meanwhile stays disabled when the parent comes back.
    child.EnableWindow(FALSE);
    parent.EnableWindow(TRUE);
    EXPECT_FALSE(child.IsWindowEnabled());
    // Qt enables children together with their parent unless they were disabled explicitly, so the
    // widget is checked as well as the window's own flag.
    EXPECT_FALSE(child.GetWidget()->isEnabled());
    child.EnableWindow(TRUE);
    EXPECT_TRUE(child.GetWidget()->isEnabled());
    // The child gets WM_ENABLE for changes of its own state and none when the parent comes back:
    // the middle line is the parent's alone.
    EXPECT_EQ(Log(), (std::vector<std::string>{"C ENABLE 0", "P ENABLE 1", "C ENABLE 1"}));
    // Enabling an enabled window sends nothing.
    Log().clear();
    // EnableWindow returns whether the window was disabled before the call, so FALSE here means it
    // was already enabled.
    EXPECT_FALSE(child.EnableWindow(TRUE));
    EXPECT_TRUE(Log().empty());
}

TEST_F(Tree, FocusMovesWithKillFocusBeforeSetFocus) {
    EXPECT_EQ(child.SetFocus(), nullptr);
    // SetFocus returns the window that had the focus before, null if there was none.
    EXPECT_EQ(parent.SetFocus(), &child);
    EXPECT_EQ(CWnd::GetFocus(), &parent);
    EXPECT_EQ(parent.SetFocus(), &parent);  // no change, no messages
    // Each line ends with the other window involved: the one gaining the focus for KILLFOCUS, the
    // one losing it for SETFOCUS.
    EXPECT_EQ(Log(), (std::vector<std::string>{"C SETFOCUS none", "C KILLFOCUS P", "P SETFOCUS C"}));
    // A destroyed window gives up the focus.
    Log().clear();
    child.SetFocus();
    Log().clear();
    child.DestroyWindow();
    // The focus goes to no window at all; it does not fall back to the parent.
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"C KILLFOCUS none"});
}

TEST_F(Tree, CaptureGoesWhenItsWindowIsDisabledOrItsModeCancelled) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool released;
    } cases[] = {
        {"the window is disabled", [this] { child.EnableWindow(FALSE); }, true},
        {"WM_CANCELMODE reaches it", [this] { child.SendMessage(WM_CANCELMODE); }, true},
        {"WM_CANCELMODE reaches another window", [this] { parent.SendMessage(WM_CANCELMODE); }, false},
        {"its handler of WM_CANCELMODE runs no default",
         [this] {
             // Releasing the capture is part of the default handling of WM_CANCELMODE. A fixed
             // answer keeps that from running, so the child still holds the capture afterwards.
             child.answer[WM_CANCELMODE] = 0;
             child.SendMessage(WM_CANCELMODE);
         },
         false},
    };
    // This replaces the fixture's list, so the WM_ENABLE that the first case causes stays out of
    // the compared log.
    child.watch = {WM_CAPTURECHANGED};
    for (const Case& c : cases) {
        child.SetCapture();
        Log().clear();
        c.act();
        EXPECT_EQ(CWnd::GetCapture(), c.released ? nullptr : &child) << c.name;
        EXPECT_EQ(Log(), c.released ? std::vector<std::string>{"C CAPTURECHANGED to none"} : std::vector<std::string>{})
            << c.name;
        // Undoes what a case may have left behind: a capture still held, a disabled child or a
        // fixed answer. Messages caused by this cleanup are dropped by the clear at the start of
        // the next round.
        CWnd::ReleaseCapture();
        child.EnableWindow(TRUE);
        child.answer.clear();
    }
}

// Three overlapping children A (0..60), B (20..80), C (40..100), each painting its colour.
struct Stack : ::testing::Test {
    Recorder top{"top"}, a{"A"}, b{"B"}, c{"C"};
    void SetUp() override {
        ASSERT_TRUE(top.CreateTop({100, 100, 300, 300}));
        const std::pair<Recorder*, QColor> colours[] = {{&a, Qt::red}, {&b, Qt::green}, {&c, Qt::blue}};
        int at = 0, id = 1;
        for (const auto& [w, colour] : colours) {
            ASSERT_TRUE(w->CreateChild(&top, {at, at, at + 60, at + 60}, id++));
            at += 20;
            // The handler runs long after SetUp has returned, so it keeps copies of the pointer
            // and the colour rather than references into the local table.
            w->on[WM_PAINT] = [w, colour = colour](WPARAM, LPARAM) {
                PAINTSTRUCT ps{};
                CDC* dc = w->BeginPaint(&ps);
                RECT all{0, 0, 60, 60};
                dc->FillSolidRect(all, RGB(colour.red(), colour.green(), colour.blue()));
                w->EndPaint(&ps);
            };
            w->answer[WM_PAINT] = 0;
        }
        // Hit tests work on screen positions, so the window has to be up on the screen before a
        // test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
    }
    void TearDown() override { top.DestroyWindow(); }
    // The window hit at a point of the top window's client area, and the one drawn there.
    std::string Hit(QPoint p) {
        // WindowFromPoint expects screen coordinates, while the tests give points relative to the
        // top window's client area.
        const QPoint g = top.GetWidget()->mapToGlobal(p);
        CWnd* w = WindowFromPoint({g.x(), g.y()});
        return w == &a ? "A" : w == &b ? "B" : w == &c ? "C" : "?";
    }
    std::string Drawn(QPoint p) {
        // grab() renders the widget with its children as Qt stacks them, so the colour found tells
        // which child lies uppermost at that point.
        const QColor colour = top.GetWidget()->grab().toImage().pixelColor(p);
        return colour == Qt::red ? "A" : colour == Qt::green ? "B" : colour == Qt::blue ? "C" : "?";
    }
};

TEST_F(Stack, TheFirstChildIsOnTopAndSetWindowPosReordersThem) {
    // Position and size are ignored under these flags, which is why the cases can pass zeros for
    // them.
    constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    struct Case {
        const char* name;
        std::function<void()> act;
        // A null first argument of SetWindowPos means the top of the order; a sibling there means
        // the place directly below that sibling.
        std::vector<CWnd*> order;  // top first
        // The point 30,30 lies in A and B, 50,50 in all three, and 70,70 in B and C. With the
        // order C, A, B they therefore show A, C and C.
        std::string at_30, at_50, at_70;
    } cases[] = {
        {"as created", [] {}, {&a, &b, &c}, "A", "A", "B"},
        {"C to the top", [this] { c.SetWindowPos(nullptr, 0, 0, 0, 0, kOrderOnly); }, {&c, &a, &b}, "A", "C", "C"},
        {"B just below C", [this] { b.SetWindowPos(&c, 0, 0, 0, 0, kOrderOnly); }, {&c, &b, &a}, "B", "C", "C"},
        {"A brought to the top", [this] { a.BringWindowToTop(); }, {&a, &c, &b}, "A", "A", "C"},
        {"SWP_NOZORDER keeps the order", [this] { b.SetWindowPos(nullptr, 0, 0, 0, 0, kOrderOnly | SWP_NOZORDER); },
         {&a, &c, &b}, "A", "A", "C"},
        {"a window that is no sibling changes nothing", [this] { b.SetWindowPos(&top, 0, 0, 0, 0, kOrderOnly); },
         {&a, &c, &b}, "A", "A", "C"},
    };
    // The actions build on each other: "B just below C" starts from C, A, B and ends with C, B, A.
    for (const Case& k : cases) {
        k.act();
        EXPECT_EQ(top.GetChildren(), k.order) << k.name;
        EXPECT_EQ(top.GetWindow(GW_CHILD), k.order[0]) << k.name;
        EXPECT_EQ(k.order[0]->GetWindow(GW_HWNDNEXT), k.order[1]) << k.name;
        // Qt puts a newly created sibling above the older ones, the reverse of the order kept
        // here. Comparing hits and pixels with the child list shows that the widgets were
        // restacked to match it.
        EXPECT_EQ((std::vector<std::string>{Hit({30, 30}), Hit({50, 50}), Hit({70, 70})}),
                  (std::vector<std::string>{k.at_30, k.at_50, k.at_70}))
            << k.name;
        EXPECT_EQ((std::vector<std::string>{Drawn({30, 30}), Drawn({50, 50}), Drawn({70, 70})}),
                  (std::vector<std::string>{k.at_30, k.at_50, k.at_70}))
            << k.name;
    }
}

// A window the user can size keeps its track sizes (WM_GETMINMAXINFO, here 200 x 100
// to 400 x 300 pixels at 96 DPI) through every resize, at the DPI of its monitor.
TEST(TrackSizes, BoundEveryResizeAndFollowTheDpi) {
    // Both monitors must be in place before the windows are created, since the handler below
    // scales its limits by the window's DPI.
    platform::window::SetSimulatedMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, L"low", {}, true},
                                            {{1000, 0, 3000, 1600}, {1000, 0, 3000, 1560}, 192, L"high", {}, false}});
    Recorder sizable("S"), popup("P");
    for (Recorder* w : {&sizable, &popup})
        w->on[WM_GETMINMAXINFO] = [w](WPARAM, LPARAM lp) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            // Gives 1 at 96 DPI and 2 at 192, so on the second monitor the limits are 400 x 200 to
            // 800 x 600.
            const int scale = static_cast<int>(w->GetDpiForWindow() / 96);
            info->ptMinTrackSize = {200 * scale, 100 * scale};
            info->ptMaxTrackSize = {400 * scale, 300 * scale};
        };
    // WS_OVERLAPPEDWINDOW includes the sizing border that makes the track sizes apply. The popup
    // has the same handler but keeps the 50 x 40 it asks for, which shows that the limits depend
    // on the style.
    ASSERT_TRUE(sizable.CreateEx(0, nullptr, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 150, 140}, nullptr, 0));
    ASSERT_TRUE(popup.CreateTop({100, 100, 150, 140}));
    const auto size = [](CWnd& w) {
        RECT r{};
        w.GetWindowRect(&r);
        return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string sizable, popup;
    } cases[] = {
        {"created smaller", [] {}, "200x100", "50x40"},
        {"moved smaller",
         [&] {
             sizable.MoveWindow(100, 100, 50, 50);
             popup.MoveWindow(100, 100, 50, 50);
         },
         "200x100", "50x50"},
        {"moved larger", [&] { sizable.MoveWindow(100, 100, 900, 900); }, "400x300", "50x50"},
        {"moved within", [&] { sizable.MoveWindow(100, 100, 300, 200); }, "300x200", "50x50"},
        {"sized by the user", [&] { sizable.GetFrameWidget()->resize(10, 10); }, "200x100", "50x50"},
        {"moved to a monitor of twice the DPI", [&] { sizable.MoveWindow(1100, 100, 300, 200); }, "400x200", "50x50"},
        {"sized there", [&] { sizable.MoveWindow(1100, 100, 900, 900); }, "800x600", "50x50"},
    };
    // Resizing the frame widget bypasses MoveWindow, so the limits have to hold on the widget too.
    // On the second monitor a request for 300 x 200 grows to 400 x 200: the width is below the
    // doubled minimum, the height just meets it.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(size(sizable), c.sizable) << c.name;
        EXPECT_EQ(size(popup), c.popup) << c.name;
    }
    sizable.DestroyWindow();
    popup.DestroyWindow();
    // The simulated list would otherwise stay in force for the tests that run later in this
    // process.
    platform::window::SetSimulatedMonitors({});
}

// A minimum track size larger than the monitor's work area (a big window on a laptop
// screen) gives way to the work area, so that the window manager can keep the window on
// the screen; on a larger monitor the minimum holds again.
TEST(TrackSizes, GiveWayToTheWorkArea) {
    platform::window::SetSimulatedMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, L"low", {}, true},
                                            {{1000, 0, 4000, 2000}, {1000, 0, 4000, 1960}, 192, L"high", {}, false}});
    Recorder big("B");
    big.on[WM_GETMINMAXINFO] = [&big](WPARAM, LPARAM lp) {
        const int scale = static_cast<int>(big.GetDpiForWindow() / 96);
        // The minimum is 1200 x 900 on the first monitor, more than its work area of 1000 x 760.
        // On the second it doubles to 2400 x 1800, which fits into 3000 x 1960.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {1200 * scale, 900 * scale};
    };
    ASSERT_TRUE(big.CreateEx(0, nullptr, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, nullptr, 0));
    // The window's rectangle leaves out the decoration around it (the platform draws some).
    const QMargins decoration = big.GetFrameWidget()->windowHandle()->frameMargins();
    const auto size = [&big] {
        RECT r{};
        big.GetWindowRect(&r);
        return QSize(r.right - r.left, r.bottom - r.top);
    };
    // Window and decoration together must fit the work area: with a title bar of 20 pixels and no
    // other margins, 1000 x 740 would remain for the window.
    const QSize on_low = QSize(1000, 760).shrunkBy(decoration);
    struct Case {
        const char* name;
        std::function<void()> act;
        QSize size;
    } cases[] = {
        {"sized by the user", [&] { big.GetFrameWidget()->resize(10, 10); }, on_low},
        {"moved to a larger monitor", [&] { big.MoveWindow(1100, 0, 300, 200); }, QSize(2400, 1800)},
    };
    // Both actions ask for less than the minimum, so the resulting size is the limit in force on
    // that monitor.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(size(), c.size) << c.name;
    }
    big.DestroyWindow();
    platform::window::SetSimulatedMonitors({});
}

TEST(TabOrder, FollowsCreationOrderIntoControlParentsAndWraps) {
    Recorder dlg("D"), a("a"), panel("panel"), b("b"), c("c"), hidden("h"), off("off"), notab("n");
    ASSERT_TRUE(dlg.CreateTop({0, 0, 300, 200}));
    const DWORD tab = WS_VISIBLE | WS_TABSTOP;
    ASSERT_TRUE(a.CreateChild(&dlg, {0, 0, 10, 10}, 1, 0, tab));
    // The panel is no tab stop itself, but WS_EX_CONTROLPARENT lets the search go into it and find
    // b.
    ASSERT_TRUE(panel.CreateChild(&dlg, {0, 20, 100, 100}, 2, WS_EX_CONTROLPARENT, WS_VISIBLE));
    ASSERT_TRUE(b.CreateChild(&panel, {0, 0, 10, 10}, 3, 0, tab));
    ASSERT_TRUE(hidden.CreateChild(&panel, {0, 0, 10, 10}, 4, 0, WS_TABSTOP));
    ASSERT_TRUE(c.CreateChild(&dlg, {0, 120, 10, 130}, 5, 0, tab));
    ASSERT_TRUE(off.CreateChild(&dlg, {0, 140, 10, 150}, 6, 0, tab | WS_DISABLED));
    ASSERT_TRUE(notab.CreateChild(&dlg, {0, 160, 10, 170}, 7, 0, WS_VISIBLE));
    // The stops are a, b and c. The others drop out for being hidden, disabled or without
    // WS_TABSTOP. Going back from a wraps to c, a null start gives the first stop, and going
    // forward from the last child, which is no stop, wraps to a.
    struct Case {
        CWnd* from;
        BOOL previous;
        CWnd* to;
    } cases[] = {{&a, FALSE, &b}, {&b, FALSE, &c}, {&c, FALSE, &a}, {&a, TRUE, &c}, {&b, TRUE, &a},
                 {nullptr, FALSE, &a}, {&notab, FALSE, &a}};
    for (const Case& k : cases) EXPECT_EQ(dlg.GetNextDlgTabItem(k.from, k.previous), k.to);
    dlg.DestroyWindow();
}

TEST(Visibility, NeedsTheWindowAndEveryAncestorVisible) {
    Recorder top("top"), child("C");
    ASSERT_TRUE(top.CreateTop({0, 0, 100, 100}, WS_POPUP));
    ASSERT_TRUE(child.CreateChild(&top, {0, 0, 10, 10}));
    // The child has its own visible style here, but its parent was created without WS_VISIBLE.
    EXPECT_FALSE(child.IsWindowVisible());
    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(child.IsWindowVisible());
    // ShowWindow returns whether the window was visible before the call: TRUE for this hide, FALSE
    // for the show that follows.
    EXPECT_TRUE(child.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.ShowWindow(SW_SHOW));
    top.DestroyWindow();
}

// A child created without WS_VISIBLE under a parent that is not shown yet stays hidden,
// on the screen too, when the parent shows.
TEST(Visibility, AHiddenChildStaysHiddenWhenItsParentShowsLater) {
    Recorder top("top"), shown("S"), hidden("H");
    ASSERT_TRUE(top.CreateTop({0, 0, 100, 100}, WS_POPUP));
    ASSERT_TRUE(shown.CreateChild(&top, {0, 0, 10, 10}));
    // The final 0 is the style, so WS_VISIBLE is missing. Qt shows children along with their
    // parent unless they were hidden explicitly, so the widget has to be marked as hidden before
    // the parent shows.
    ASSERT_TRUE(hidden.CreateChild(&top, {0, 20, 10, 30}, 2, 0, 0));
    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(shown.GetWidget()->isVisible());
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_FALSE(hidden.GetWidget()->isVisible());
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.GetWidget()->isVisible());
    top.DestroyWindow();
}

TEST(Geometry, MovesReportSizeAndPositionOnce) {
    Log().clear();
    Recorder top("top"), child("C");
    child.watch = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
    ASSERT_TRUE(top.CreateTop({100, 100, 400, 300}));
    ASSERT_TRUE(child.CreateChild(&top, {5, 5, 25, 25}));
    Log().clear();
    child.MoveWindow(10, 20, 30, 40);
    child.MoveWindow(10, 20, 30, 40);  // no change: nothing more
    child.SetWindowPos(nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    // The first move changes place and size and gives four messages. The repeated one gives just
    // WINDOWPOSCHANGING, which is sent before it is known that nothing changes. The last call
    // changes the width from 30 to 50 and leaves out MOVE.
    EXPECT_EQ(Log(), (std::vector<std::string>{"C WINDOWPOSCHANGING", "C WINDOWPOSCHANGED", "C MOVE", "C SIZE",
                                               "C WINDOWPOSCHANGING", "C WINDOWPOSCHANGING", "C WINDOWPOSCHANGED",
                                               "C SIZE"}));
    RECT r{};
    child.GetWindowRect(&r);
    // The child's place is relative to its parent: 100 + 10 across and 100 + 20 down give 110,120
    // on the screen.
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 50);
    POINT p{0, 0};
    child.ClientToScreen(&p);
    EXPECT_EQ(p.x, 110);
    top.ScreenToClient(&p);
    EXPECT_EQ(p.x, 10);
    top.DestroyWindow();
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// On a bare X server (no window manager to carry out the request) a maximised window
// still covers the screen's work area, and restoring gives it back its own place. Runs
// where ctest starts it on a virtual X server, at 96 and 144 DPI.
TEST(NoWindowManager, MaximiseCoversTheScreenAndRestoreGivesThePlaceBack) {
    if (!platform::window::X11WithoutWindowManager()) GTEST_SKIP() << "needs an X11 display without a window manager";
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is left + width - 1, whereas the right and bottom of a RECT lie just outside
    // it, so the edges are computed from width and height.
    const RECT screen{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
    const RECT places[] = {{100, 100, 500, 400}, {0, 0, 1200, 900}, {300, 200, 1900, 1190}};
    for (const RECT& place : places) {
        SCOPED_TRACE(testing::Message() << place.left << "," << place.top << " " << place.right << "," << place.bottom);
        Recorder top("top");
        ASSERT_TRUE(top.CreateTop(place, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        RECT r{};
        // The X server carries out requests asynchronously, so the rectangle is polled, with
        // messages pumped, until it matches or the wait times out. The last rectangle read stays
        // in r for the failure text.
        auto settles_at = [&](const RECT& want) {
            return QTest::qWaitFor([&] {
                Pump();
                top.GetWindowRect(&r);
                return SameRect(r, want);
            });
        };
        // The window must have reached its place before it is maximised, because that place is
        // what restoring is compared with.
        EXPECT_TRUE(settles_at(place));
        top.ShowWindow(SW_SHOWMAXIMIZED);
        EXPECT_TRUE(settles_at(screen)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_TRUE(top.IsZoomed());
        top.ShowWindow(SW_RESTORE);
        EXPECT_TRUE(settles_at(place)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_FALSE(top.IsZoomed());
        top.DestroyWindow();
    }
}

// The caller owns the returned event. The event keeps a pointer to mime, which therefore has to
// outlive it.
QDropEvent* MakeDrop(QEvent::Type type, const QList<QUrl>& urls, QMimeData& mime) {
    mime.setUrls(urls);
    return new QDropEvent(QPointF(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier, type);
}

TEST(DroppedFiles, ReachTheWindowThatTakesThemWithTheirBytes) {
    Recorder top("top"), child("C");
    std::vector<std::wstring> got;
    POINT at{};
    ASSERT_TRUE(top.CreateTop({0, 0, 200, 200}));
    ASSERT_TRUE(child.CreateChild(&top, {20, 20, 120, 120}));
    top.on[WM_DROPFILES] = [&](WPARAM wp, LPARAM) {
        const HDROP drop = reinterpret_cast<HDROP>(wp);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            // Without a buffer the call returns the length without the terminator, hence the + 1.
            // For "/tmp/a b.jpg" that is 12, so 13 characters are allocated and the resize cuts
            // the string back to the 12 copied.
            std::wstring path(DragQueryFile(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size())));
            got.push_back(path);
        }
        DragQueryPoint(drop, &at);
        // DragFinish releases the drop handle, so names and point have to be read before it.
        DragFinish(drop);
    };
    QMimeData mime;
    QList<QUrl> urls = {QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl("https://example.com/x.jpg"),
                        QUrl::fromEncoded("file:///tmp/caf%E9.tif")};  // Latin-1 bytes, not UTF-8
    // No window takes files yet: the drag is refused.
    std::unique_ptr<QDropEvent> enter(MakeDrop(QEvent::DragEnter, urls, mime));
    QApplication::sendEvent(child.GetWidget(), enter.get());
    EXPECT_FALSE(enter->isAccepted());
    top.DragAcceptFiles(TRUE);
    // Qt delivers a drop to the widget that accepted the drag's entry.
    std::unique_ptr<QDropEvent> accepted(MakeDrop(QEvent::DragEnter, urls, mime));
    // The event goes to the child, which takes no files itself; the top window above it does, and
    // so the drag is accepted.
    QApplication::sendEvent(child.GetWidget(), accepted.get());
    EXPECT_TRUE(accepted->isAccepted());
    std::unique_ptr<QDropEvent> drop(MakeDrop(QEvent::Drop, urls, mime));
    QApplication::sendEvent(child.GetWidget(), drop.get());
    // Three URLs were dropped, but the https one names no local file and is left out.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], L"/tmp/a b.jpg");
    // The byte E9 is not valid UTF-8 here and arrives as 0xDC00 + 0xE9 = 0xDCE9, which keeps the
    // name recoverable.
    EXPECT_EQ(got[1], std::wstring(L"/tmp/caf") + wchar_t(0xDCE9) + L".tif");
    // The drop was at x = 3 in the child, whose left edge is at 20 in the top window.
    EXPECT_EQ(at.x, 23);  // the child's point in the top window
    EXPECT_EQ(DragQueryFile(reinterpret_cast<HDROP>(0x1234), 0xFFFFFFFF, nullptr, 0), 0u);
    top.DestroyWindow();
}

TEST(NativePaths, BytesSurviveTheRoundTrip) {
    struct Case {
        QByteArray bytes;
        std::wstring wide;
    } cases[] = {
        {"/plain/ascii.jpg", L"/plain/ascii.jpg"},
        {"/caf\xC3\xA9.jpg", L"/caf\u00E9.jpg"},
        {"/caf\xE9.jpg", std::wstring(L"/caf") + wchar_t(0xDCE9) + L".jpg"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xED\xA0\x80", std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}},  // an encoded surrogate
        {"\xC0\xAF", std::wstring{wchar_t(0xDCC0), wchar_t(0xDCAF)}},                       // overlong
    };
    for (const Case& c : cases) {
        // Valid UTF-8 becomes ordinary characters; each byte that is not becomes 0xDC00 plus the
        // byte. Encoded surrogates must be escaped too: ED B3 A9, read as the character U+DCE9,
        // would come back as the single byte E9. Likewise C0 AF, read as a slash, would come back
        // as 2F.
        EXPECT_EQ(platform::window::WideFromNativePath(c.bytes), c.wide);
        EXPECT_EQ(platform::window::NativePathFromWide(c.wide), c.bytes);
    }
}

}  // namespace
