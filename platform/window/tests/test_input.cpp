// Pointer, wheel and key input become the messages Windows would send, in its order:
// tables of input sequences and the messages they give.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>

#include "platform/window/cursors.h"
#include "platform/window/monitors.h"
#include "platform/window/resource_folder.h"
#include "platform/window/mouse_hook.h"
#include "platform/window/tests/window_test_util.h"
#include "platform/window/wheel_notches.h"
#include "platform/window/wnd_internal.h"

namespace {

using namespace wtest;

// A top-level frame at (100, 100) with two side-by-side children A (0..50) and B (60..110).
struct TwoWindows : ::testing::Test {
    // The quoted names are the prefixes of the log lines.
    Recorder top{"top"}, a{"A"}, b{"B"};
    void SetUp() override {
        Log().clear();
        // Lets the wheel test see messages that pass from a child up to its parent.
        top.watch = {WM_MOUSEWHEEL};
        ASSERT_TRUE(top.CreateTop({100, 100, 300, 200}));
        ASSERT_TRUE(a.CreateChild(&top, {0, 0, 50, 50}, 1));
        ASSERT_TRUE(b.CreateChild(&top, {60, 0, 110, 50}, 2));
        // Input is sent once the frame is on screen. The log is cleared after that, so tests start
        // without the messages of creating and showing the windows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
        Log().clear();
    }
    void TearDown() override {
        // The capture is shared by the windows of the program, so a test that ends while holding
        // it would disturb the next one.
        CWnd::ReleaseCapture();
        top.DestroyWindow();
    }
    QWidget* A() { return a.GetWidget(); }
    QWidget* B() { return b.GetWidget(); }
};

// A log line gives the window, the message, the client position and the MK_ flags after "mk". The
// left button counts 1 and the right one 2; a release shows 0 because its own button is already
// up.
TEST_F(TwoWindows, ClicksAndDoubleClicks) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> input;
        std::vector<std::string> messages;
    } cases[] = {
        {"click",
         [](QWidget* w) {
             Press(w, {5, 6});
             Release(w, {5, 6});
         },
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0"}},
        {"double click as Qt reports it: the second press twice",
         [](QWidget* w) {
             Press(w, {5, 6});
             Release(w, {5, 6});
             // The gap of 100 is short enough for a double click.
             Press(w, {5, 6}, Qt::LeftButton, 100);
             // Qt sends the second press and then this event for one physical press. The two
             // together must give a single LBUTTONDBLCLK.
             DoubleClickEvent(w, {5, 6});
             Release(w, {5, 6});
         },
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0",
          "A SETCURSOR LBUTTONDBLCLK", "A LBUTTONDBLCLK 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0"}},
        {"double click as a lone event",
         [](QWidget* w) {
             Press(w, {5, 6});
             Release(w, {5, 6});
             // Here no press comes first, so the event alone has to stand for the second press.
             // The messages are the same as above.
             DoubleClickEvent(w, {5, 6});
             Release(w, {5, 6});
         },
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0",
          "A SETCURSOR LBUTTONDBLCLK", "A LBUTTONDBLCLK 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0"}},
        {"slow second click is a click",
         [](QWidget* w) {
             Press(w, {5, 6});
             Release(w, {5, 6});
             // After a gap of 5000 the press counts as a new click, so it gives LBUTTONDOWN and
             // not LBUTTONDBLCLK.
             Press(w, {5, 6}, Qt::LeftButton, 5000);
             Release(w, {5, 6});
         },
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0",
          "A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk1", "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk0"}},
        {"right click asks for a context menu",
         [](QWidget* w) {
             Press(w, {7, 8}, Qt::RightButton);
             // The release is logged first and the context menu request follows it.
             Release(w, {7, 8}, Qt::RightButton);
         },
         {"A SETCURSOR RBUTTONDOWN", "A RBUTTONDOWN 7,8 mk2", "A SETCURSOR RBUTTONUP", "A RBUTTONUP 7,8 mk0",
          "A CONTEXTMENU"}},
        // The back and forward buttons are the extra buttons, not the left one; further
        // buttons have no messages.
        {"back",
         [](QWidget* w) {
             // The flag 32 is MK_XBUTTON1, and x1 is the button's number. The release has no flags
             // left, so that number is what tells which button went up.
             Press(w, {5, 6}, Qt::BackButton);
             Release(w, {5, 6}, Qt::BackButton);
         },
         {"A SETCURSOR XBUTTONDOWN", "A XBUTTONDOWN 5,6 mk32 x1", "A SETCURSOR XBUTTONUP", "A XBUTTONUP 5,6 mk0 x1"}},
        {"forward",
         [](QWidget* w) {
             Press(w, {5, 6}, Qt::ForwardButton);
             Release(w, {5, 6}, Qt::ForwardButton);
         },
         {"A SETCURSOR XBUTTONDOWN", "A XBUTTONDOWN 5,6 mk64 x2", "A SETCURSOR XBUTTONUP", "A XBUTTONUP 5,6 mk0 x2"}},
        {"double back",
         [](QWidget* w) {
             Press(w, {5, 6}, Qt::BackButton);
             Release(w, {5, 6}, Qt::BackButton);
             // Extra buttons make double clicks under the same timing as the left one.
             Press(w, {5, 6}, Qt::BackButton, 100);
             Release(w, {5, 6}, Qt::BackButton);
         },
         {"A SETCURSOR XBUTTONDOWN", "A XBUTTONDOWN 5,6 mk32 x1", "A SETCURSOR XBUTTONUP", "A XBUTTONUP 5,6 mk0 x1",
          "A SETCURSOR XBUTTONDBLCLK", "A XBUTTONDBLCLK 5,6 mk32 x1", "A SETCURSOR XBUTTONUP",
          "A XBUTTONUP 5,6 mk0 x1"}},
        {"forward held during a left click",
         [](QWidget* w) {
             // Sent with explicit button sets, as two buttons overlap. With both down the flags
             // add up, 64 + 1 = 65, and after the left one is released 64 remains.
             SendMouse(w, QEvent::MouseButtonPress, {5, 6}, Qt::ForwardButton, Qt::ForwardButton);
             SendMouse(w, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::ForwardButton | Qt::LeftButton);
             SendMouse(w, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::ForwardButton, 10);
             SendMouse(w, QEvent::MouseButtonRelease, {5, 6}, Qt::ForwardButton, Qt::NoButton, 10);
         },
         {"A SETCURSOR XBUTTONDOWN", "A XBUTTONDOWN 5,6 mk64 x2", "A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,6 mk65",
          "A SETCURSOR LBUTTONUP", "A LBUTTONUP 5,6 mk64", "A SETCURSOR XBUTTONUP", "A XBUTTONUP 5,6 mk0 x2"}},
        {"a sixth button",
         [](QWidget* w) {
             // Not even a WM_SETCURSOR comes for it.
             Press(w, {5, 6}, Qt::ExtraButton3);
             Release(w, {5, 6}, Qt::ExtraButton3);
         },
         {}},
    };
    for (const Case& c : cases) {
        Log().clear();
        c.input(A());
        EXPECT_EQ(Log(), c.messages) << c.name;
    }
}

// The handlers get the button, the key state reports it while it is down, and a
// handled extra-button message answers TRUE.
class XButtons : public Recorder {
public:
    using Recorder::Recorder;
    std::vector<std::string> calls;
    // The key state as the handler saw it, which shows that it was already set when the message
    // arrived.
    short held_back = 0;

protected:
    // A back press at x 7 is noted as "down 32 1 7": flags, button, position.
    void OnXButtonDown(UINT flags, UINT button, CPoint point) override {
        held_back = GetKeyState(VK_XBUTTON1);
        calls.push_back("down " + std::to_string(flags) + " " + std::to_string(button) + " " + std::to_string(point.x));
    }
    void OnXButtonUp(UINT flags, UINT button, CPoint) override {
        calls.push_back("up " + std::to_string(flags) + " " + std::to_string(button));
    }
};

TEST_F(TwoWindows, ExtraButtonHandlersGetTheButton) {
    XButtons x("X");
    ASSERT_TRUE(x.CreateChild(&top, {120, 0, 170, 50}, 3));
    Press(x.GetWidget(), {7, 8}, Qt::BackButton);
    // The high bit of the key state means the key is down. The other two buttons must stay at 0,
    // so a back press is not taken for a left or forward one.
    EXPECT_NE(GetKeyState(VK_XBUTTON1) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_XBUTTON2), 0);
    EXPECT_EQ(GetKeyState(VK_LBUTTON), 0);
    Release(x.GetWidget(), {7, 8}, Qt::BackButton);
    EXPECT_EQ(GetKeyState(VK_XBUTTON1), 0);
    EXPECT_NE(x.held_back & 0x8000, 0);
    EXPECT_EQ(x.calls, (std::vector<std::string>{"down 32 1 7", "up 0 1"}));
    // Sent directly, with the button in the high word and no flags in the low one, so the handler
    // notes "up 0 2".
    EXPECT_EQ(x.SendMessage(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MakePointLParam(1, 1)), TRUE);
    EXPECT_EQ(x.calls.back(), "up 0 2");
}

TEST_F(TwoWindows, WindowsWithoutDoubleClickClassGetTwoPresses) {
    Recorder plain("P");
    // The class style is 0, so it lacks CS_DBLCLKS, which a window needs to get double-click
    // messages.
    ASSERT_TRUE(plain.CreateEx(0, RegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW)), nullptr,
                               WS_CHILD | WS_VISIBLE, {120, 0, 170, 50}, &top, 3));
    Log().clear();
    Press(plain.GetWidget(), {1, 1});
    Release(plain.GetWidget(), {1, 1});
    Press(plain.GetWidget(), {1, 1}, Qt::LeftButton, 100);
    // The press before this already gave the second LBUTTONDOWN; the event must not add a third.
    DoubleClickEvent(plain.GetWidget(), {1, 1});
    Release(plain.GetWidget(), {1, 1});
    std::vector<std::string> presses;
    // WM_SETCURSOR lines are left out, as the test is about the presses alone.
    for (const auto& line : Log())
        if (line.find("SETCURSOR") == std::string::npos) presses.push_back(line);
    EXPECT_EQ(presses, (std::vector<std::string>{"P LBUTTONDOWN 1,1 mk1", "P LBUTTONUP 1,1 mk0",
                                                 "P LBUTTONDOWN 1,1 mk1", "P LBUTTONUP 1,1 mk0"}));
}

TEST_F(TwoWindows, DragOutAndBack) {
    struct Case {
        const char* name;
        bool capture;
        std::vector<std::string> messages;
    } cases[] = {
        // The capture holder gets every move, outside too, and no WM_SETCURSOR.
        {"with capture",
         true,
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,5 mk1", "A MOUSEMOVE 70,5 mk1", "A MOUSEMOVE -20,5 mk1",
          "A MOUSEMOVE 6,6 mk1", "A LBUTTONUP 6,6 mk0", "A CAPTURECHANGED to none"}},
        // Without capture the window under the pointer gets the moves; A hears it left.
        {"without capture",
         false,
         {"A SETCURSOR LBUTTONDOWN", "A LBUTTONDOWN 5,5 mk1", "A MOUSELEAVE", "B SETCURSOR MOUSEMOVE",
          "B MOUSEMOVE 10,5 mk1", "A SETCURSOR MOUSEMOVE", "A MOUSEMOVE 6,6 mk1", "A SETCURSOR LBUTTONUP",
          "A LBUTTONUP 6,6 mk0"}},
    };
    for (const Case& c : cases) {
        // Drops the handlers of the case before, or the one without capture would still take it.
        a.on.clear();
        if (c.capture) {
            a.on[WM_LBUTTONDOWN] = [this](WPARAM, LPARAM) { a.SetCapture(); };
            a.on[WM_LBUTTONUP] = [](WPARAM, LPARAM) { CWnd::ReleaseCapture(); };
        }
        // A leave request is used up when it is answered, so it is asked for again on each move
        // over A.
        a.on[WM_MOUSEMOVE] = [this](WPARAM, LPARAM) {
            TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, a.m_hWnd, 0};
            CWnd::TrackMouseEvent(&t);
        };
        Move(A(), {5, 5});  // the pointer is over A, which tracks it
        Log().clear();
        Press(A(), {5, 5});
        // Sent to A's widget even though the point lies over B, since Qt keeps giving moves to the
        // widget where the button went down. B starts at x 60, so 70 in A is 10 in B.
        Move(A(), {70, 5}, Qt::LeftButton);   // over B
        if (c.capture) Move(A(), {-20, 5}, Qt::LeftButton);  // outside both
        Move(A(), {6, 6}, Qt::LeftButton);    // back
        Release(A(), {6, 6});
        // Lets queued messages such as the leave arrive before the log is compared.
        Pump();
        EXPECT_EQ(Log(), c.messages) << c.name;
    }
}

TEST_F(TwoWindows, CaptureIsLostToAnotherWindowAPopupOrDeactivation) {
    Log().clear();
    a.SetCapture();
    // The window that loses the capture is told who took it, hence "A CAPTURECHANGED to B".
    b.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &b);
    a.SetCapture();
    // Stands in for the application losing activation, which drops the capture with no new holder.
    platform::window::WindowEvents::ApplicationActive(false);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    std::vector<std::string> changes;
    for (const auto& line : Log())
        if (line.find("CAPTURECHANGED") != std::string::npos) changes.push_back(line);
    EXPECT_EQ(changes, (std::vector<std::string>{"A CAPTURECHANGED to B", "B CAPTURECHANGED to A",
                                                 "A CAPTURECHANGED to none"}));
}

TEST_F(TwoWindows, LeavingIsHeldBackWhileCapturedAndReportedOnRelease) {
    a.on[WM_MOUSEMOVE] = [this](WPARAM, LPARAM) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, a.m_hWnd, 0};
        CWnd::TrackMouseEvent(&t);
    };
    // Asks for the leave through the handler above while the pointer is still over A.
    Move(A(), {5, 5});
    a.SetCapture();
    // The pointer is now off A, but the leave is held until the release below.
    Move(A(), {70, 5});  // over B, but A holds the capture
    Pump();
    Log().clear();
    CWnd::ReleaseCapture();
    Pump();
    // The capture change comes first, then the leave that was waiting.
    EXPECT_EQ(Log(), (std::vector<std::string>{"A CAPTURECHANGED to none", "A MOUSELEAVE"}));
    // Tracking asked for while the pointer is elsewhere reports the leave at once.
    Log().clear();
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, a.m_hWnd, 0};
    CWnd::TrackMouseEvent(&t);
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A MOUSELEAVE"}));
}

TEST_F(TwoWindows, WheelInWheelUnitsAndUnhandledWheelsGoToTheParent) {
    // A gives no answer, so the same wheel message goes on to its parent with its amount
    // unchanged.
    Wheel(A(), {5, 5}, 120);
    Wheel(A(), {5, 5}, -240);
    // An answer of 0 means handled, so the last wheel has a line for B and none for the parent.
    b.answer[WM_MOUSEWHEEL] = 0;  // B handles its wheel
    Wheel(B(), {5, 5}, 120);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A MOUSEWHEEL 120", "top MOUSEWHEEL 120", "A MOUSEWHEEL -240",
                                               "top MOUSEWHEEL -240", "B MOUSEWHEEL 120"}));
}

// Deltas in, whole notches out: a touchpad's small steps add up to the notches a
// wheel gives, and turning back starts a notch afresh.
TEST(WheelNotches, DeltasAddUpToWholeNotches) {
    // In "the rest of a notch is kept", 130 gives one notch and leaves 10, and 110 more makes 120
    // for the next. In "turning back after a notch", 150 gives one and leaves 30; -100 drops that
    // 30 and starts anew, -20 completes -120 for -1, and 100 is again short of a notch.
    struct Case {
        const char* name;
        std::vector<int> deltas;
        std::vector<int> notches;  // what each Add returns
    } cases[] = {
        {"a wheel notch each way", {120, -120, -120}, {1, -1, -1}},
        {"several notches at once", {360, -240}, {3, -2}},
        {"touchpad steps of 15", {15, 15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"touchpad steps down", {-15, -15, -15, -15, -15, -15, -15, -15}, {0, 0, 0, 0, 0, 0, 0, -1}},
        {"the rest of a notch is kept", {130, 110, 0}, {1, 1, 0}},
        {"turning back drops the gathered part", {100, -30, -90}, {0, 0, -1}},
        {"turning back after a notch", {150, -100, -20, 100}, {1, 0, -1, 0}},
        {"uneven steps", {50, 50, 50, 50, 50}, {0, 0, 1, 0, 1}},
        {"nothing", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // A new object for each case, because the gathered part carries over from one Add to the
        // next.
        platform::window::WheelNotches wheel;
        std::vector<int> got;
        for (int d : c.deltas) got.push_back(wheel.Add(d));
        EXPECT_EQ(got, c.notches) << c.name;
    }
    platform::window::WheelNotches wheel;
    wheel.Add(100);
    // Without this the 20 below would complete the 100 to a notch. After it 20 gives nothing, and
    // 20 + 100 gives one.
    wheel.Reset();
    EXPECT_EQ(wheel.Add(20), 0);
    EXPECT_EQ(wheel.Add(100), 1);
}

// KEYDOWN and KEYUP carry the virtual key code, CHAR the character. Qt names a shifted digit by
// its character, '!', yet the key must come out as 49, the 1 key, with 33 as the character. Delete
// has text in Qt but must give no CHAR.
TEST_F(TwoWindows, KeysGiveKeyDownCharAndKeyUp) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::vector<std::string> messages;
    } cases[] = {
        {"letter", Qt::Key_A, Qt::NoModifier, "a", {"A KEYDOWN 65", "A CHAR 97", "A KEYUP 65"}},
        {"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, "!", {"A KEYDOWN 49", "A CHAR 33", "A KEYUP 49"}},
        {"arrow has no character", Qt::Key_Left, Qt::NoModifier, "", {"A KEYDOWN 37", "A KEYUP 37"}},
        {"delete has no character", Qt::Key_Delete, Qt::NoModifier, "\x7f", {"A KEYDOWN 46", "A KEYUP 46"}},
        {"return", Qt::Key_Return, Qt::NoModifier, "\r", {"A KEYDOWN 13", "A CHAR 13", "A KEYUP 13"}},
        {"alt letter is a system key", Qt::Key_F, Qt::AltModifier, "f", {"A SYSKEYDOWN 70", "A SYSCHAR 102", "A SYSKEYUP 70"}},
        {"F10 is a system key", Qt::Key_F10, Qt::NoModifier, "", {"A SYSKEYDOWN 121", "A SYSKEYUP 121"}},
    };
    for (const Case& c : cases) {
        Log().clear();
        QKeyEvent down(QEvent::KeyPress, c.key, c.mods, c.text);
        QKeyEvent up(QEvent::KeyRelease, c.key, c.mods, c.text);
        // sendEvent returns after the event is handled, so the log can be read without pumping the
        // queue.
        QApplication::sendEvent(A(), &down);
        QApplication::sendEvent(A(), &up);
        EXPECT_EQ(Log(), c.messages) << c.name;
    }
}

TEST_F(TwoWindows, RepeatedKeysCarryThePreviousStateBit) {
    LPARAM seen = 0;
    // Keeps the raw lParam, whose bits the log lines do not show.
    a.on[WM_KEYDOWN] = [&seen](WPARAM, LPARAM lp) { seen = lp; };
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), false);
    // The last argument marks an auto-repeat.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QKeyEvent repeat_up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(A(), &first);
    // Bit 30 tells whether the key was down before this message: clear for the first press, set
    // for the repeat.
    EXPECT_EQ(seen & (1 << 30), 0);
    EXPECT_NE(seen & (1 << 24), 0);  // an extended key
    QApplication::sendEvent(A(), &repeat);
    EXPECT_NE(seen & (1 << 30), 0);
    Log().clear();
    QApplication::sendEvent(A(), &repeat_up);  // Windows has no key-up between repeats
    EXPECT_TRUE(Log().empty());
}

// A parent's PreTranslateMessage sees its children's queued messages first.
class Eater : public Recorder {
public:
    using Recorder::Recorder;
    // Zero is WM_NULL, so no key or pointer message is eaten until a test sets this.
    UINT eat = 0;
    BOOL PreTranslateMessage(MSG* msg) override { return msg->message == eat; }
};

TEST(PreTranslate, ParentsAndTheApplicationCanEatMessages) {
    Eater top("top");
    Recorder child("C");
    ASSERT_TRUE(top.CreateTop({0, 0, 100, 100}));
    ASSERT_TRUE(child.CreateChild(&top, {0, 0, 50, 50}));
    Log().clear();
    // The key goes to the child, yet the parent's PreTranslateMessage decides whether it gets
    // there.
    top.eat = WM_KEYDOWN;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(child.GetWidget(), &down);
    // An eaten key-down makes no character either.
    EXPECT_TRUE(Log().empty());
    top.eat = 0;
    // The hook holds for the whole application, so it is taken out again before the log is
    // checked.
    platform::window::SetPreTranslateHook([](MSG* msg) { return msg->message == WM_USER + 5 ? TRUE : FALSE; });
    child.watch = {WM_USER + 5, WM_USER + 6};
    // Posted, not sent, so that they pass the hook when Pump takes them from the queue. The first
    // is eaten and the second arrives.
    child.PostMessage(WM_USER + 5);
    child.PostMessage(WM_USER + 6);
    Pump();
    platform::window::SetPreTranslateHook(nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"C USER+6"}));
    top.DestroyWindow();
}

TEST_F(TwoWindows, CursorsComeFromSetCursorOrTheClass) {
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    Move(A(), {3, 3});
    // Nobody answered WM_SETCURSOR here, so the arrow of the window class is used.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    b.on[WM_SETCURSOR] = [hand](WPARAM, LPARAM) { SetCursor(hand); };
    // TRUE ends the handling. Without it the class cursor would replace the hand just set.
    b.answer[WM_SETCURSOR] = TRUE;
    Move(B(), {3, 3});
    EXPECT_EQ(GetCursor(), hand);
    // A parent that answers WM_SETCURSOR decides for its children.
    top.answer[WM_SETCURSOR] = TRUE;
    // Starts from no cursor. The parent answers TRUE without setting one, so a move over A must
    // leave it that way instead of bringing back the arrow.
    SetCursor(nullptr);
    Move(A(), {4, 4});
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<const wchar_t*>(1)), nullptr);
    const uint32_t pixels[4] = {0xFF000000, 0, 0, 0xFFFFFFFF};
    // Two rows of two 4-byte pixels, hence 8 bytes a row, with the hot spot at (1, 1).
    HCURSOR made = CreateCursorFromPixels(reinterpret_cast<const uint8_t*>(pixels), 2, 2, 8, 1, 1);
    ASSERT_NE(made, nullptr);
    SetCursor(made);
    // The cursor is in use when it is destroyed, so the current cursor has to become null rather
    // than keep a dead handle.
    EXPECT_TRUE(DestroyCursor(made));
    EXPECT_EQ(GetCursor(), nullptr);
}

// A brush ring larger than a cursor can be (a large brush on a 1080p screen needs
// ~540 pixels) is drawn over the window at the pointer and follows it; it goes when
// the cursor changes or the pointer leaves, and the pointer is hidden meanwhile.
TEST(CursorOverlay, ARingTooLargeForACursorIsDrawnAtThePointer) {
    // The view fills the frame from its corner, so a point in the view is the same point in the
    // grabbed image.
    Recorder top("top"), view("view");
    ASSERT_TRUE(top.CreateTop({0, 0, 800, 700}));
    ASSERT_TRUE(view.CreateChild(&top, {0, 0, 800, 700}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top.GetFrameWidget()));
    // A red ring of radius 260 about the centre of a 541-pixel square.
    constexpr int kSide = 541, kCentre = 270, kRadius = 260;
    // Starts fully transparent. With the centre at 270 the ring reaches from 10 to 530, inside the
    // 541-pixel square, and the 1.5 tolerance makes it about three pixels wide.
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::abs(std::hypot(x - kCentre, y - kCentre) - kRadius) <= 1.5) pixels[y * kSide + x] = 0xFFFF0000;
    HCURSOR ring = CreateCursorFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), kSide, kSide, kSide * 4,
                                          kCentre, kCentre);
    ASSERT_NE(ring, nullptr);
    // Used twice, because the handlers are cleared in between to bring the arrow back.
    auto use_ring = [&] {
        view.on[WM_SETCURSOR] = [ring](WPARAM, LPARAM) { SetCursor(ring); };
        view.answer[WM_SETCURSOR] = TRUE;
    };
    auto red = [&](const QImage& shot, QPoint p) { return shot.pixelColor(p) == QColor(255, 0, 0); };
    // Reads Qt's override cursor, which is null when none is set, so this may be called only after
    // the layer has set one.
    auto shape = [] { return QGuiApplication::overrideCursor()->shape(); };

    use_ring();
    Move(view.GetWidget(), {300, 320});
    QImage shot = top.GetFrameWidget()->grab().toImage();
    // With the pointer at (300, 320) the ring passes through (560, 320) and (300, 60). The
    // pointer's own spot lies in the hollow middle.
    EXPECT_TRUE(red(shot, {300 + kRadius, 320}));
    EXPECT_TRUE(red(shot, {300, 320 - kRadius}));
    EXPECT_FALSE(red(shot, {300, 320}));
    EXPECT_EQ(GetCursor(), ring);
    EXPECT_EQ(shape(), Qt::BlankCursor);
    // The ring takes no input: the window under it still gets the pointer.
    EXPECT_EQ(WindowFromPoint(POINT{300 + kRadius, 320}), &view);

    Move(view.GetWidget(), {400, 350});
    shot = top.GetFrameWidget()->grab().toImage();
    EXPECT_TRUE(red(shot, {400 - kRadius, 350}));
    // The old right edge, (560, 320), is about 163 pixels from the new centre, so red there would
    // be a ring left behind.
    EXPECT_FALSE(red(shot, {300 + kRadius, 320}));

    // Another cursor: the ring goes and the pointer shows.
    view.on.clear();
    view.answer.clear();
    Move(view.GetWidget(), {410, 350});
    EXPECT_EQ(shape(), Qt::ArrowCursor);
    EXPECT_FALSE(red(top.GetFrameWidget()->grab().toImage(), {410 - kRadius, 350}));

    // The pointer leaves the window: the ring goes with it.
    use_ring();
    Move(view.GetWidget(), {420, 350});
    EXPECT_TRUE(red(top.GetFrameWidget()->grab().toImage(), {420 - kRadius, 350}));
    // Sent by hand, since the tests make pointer events without moving a real pointer.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.GetWidget(), &leave);
    EXPECT_FALSE(red(top.GetFrameWidget()->grab().toImage(), {420 - kRadius, 350}));

    // Up to 256 pixels a cursor is the pointer's own shape.
    std::vector<uint32_t> small(256 * 256, 0xFFFF0000);
    HCURSOR square = CreateCursorFromPixels(reinterpret_cast<const uint8_t*>(small.data()), 256, 256, 256 * 4, 0, 0);
    ASSERT_NE(square, nullptr);
    SetCursor(square);
    EXPECT_EQ(shape(), Qt::BitmapCursor);
    // The pointer is still at (420, 350) and the hot spot is the square's corner, so a square
    // drawn into the window would be red here.
    EXPECT_FALSE(red(top.GetFrameWidget()->grab().toImage(), {420, 350}));
    // The current cursor is dropped before its handle is destroyed.
    SetCursor(nullptr);
    DestroyCursor(square);
    DestroyCursor(ring);
    top.DestroyWindow();
}

// Numbered cursors of the program are images of the resource folder, one per DPI step,
// chosen by the primary monitor's DPI, with the hot spot each image names.
TEST(ResourceCursors, StepHotSpotAndSharing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This setting and the simulated monitors outlast the test unless put back, which its last two
    // lines do.
    platform::window::SetResourceFolder(folder.path().toStdWString());
    // The file name carries the id and the DPI step, as in "cursor_7001[96].png". The hot spot is
    // a text entry of the PNG, left out when null is passed.
    const auto write = [&folder](int id, int dpi, int side, const char* hot_spot) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        if (hot_spot) image.setText("HotSpot", hot_spot);
        ASSERT_TRUE(image.save(QStringLiteral("%1/cursor_%2[%3].png").arg(folder.path()).arg(id).arg(dpi), "PNG"));
    };
    write(7001, 96, 32, "3,4");
    write(7001, 192, 64, "6,8");
    write(7003, 192, 64, "6,8");
    write(7004, 96, 32, nullptr);
    write(7005, 96, 32, "99,-3");
    // At 300 pixels this one exceeds the 256 a cursor may have.
    write(7006, 96, 300, "1,1");
    // At 144 DPI cursor 7001 has steps 96 and 192, and the lower one is taken. MAKEINTRESOURCE
    // keeps the low 16 bits, so 0x10000 + 7001 is 7001 again and gives the image already loaded,
    // though the DPI is now 192. The hot spot 99,-3 is pulled to 31,0 in a 32-pixel image.
    struct Case {
        unsigned id;
        UINT dpi;
        int side;  // 0: no cursor
        QPoint hot_spot;
    } cases[] = {
        {7001, 144, 32, {3, 4}},    // the step below the DPI
        {0x10000 + 7001, 192, 32, {3, 4}},  // the same resource, loaded once
        {7003, 96, 64, {6, 8}},     // only a step above it
        {7004, 96, 32, {16, 16}},   // no hot spot named: the middle
        {7005, 96, 32, {31, 0}},    // kept inside the image
        {7006, 96, 0, {}},          // larger than a cursor may be
        {7007, 96, 0, {}},          // no image at all
    };
    for (const Case& c : cases) {
        // One primary monitor with the DPI of the case.
        platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, c.dpi, L"m", {}, true}});
        const HCURSOR cursor = LoadCursor(nullptr, MAKEINTRESOURCE(c.id));
        if (c.side == 0) {
            EXPECT_EQ(cursor, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(cursor, nullptr) << c.id;
        const QCursor* qt = platform::window::QtCursor(cursor);
        ASSERT_NE(qt, nullptr);
        EXPECT_EQ(qt->pixmap().size(), QSize(c.side, c.side)) << c.id;
        EXPECT_EQ(qt->hotSpot(), c.hot_spot) << c.id;
        // Loading it again gives the same handle, not a second copy.
        EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(c.id)), cursor);
        EXPECT_TRUE(DestroyCursor(cursor));  // shared: it stays
        EXPECT_NE(platform::window::QtCursor(cursor), nullptr);
    }
    // A missing cursor is looked for again next time.
    write(7007, 96, 32, "0,0");
    // The failed load in the table must not have been remembered.
    EXPECT_NE(LoadCursor(nullptr, MAKEINTRESOURCE(7007)), nullptr);
    platform::window::SetSimulatedMonitors({});
    platform::window::SetResourceFolder(L"");
}

TEST_F(TwoWindows, TheLowLevelHookSeesEveryPointerMessage) {
    std::vector<std::pair<UINT, POINT>> seen;
    // The hook writes into a local list, so it has to be removed before the list goes out of
    // scope.
    const int id = platform::input::InstallMouseHook([&seen](UINT m, POINT p) { seen.push_back({m, p}); });
    Move(A(), {2, 3});
    Press(A(), {2, 3});
    Release(A(), {2, 3});
    platform::input::RemoveMouseHook(id);
    // Comes after the removal and must not be seen, so three messages remain: move, press,
    // release.
    Move(A(), {4, 4});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, WM_MOUSEMOVE);
    EXPECT_EQ(seen[2].first, WM_LBUTTONUP);
    // The hook gets screen positions, so A's point (2, 3) is mapped before it is compared.
    const QPoint g = A()->mapToGlobal(QPoint(2, 3));
    EXPECT_EQ(seen[1].second.x, g.x());
    EXPECT_EQ(seen[1].second.y, g.y());
}

}  // namespace
