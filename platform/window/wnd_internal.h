// Inside the window layer: the state behind a CWnd, the Qt widgets that carry
// windows, and the translator between Qt events and messages. Not for the system's
// windows: they see only wnd.h and the control headers.
#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/wnd.h"

class QMenuBar;
class QPainter;
class QPaintEvent;

namespace platform::window {

// What every widget carrying a window has: its window, and access to the Qt
// processing of an event (the default of the messages a Qt control handles).
class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    virtual bool BaseEvent(QEvent* e) = 0;
    CWnd* owner = nullptr;  // null once the window is destroyed
    bool is_frame = false;  // the frame of a top-level window, not its client area
};

class WindowEvents {
public:
    // Events of a widget carrying a window, other than pointer and key input.
    static bool WidgetEvent(QWidget* widget, WidgetHost* host, QEvent* e);
    // Pointer and key input of any widget, before the widget sees it (the
    // application-wide filter); true when the event was used up.
    static bool FilterInput(QObject* receiver, QEvent* e);
    // Qt's keyboard focus moved (between widgets of this process).
    static void FocusChanged(QWidget* old_widget, QWidget* now);
    static void ApplicationActive(bool active);

    // Sends a message to a window's WindowProc with the Qt event it came from (whose
    // Qt processing is then the default).
    static LRESULT Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, QEvent* qt_event = nullptr);
    // PreTranslateMessage along the window's parent chain, then the application's
    // hook; true when one of them ate the message.
    static bool PreTranslate(MSG& msg);
    // A queued message: PreTranslate, then WindowProc. False when eaten.
    static bool DispatchQueued(MSG& msg, QEvent* qt_event = nullptr);
    // Reports a changed window rectangle (WM_WINDOWPOSCHANGED, which sends WM_MOVE
    // and WM_SIZE) and, for a top-level window on a monitor of another DPI,
    // WM_DPICHANGED.
    static void ReportGeometry(CWnd* wnd);
    // WM_SIZE and WM_MOVE right after WM_CREATE.
    static void ReportCreation(CWnd* wnd);
    // Asks a top-level window for its track sizes (WM_GETMINMAXINFO); a window the user
    // can size (WS_THICKFRAME, or neither WS_POPUP nor WS_CHILD) keeps every later size
    // within them.
    static void UpdateTrackSizes(CWnd* wnd);
    // The largest frame the window manager can give a top-level window on its monitor:
    // the work area less the decoration around the frame (none known before it is shown).
    static QSize RoomOnMonitor(const WndState& s);
    // Asks for the track sizes again when that room changed since they were applied.
    static void FollowRoomOnMonitor(CWnd* wnd);
    // The window of a widget (walking up from an inner widget of a Qt control); null
    // for widgets of no window.
    static CWnd* OwnerOf(QObject* object);
    // Forget a window that is being destroyed (capture, hover, focus).
    static void Forget(CWnd* wnd);
    static WndState& State(CWnd* wnd);
};

template <class Base>
class HostedWidget : public Base, public WidgetHost {
public:
    using Base::Base;
    bool BaseEvent(QEvent* e) override { return Base::event(e); }

protected:
    bool event(QEvent* e) override { return WindowEvents::WidgetEvent(this, this, e); }
};

struct WndState {
    CWnd* self = nullptr;
    QPointer<QWidget> client;  // the window's client area
    QPointer<QWidget> frame;   // a top-level window's frame; the client for child windows
    QPointer<QMenuBar> menu_bar;
    CMenu* menu = nullptr;
    CWnd* parent = nullptr;  // WS_CHILD windows
    CWnd* owner = nullptr;   // top-level windows
    std::vector<CWnd*> children;
    DWORD style = 0;
    DWORD ex_style = 0;
    int id = 0;
    std::wstring text;
    CFont* font = nullptr;
    UINT class_style = CS_DBLCLKS;
    HCURSOR class_cursor = nullptr;
    bool creating = false;
    bool destroying = false;
    bool applying_geometry = false;  // SetWindowPos is changing the widget: one report at its end
    bool reported = false;
    RECT reported_rect{};  // as last reported by WM_WINDOWPOSCHANGED
    QSize reported_client;
    UINT dpi_x = 96, dpi_y = 96;  // top-level windows
    QSize track_room;             // the room on the monitor the track sizes were fitted to
    QSize track_minimum;          // the minimum track size as the window last asked for it
    bool track_leave = false;
    bool accept_files = false;
    // Painting.
    QRegion invalid;
    QRegion validated;  // since the last paint: what Qt may still ask for needs no painting
    bool erase = true;  // the first paint erases, as after every resize
    bool painting = false;
    QRegion paint_region;
    std::unique_ptr<QPainter> paint_painter;
    std::unique_ptr<CDC> paint_dc;

    // Lays out a top-level frame: the menu bar on top, the client area below.
    void LayoutFrame();
    // Gives the widgets the window's WS_DISABLED: a top-level window's client area and
    // menu bar, a child window's widget.
    void ApplyEnabled();
    // Moves a child window in its parent's z-order to just below a sibling, or to the
    // top (null); Qt draws and hit-tests the widgets in the same order.
    void PlaceInZOrder(CWnd* above);
    // The window rectangle (parent client or screen coordinates) and client size.
    RECT CurrentRect() const;
    bool TopLevel() const { return (style & WS_CHILD) == 0; }
};

// The message each window is handling, innermost last (one chain per thread).
struct CurrentMessage {
    CWnd* wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    QEvent* qt_event;  // the Qt event the message came from, if any
    CurrentMessage* prev;
};
// The innermost message being handled by the window; null when none.
const CurrentMessage* CurrentMessageOf(const CWnd* wnd);
// The Qt event the window's current message of that number came from; null when none.
QEvent* CurrentQtEvent(const CWnd* wnd, UINT message);
// Whether Qt is painting a window of this thread (a WM_PAINT is being handled).
bool PaintInProgress();

// The UI thread's message queue and loop (ui_loop.cpp).
bool IsUiThread();
void EnsureUi();
DWORD MessageTime();
// The application-wide PreTranslateMessage (after the window chain); true eats.
bool AppPreTranslate(MSG* msg);
// Removes every queued message of a destroyed window.
void DropQueuedMessages(HWND hwnd);

// Handles (wnd_handles.cpp).
HWND RegisterWindowHandle(CWnd* wnd);
void UnregisterWindowHandle(HWND hwnd);
CWnd* LookupWindow(HWND hwnd);
// The handle of a window object, from any thread (m_hWnd is the UI thread's to read).
HWND HandleOf(const CWnd* wnd);

// Timers (timers.cpp): a destroyed window's timers stop; a Qt timer of the window's
// widget that is one of its timers sends WM_TIMER (true).
void StopTimers(HWND hwnd);
bool FireQtTimer(CWnd* wnd, int qt_id);

// Class registry (wnd.cpp).
void LookupWndClass(const wchar_t* name, UINT* class_style, HCURSOR* cursor);

// Pointer position last seen (screen), kept by the input translator.
POINT LastCursorPos();
// The window that gets the pointer: the capture holder, else the window under the
// pointer; null when neither.
CWnd* PointerWindow();
// The cursor a window shows by default (its class cursor; the arrow without one).
void ApplyClassCursor(CWnd* wnd);

inline WndState& WindowEvents::State(CWnd* wnd) { return *wnd->state_; }

}  // namespace platform::window
