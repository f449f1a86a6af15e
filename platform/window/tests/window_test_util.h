// Windows that record the messages they get, and pointer/key input sent the way Qt
// delivers it, for the window layer's message-sequence tests.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window/timer_clock.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd.h"

namespace wtest {

// Being static in an inline function, this is one log for the whole test program. Entries from
// several windows land in it in the order they were handled, and they stay until a test clears it.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline std::string MessageName(UINT m) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"},
        {WM_SIZE, "SIZE"}, {WM_MOVE, "MOVE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"},
        {WM_ENABLE, "ENABLE"}, {WM_PAINT, "PAINT"}, {WM_CLOSE, "CLOSE"}, {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_SETCURSOR, "SETCURSOR"}, {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"},
        {WM_LBUTTONUP, "LBUTTONUP"}, {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "RBUTTONDOWN"},
        {WM_RBUTTONUP, "RBUTTONUP"}, {WM_MBUTTONDOWN, "MBUTTONDOWN"}, {WM_MBUTTONUP, "MBUTTONUP"},
        {WM_XBUTTONDOWN, "XBUTTONDOWN"}, {WM_XBUTTONUP, "XBUTTONUP"}, {WM_XBUTTONDBLCLK, "XBUTTONDBLCLK"},
        {WM_MOUSEWHEEL, "MOUSEWHEEL"}, {WM_MOUSEHWHEEL, "MOUSEHWHEEL"}, {WM_MOUSELEAVE, "MOUSELEAVE"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"}, {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"},
        {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"}, {WM_SYSCHAR, "SYSCHAR"}, {WM_TIMER, "TIMER"},
        {WM_COMMAND, "COMMAND"}, {WM_NOTIFY, "NOTIFY"}, {WM_HSCROLL, "HSCROLL"}, {WM_VSCROLL, "VSCROLL"},
        {WM_CONTEXTMENU, "CONTEXTMENU"}, {WM_WINDOWPOSCHANGED, "WINDOWPOSCHANGED"},
        {WM_WINDOWPOSCHANGING, "WINDOWPOSCHANGING"}, {WM_GETMINMAXINFO, "GETMINMAXINFO"},
        {WM_DROPFILES, "DROPFILES"}, {WM_INITMENUPOPUP, "INITMENUPOPUP"}, {WM_DPICHANGED, "DPICHANGED"},
        {WM_ACTIVATE, "ACTIVATE"}, {WM_CANCELMODE, "CANCELMODE"}, {WM_ERASEBKGND, "ERASEBKGND"},
        {WM_INITDIALOG, "INITDIALOG"}};
    // Messages missing from the table still get a usable name: WM_USER + 5 reads "USER+5".
    auto it = names.find(m);
    return it != names.end() ? it->second : (m >= WM_USER && m < 0x8000 ? "USER+" + std::to_string(m - WM_USER)
                                                                         : "0x" + std::to_string(m));
}

// The range takes in WM_MOUSEWHEEL, which lies between the button messages; WM_MOUSEHWHEEL comes
// just after WM_XBUTTONDBLCLK and has to be named on its own.
inline bool IsPointerMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_XBUTTONDBLCLK) || m == WM_MOUSEHWHEEL;
}

// A custom window that logs "<name> <MESSAGE> [details]" for the messages it is told to
// watch, and runs an action for some of them.
class Recorder : public CWnd {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    std::vector<UINT> watch;                             // empty: the input messages
    std::map<UINT, std::function<void(WPARAM, LPARAM)>> on;  // run before the default
    std::map<UINT, LRESULT> answer;                      // handled: this result, no default

    // WS_CHILD is added here, but a caller's own style replaces the default, so it must include
    // WS_VISIBLE if the child is to show.
    BOOL CreateChild(CWnd* parent, RECT r, UINT id = 1, DWORD ex_style = 0, DWORD style = WS_VISIBLE) {
        return CreateEx(ex_style, nullptr, nullptr, WS_CHILD | style, r, parent, id);
    }
    BOOL CreateTop(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, CWnd* owner = nullptr) {
        return CreateEx(0, nullptr, nullptr, style, r, owner, 0);
    }

protected:
    // Logging comes first, so the entry stands before anything the action causes. The answer is
    // looked up after the action has run, so an action can set the answer to its own message. The
    // action is called in place in the map and must not erase or replace its own entry.
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (Watched(m)) Log().push_back(Describe(m, wp, lp));
        if (auto it = on.find(m); it != on.end()) it->second(wp, lp);
        if (auto it = answer.find(m); it != answer.end()) return it->second;
        return CWnd::WindowProc(m, wp, lp);
    }

private:
    bool Watched(UINT m) const {
        // A filled list replaces this default set and does not add to it. Focus, timer and size
        // messages, for example, are logged only when listed.
        if (watch.empty())
            return IsPointerMessage(m) || m == WM_SETCURSOR || m == WM_MOUSELEAVE || m == WM_CAPTURECHANGED ||
                   (m >= WM_KEYDOWN && m <= WM_SYSCHAR) || m == WM_CONTEXTMENU;
        for (UINT w : watch)
            if (w == m) return true;
        return false;
    }
    // Builds the line that tests compare. A left press at 5,7 in a window named "a" gives "a
    // LBUTTONDOWN 5,7 mk1", where 1 is MK_LBUTTON.
    std::string Describe(UINT m, WPARAM wp, LPARAM lp) const {
        std::string s = name_ + " " + MessageName(m);
        // Wheel messages are left out because their position is in screen coordinates, which would
        // vary with where the window stands.
        if (IsPointerMessage(m) && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL)
            s += " " + std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)) + " mk" +
                 std::to_string(GET_KEYSTATE_WPARAM(wp));
        if (m >= WM_XBUTTONDOWN && m <= WM_XBUTTONDBLCLK) s += " x" + std::to_string(GET_XBUTTON_WPARAM(wp));
        if (m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL) s += " " + std::to_string(GET_WHEEL_DELTA_WPARAM(wp));
        // The high word of lParam is the mouse message that caused the cursor query, as in "a
        // SETCURSOR MOUSEMOVE".
        if (m == WM_SETCURSOR) s += " " + MessageName(HIWORD(static_cast<uintptr_t>(lp)));
        if (m >= WM_KEYDOWN && m <= WM_SYSCHAR) s += " " + std::to_string(wp);
        if (m == WM_CAPTURECHANGED) {
            // lParam is the window that gains the capture. The cast holds only if that window is a
            // Recorder, so tests that log this message must not give the capture to another kind
            // of CWnd.
            CWnd* w = CWnd::FromHandle(reinterpret_cast<HWND>(lp));
            s += w ? " to " + static_cast<Recorder*>(w)->name_ : " to none";
        }
        if (m == WM_SETFOCUS || m == WM_KILLFOCUS) {
            // wParam is the other side of the change: the window losing focus for WM_SETFOCUS, the
            // one gaining it for WM_KILLFOCUS. It too must be a Recorder or none.
            CWnd* w = CWnd::FromHandle(reinterpret_cast<HWND>(wp));
            s += w ? " " + static_cast<Recorder*>(w)->name_ : " none";
        }
        if (m == WM_TIMER || m == WM_ENABLE) s += " " + std::to_string(wp);
        return s;
    }
    std::string name_;
};

// A fixed number of rounds, so that work queued by a handler in one round can still be delivered
// in a later one.
inline void Pump() {
    for (int i = 0; i < 5; ++i) platform::window::PumpMessages();
}

// The timers' manual clock while it lives: no timer fires until Advance moves the time on.
struct ManualTimerClock {
    ManualTimerClock() { platform::window::UseManualTimerClock(true); }
    // Goes back to the real clock whatever was set before, so two of these must not overlap: the
    // end of the first would end manual time for the other.
    ~ManualTimerClock() { platform::window::UseManualTimerClock(false); }
    // A copy would switch the real clock back on when it died, while the original still lived.
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;
    void Advance(UINT ms) { platform::window::AdvanceTimerClock(ms); }
};

// Pointer input as Qt delivers it: to the widget under the pointer, or while a button
// is down to the widget where it went down, with the position in that widget.
inline ulong& Clock() {
    // One running time for the mouse helpers, so that timestamps keep rising from one event to the
    // next, whichever widget gets it.
    static ulong t = 100000;
    return t;
}
// Delivers the event synchronously: the handlers have run by the time this returns. `pos` is in
// the widget's coordinates and the global position is derived from it. `advance` is the gap in
// milliseconds since the previous mouse event; the default keeps two presses too far apart for a
// usual double click, so pass a small one to bring them close.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      ulong advance = 1000, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Clock() += advance;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    e.setTimestamp(Clock());
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, ulong advance = 1000) {
    // Qt's button state is the one after the event, so a press includes its own button and a
    // release leaves it out. These helpers therefore suit one button at a time; use SendMouse for
    // chords.
    SendMouse(w, QEvent::MouseButtonPress, p, b, b, advance);
}
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, 10);
}
inline void DoubleClickEvent(QWidget* w, QPoint p) {
    // Qt sends this in place of the second press, so a full double click is Press, Release,
    // DoubleClickEvent, Release. It carries the same timestamp as the event before it.
    SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, 0);
}
inline void Move(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
    // A move has no button of its own; pass `held` to make it a drag.
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held, 10);
}
inline void Wheel(QWidget* w, QPoint p, int delta) {
    // `delta` is Qt's vertical angle delta, 120 for one notch of a common wheel, positive when
    // turned away from the user.
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace wtest
