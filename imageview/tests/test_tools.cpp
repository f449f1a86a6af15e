// The tool protocol: dispatch newest first with its three rules, tools that remove
// themselves mid-walk, exclusive tools, notices, fit-and-lock, and the mouse state
// machine (click, double click, left and right drags, capture loss) as tables of
// real pointer input and what the tools and the parent are told.
#include <QApplication>
#include <QMouseEvent>

#include "imageview/navigator_ctrl.h"
#include "imageview/tests/imgwnd_host.h"

namespace {

using namespace ivtest;
using LVCTRL::IImageWndTool;
using wtest::Move;
using wtest::Press;
using wtest::Release;
using Seq = std::vector<std::string>;

// Drives an image window with synthetic mouse and key input and compares what its tools and the
// parent window are told with exact sequences. Recording tools and the parent write to one shared
// log, so a comparison also fixes the order between the two. Attaching a tool logs as well, so a
// test adds its tools first, clears the log, sends the input and then compares. The window keeps
// bare pointers to tools that live on the test's stack, which is why they are removed before the
// test returns.
constexpr uint32_t kMouse = LVCTRL::IWT_LBUTTON | LVCTRL::IWT_CLICK | LVCTRL::IWT_LBUTTON_DBLCLK |
                            LVCTRL::IWT_DRAG | LVCTRL::IWT_RBUTTON | LVCTRL::IWT_RIGHT_CLICK | LVCTRL::IWT_RIGHT_DRAG;

class Tools : public Host {
protected:
    void SetUp() override {
        Open(400, 300);
        // An image at 1:1 that fills the window, so that every point is on it.
        ASSERT_EQ(wnd.SetImage(Image(400, 300, 3, 1), Image(400, 300, 3, 1), nullptr, nullptr), 1);
        // Drops whatever opening the window and setting the image logged, so that each test starts
        // from an empty log.
        Log().clear();
    }
    // The log without the parent's notices of attaching and detaching.
    static Seq Events() {
        Seq out;
        // Searching back from position 0 can match only at the start, so this is a prefix test. A
        // tool's own Attach and Detach lines stay in; only the parent's notices go.
        for (const auto& e : Log())
            if (e.rfind("NOTICE", 0) != 0) out.push_back(e);
        return out;
    }
};

TEST_F(Tools, NewestFirstUntilHandled) {
    RecordingTool older("older", kMouse), passing("passing", kMouse, 0);
    wnd.AddTool(&older);
    wnd.AddTool(&passing);
    Log().clear();
    Press(Widget(), {10, 10});
    // The parent's CLICK comes after the tools' Click although older handled it, and before the
    // button-up walk starts.
    Release(Widget(), {10, 10});
    // The newer tool answers 0 and the press goes on; older answers 1 and stops it.
    EXPECT_EQ(Events(), (Seq{"passing LButtonDown 10,10", "older LButtonDown 10,10", "passing Click 10,10",
                             "older Click 10,10", "CLICK 10,10", "passing LButtonUp 10,10", "older LButtonUp 10,10"}));
    wnd.RemoveAllTools();
}

TEST_F(Tools, FirstWithTheBitOnlyForRightButtonAndDoubleClick) {
    RecordingTool older("older", kMouse), newer("newer", kMouse, 0);
    wnd.AddTool(&older);
    wnd.AddTool(&newer);
    Log().clear();
    Press(Widget(), {20, 20}, Qt::RightButton);
    Release(Widget(), {20, 20}, Qt::RightButton);
    // Unlike a left press, a right press stops at the first tool whose mask has the bit, whatever
    // it answers: newer returns 0 and older still hears nothing.
    EXPECT_EQ(Events(), (Seq{"newer RButtonDown 20,20", "newer RightClick 20,20", "RCLICK 20,20",
                             "newer RButtonUp 20,20"}));
    wnd.RemoveAllTools();
}

TEST_F(Tools, MouseStateMachine) {
    const struct {
        const char* name;
        std::function<void(QWidget*)> input;
        Seq want;
    } cases[] = {
        {"click", [](QWidget* w) { Press(w, {5, 5}), Release(w, {5, 5}); },
         {"t LButtonDown 5,5", "t Click 5,5", "CLICK 5,5", "t LButtonUp 5,5"}},
        {"a one-pixel move makes a drag and no click",
         [](QWidget* w) { Press(w, {5, 5}), Move(w, {6, 5}, Qt::LeftButton), Release(w, {6, 5}); },
         {"t LButtonDown 5,5", "t BeginDrag 5,5", "t Drag 6,5", "t EndDrag 6,5", "t LButtonUp 6,5"}},
        {"released elsewhere without a move", [](QWidget* w) { Press(w, {5, 5}), Release(w, {9, 9}); },
         {"t LButtonDown 5,5", "t LButtonUp 9,9"}},
        {"double click gives no second click",
         [](QWidget* w) {
             Press(w, {7, 7}), Release(w, {7, 7});
             // Stands in for the second press. It gives DblClk instead of LButtonDown, and the
             // release after it gives LButtonUp alone.
             wtest::DoubleClickEvent(w, {7, 7});
             Release(w, {7, 7});
         },
         {"t LButtonDown 7,7", "t Click 7,7", "CLICK 7,7", "t LButtonUp 7,7", "t DblClk 7,7", "t LButtonUp 7,7"}},
        {"right drag", [](QWidget* w) {
             // The first move has the press's own coordinates and still begins the right drag.
             // BeginRightDrag reports the press point, then that same move is reported as
             // RightDrag 30,30.
             Press(w, {30, 30}, Qt::RightButton), Move(w, {30, 30}, Qt::RightButton), Move(w, {40, 35}, Qt::RightButton);
             Release(w, {40, 35}, Qt::RightButton);
         },
         {"t RButtonDown 30,30", "t BeginRightDrag 30,30", "t RightDrag 30,30", "t RightDrag 40,35",
          "t EndRightDrag 40,35", "t RButtonUp 40,35"}},
    };
    for (const auto& c : cases) {
        // A fresh tool for each row; it dies with the iteration, so it must be removed at the end
        // of the loop body.
        RecordingTool t("t", kMouse);
        wnd.AddTool(&t);
        Log().clear();
        c.input(Widget());
        EXPECT_EQ(Events(), c.want) << c.name;
        // A row that left the mouse captured would also disturb the rows after it.
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.name;
        wnd.RemoveTool(&t, 0);
    }
}

TEST_F(Tools, DragThatNoToolTakesStillSwallowsTheClick) {
    RecordingTool t("t", kMouse);
    // The tool is offered the drag and refuses it, so no Drag or EndDrag follows. Press and
    // release are both at 5,5, which without the move to 6,6 would be a click.
    t.take_drag = 0;
    wnd.AddTool(&t);
    Log().clear();
    Press(Widget(), {5, 5});
    Move(Widget(), {6, 6}, Qt::LeftButton);
    Release(Widget(), {5, 5});
    EXPECT_EQ(Events(), (Seq{"t LButtonDown 5,5", "t BeginDrag 5,5", "t LButtonUp 5,5"}));
    wnd.RemoveAllTools();
}

TEST_F(Tools, DefaultHandlersSwallowClicksButTheParentHearsThem) {
    class Bare : public IImageWndTool {
    public:
        // Only the click bit is set and no handler is overridden. Button down and up therefore
        // pass by to older, while the inherited click handler counts as handling it and older gets
        // no Click.
        Bare() { eventMask = LVCTRL::IWT_CLICK; }
    } bare;
    RecordingTool older("older", kMouse);
    wnd.AddTool(&older);
    wnd.AddTool(&bare);
    Log().clear();
    Press(Widget(), {3, 4});
    Release(Widget(), {3, 4});
    EXPECT_EQ(Events(), (Seq{"older LButtonDown 3,4", "CLICK 3,4", "older LButtonUp 3,4"}));
    wnd.RemoveAllTools();
}

TEST_F(Tools, AToolThatRemovesItselfSkipsNoOther) {
    RecordingTool a("a", kMouse | LVCTRL::IWT_MOUSE_MOVE, 0), b("b", kMouse | LVCTRL::IWT_MOUSE_MOVE, 0),
        c("c", kMouse | LVCTRL::IWT_MOUSE_MOVE, 0);
    wnd.AddTool(&a);
    wnd.AddTool(&b);
    wnd.AddTool(&c);  // asked first: c, b, a
    // The hook runs after the tool has logged the call, in the middle of the walk over the tools.
    // The walk must still reach a, which comes after b.
    b.after["LButtonDown"] = [&] { wnd.RemoveTool(&b, 0); };
    c.after["Move"] = [&] { wnd.RemoveTool(&c, 0); };
    Log().clear();
    Press(Widget(), {1, 1});
    Move(Widget(), {50, 50}, Qt::LeftButton);
    // The press offers c, b and a their turn although b leaves. On the move, Drag goes to the
    // drag's owner c alone, then Move walks the tools that are left: c, which detaches, and a.
    EXPECT_EQ(Events(), (Seq{"c LButtonDown 1,1", "b LButtonDown 1,1", "b Detach", "a LButtonDown 1,1",
                             "c BeginDrag 1,1", "c Drag 50,50", "c Move 50,50", "c Detach", "a Move 50,50"}));
    Release(Widget(), {50, 50});
    // The drag's owner went: the release still ends the drag state and frees the mouse.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(wnd.left_drag, 0);
    wnd.RemoveAllTools();
}

TEST_F(Tools, ExclusiveToolsAndNotices) {
    Parent owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, nullptr, WS_POPUP, {0, 0, 10, 10}, nullptr, 0));
    RecordingTool first("crop", 0), second("crop", 0), shared("crop", 0);
    // Without the flag it joins second further down, where second, keeping the flag as
    // constructed, displaces first.
    shared.exclusive = 0;
    int callbacks = 0;
    for (RecordingTool* t : {&first, &second, &shared}) {
        t->ownerWnd = &owner;
        t->noticeCallback = [&](IImageWndTool*, int, LPARAM) { ++callbacks; };
    }
    wnd.AddTool(&first);
    wnd.AddTool(&first);  // already there: nothing
    EXPECT_EQ(Log(), (Seq{"NOTICE 100", "crop Attach"}));
    EXPECT_EQ(callbacks, 1) << "the owner answered the notice: the callback runs";
    Log().clear();
    wnd.AddTool(&second);
    // The displaced tool is dealt with completely, notice and then Detach, before the new one is
    // announced and attached.
    EXPECT_EQ(Log(), (Seq{"NOTICE 101", "crop Detach", "NOTICE 100", "crop Attach"}));
    EXPECT_EQ(wnd.GetTools(), std::vector<IImageWndTool*>{&second});
    wnd.AddTool(&shared);  // not exclusive: both stay
    EXPECT_EQ(wnd.GetTools().size(), 2u);
    // An owner that answers 0 keeps the callback from running.
    callbacks = 0;
    // Both tools still attached are removed under this answer, so the count would reach 2 if the
    // answer were ignored.
    owner.on_notice = [](WPARAM, LPARAM) { return LRESULT(0); };
    wnd.RemoveAllTools();
    EXPECT_EQ(callbacks, 0);
    owner.on_notice = nullptr;
    wnd.AddTool(&first);
    EXPECT_EQ(callbacks, 1);
    wnd.RemoveAllTools();
    // The tools point to this local window as their owner, so it is destroyed only after they have
    // been removed.
    owner.DestroyWindow();
}

class FakeNavigator : public LVCTRL::INavigatorCtrl {
public:
    std::vector<std::string> calls;
    // The two numbers are joined without a separator: 1 and 0 are logged as "image 10".
    void NotifyImageChanged(int n, int i) override { calls.push_back("image " + std::to_string(n) + std::to_string(i)); }
    void NotifyViewChanged(const float*, int, int, int, int) override { calls.push_back("view"); }
    void SetDisabled(int d) override { calls.push_back("disabled " + std::to_string(d)); }
    void NotifyShowOriginal(int s) override { calls.push_back("original " + std::to_string(s)); }
};

TEST_F(Tools, FitAndLockDisablesTheNavigatorsOnce) {
    FakeNavigator nav;
    nav.imageWnd = &wnd;
    wnd.navigator_notify = 1;
    // Starts away from fit, so that the zoom mode checked below can only come from adding the
    // tools.
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    RecordingTool a("a", 0), b("b", 0);
    a.fitAndLockView = b.fitAndLockView = 1;
    nav.calls.clear();
    wnd.AddTool(&a);
    wnd.AddTool(&b);
    EXPECT_EQ(wnd.zoom_mode, LVCTRL::ImgView::ZOOM_FIT);
    EXPECT_EQ(std::count(nav.calls.begin(), nav.calls.end(), "disabled 1"), 1);
    // This removal already brings the one "disabled 0"; removing a afterwards must not add a
    // second.
    wnd.RemoveTool(&b, 0);
    EXPECT_EQ(std::count(nav.calls.begin(), nav.calls.end(), "disabled 0"), 1);
    wnd.RemoveTool(&a, 0);
    EXPECT_EQ(std::count(nav.calls.begin(), nav.calls.end(), "disabled 0"), 1);
    wnd.navigator_notify = 0;
}

TEST_F(Tools, ThumbButtonsStartNothing) {
    RecordingTool t("t", kMouse | LVCTRL::IWT_MOUSE_MOVE);
    wnd.AddTool(&t);
    Log().clear();
    for (Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton}) {
        Press(Widget(), {20, 20}, b);
        Release(Widget(), {20, 20}, b);
    }
    // Events drops only notices, so an empty sequence also shows that the parent heard no click.
    EXPECT_EQ(Events(), Seq{});
    EXPECT_EQ(wnd.left_down, 0);
    wnd.RemoveAllTools();
}

TEST_F(Tools, LosingTheCaptureEndsTheDrag) {
    RecordingTool t("t", kMouse | LVCTRL::IWT_CAPTURE_CHANGED);
    wnd.AddTool(&t);
    Log().clear();
    Press(Widget(), {5, 5});
    Move(Widget(), {25, 5}, Qt::LeftButton);
    ASSERT_EQ(CWnd::GetCapture(), &wnd);
    // Another window takes the mouse in mid-drag, with no release event sent to the image window.
    top.SetCapture();
    const Seq log = Events();
    // Guards the indexing below. Entries 0 to 2 are the press, BeginDrag and Drag. Here LButtonUp
    // precedes EndDrag, the reverse of an ordinary release, and only the prefixes are compared,
    // not the coordinates.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[3].rfind("t LButtonUp", 0), 0u);
    EXPECT_EQ(log[4].rfind("t EndDrag", 0), 0u);
    EXPECT_EQ(log[5], "t CaptureChanged");
    EXPECT_EQ(wnd.left_down + wnd.left_drag, 0);
    CWnd::ReleaseCapture();
    wnd.RemoveAllTools();
}

TEST_F(Tools, SpaceShowsTheUneditedImageWhileHeld) {
    RecordingTool t("t", kMouse | LVCTRL::IWT_KEY_DOWN | LVCTRL::IWT_KEY_UP);
    wnd.AddTool(&t);
    Log().clear();
    wnd.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(wnd.show_unedited, 1);
    EXPECT_EQ(wnd.shown_by_space, 1);
    // A drag that ends while Space is held keeps the mouse.
    Press(Widget(), {5, 5});
    Move(Widget(), {15, 5}, Qt::LeftButton);
    Release(Widget(), {15, 5});
    // An ordinary release frees the mouse, as the state machine test checks; with Space down it
    // stays captured, so the test releases it itself at the end.
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    wnd.SendMessage(WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(wnd.show_unedited, 0);
    wnd.SendMessage(WM_KEYDOWN, 'A', 0);
    // 65 is the character code of 'A', which as an ordinary key reaches the tool.
    EXPECT_EQ(Events().back(), "t KeyDown 65");
    CWnd::ReleaseCapture();
    wnd.RemoveAllTools();
}

TEST_F(Tools, DraggingBeyondTheEdgeScrollsOnTheTimer) {
    wtest::ManualTimerClock clock;
    wnd.SetImage(Image(2000, 1500, 3, 1), nullptr, nullptr, nullptr);
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.SetScroll(0, 0);
    RecordingTool lasso("lasso", kMouse);
    lasso.autoScroll = 1;
    wnd.AddTool(&lasso);
    Press(Widget(), {390, 150});
    // Still inside the 400-pixel width, so this move begins the drag without scrolling.
    Move(Widget(), {395, 150}, Qt::LeftButton);  // the drag takes the mouse
    Move(Widget(), {400 + 99, 150}, Qt::LeftButton);  // 100 pixels beyond the right edge
    // The move itself scrolls one step of 40 at once; each 33 ms of the timer then adds another
    // 40, so 66 ms take it from 80 to 160.
    EXPECT_EQ(wnd.scroll_x, 40);
    clock.Advance(33);
    wtest::Pump();
    EXPECT_EQ(wnd.scroll_x, 80);
    clock.Advance(66);
    wtest::Pump();
    EXPECT_EQ(wnd.scroll_x, 160);
    Move(Widget(), {200, 150}, Qt::LeftButton);  // back inside: stops
    // Long enough for three more steps, which would reach 280 if the timer were still running.
    clock.Advance(100);
    wtest::Pump();
    EXPECT_EQ(wnd.scroll_x, 160);
    Release(Widget(), {200, 150});
    wnd.RemoveAllTools();
}

}  // namespace
