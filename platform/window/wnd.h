// CWnd: a plain C++ object that creates, owns and destroys one window, a Qt widget.
// The object outlives its window: members by value work, and a destroyed window
// leaves the object usable (m_hWnd null). Messages keep their Windows numbers and
// meaning; WindowProc dispatches the standard ones to the virtual On... handlers
// below, and a class overrides the handlers it handles (and WindowProc for its own
// private messages). Handlers that do not handle a message call the base handler,
// which runs the default processing of the message being handled.
//
// UI thread only, except PostMessage (any thread) and SendMessage from another
// thread, which waits until the UI thread has handled the message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/control_constants.h"
#include "platform/window/wnd_constants.h"
#include "platform/window/wnd_types.h"

class QWidget;
class QEvent;
class CDC;
class CFont;
class CMenu;
using HBRUSH = class CBrush*;

namespace platform::window {
struct WndState;
class WindowEvents;
}

class CWnd {
public:
    HWND m_hWnd = nullptr;

    CWnd();
    // Destroys a window that still exists (its handlers run as those of CWnd).
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object of a live window; null for a window that is gone or a null handle.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // ---- creation and destruction ----
    // Creates the window: WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_CREATE, then
    // WM_SIZE and WM_MOVE, then shown when the style has WS_VISIBLE. A window without
    // WS_CHILD is top-level; its parent, when given, owns it. The class name chooses
    // the class style and cursor registered with RegisterWndClass (none: CS_DBLCLKS
    // and the arrow). False when WM_NCCREATE returns 0 or WM_CREATE returns -1.
    virtual BOOL CreateEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id, void* param = nullptr);
    virtual BOOL Create(const wchar_t* class_name, const wchar_t* window_name, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* param = nullptr);
    // WM_DESTROY to the window and then to its descendants (parents first), then
    // WM_NCDESTROY children first; capture, focus and timers go with the window.
    virtual BOOL DestroyWindow();
    // Called after WM_NCDESTROY; the object is no longer attached.
    virtual void PostNcDestroy() {}

    // ---- messages ----
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Dispatches the standard messages to the On... handlers; anything else goes to
    // DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of a message (the platform's, or the Qt control's).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();
    // Sees every queued message (input, timers, posted messages) addressed to this
    // window or a descendant before it is dispatched; TRUE eats it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // A control's view of its parent's WM_COMMAND / WM_NOTIFY / scroll message about
    // it; TRUE when handled (the parent's handler then does not run).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // ---- hierarchy ----
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    // The window itself when top-level, else the nearest top-level ancestor.
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT relation) const;
    // Children in z-order, the top one first (a new child goes below its siblings).
    std::vector<CWnd*> GetChildren() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    BOOL IsChild(const CWnd* wnd) const;
    CWnd* SetParent(CWnd* parent);

    // ---- styles ----
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    // ---- geometry (window rectangles in the parent's client coordinates for child
    // windows, in screen coordinates for top-level ones; client rectangles from 0, 0) ----
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;  // screen coordinates
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void MapWindowPoints(CWnd* to, POINT* points, UINT count) const;
    void MapWindowPoints(CWnd* to, RECT* rect) const;
    // Sends WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED (whose default sends WM_MOVE
    // and WM_SIZE) before it returns. Unless SWP_NOZORDER, a child window goes to the top
    // of its siblings (insert_after null) or just below the sibling insert_after.
    BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    // The window and every ancestor have WS_VISIBLE.
    BOOL IsWindowVisible() const;
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    // Centres a top-level window on its owner (or the alternate), kept on the monitor.
    void CenterWindow(CWnd* alternate = nullptr);
    // The DPI of the window's top-level window (the monitor's when it was created or
    // last got WM_DPICHANGED).
    UINT GetDpiForWindow() const;

    // ---- text and font ----
    void SetWindowText(const wchar_t* text);
    void SetWindowText(const std::wstring& text) { SetWindowText(text.c_str()); }
    std::wstring GetWindowText() const;
    void GetWindowText(std::wstring& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // ---- state: enabling, focus, capture, activation ----
    // Changes this window's own state only: a child keeps its own state when its
    // parent is disabled, and gets no input while any ancestor is disabled. Sends
    // WM_ENABLE to this window when its state changes. Returns the previous disabled state.
    BOOL EnableWindow(BOOL enable = TRUE);
    // This window's own state.
    BOOL IsWindowEnabled() const;
    // WM_KILLFOCUS to the window losing the focus, then WM_SETFOCUS; returns the
    // previous focus window.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // Mouse input goes to this window until released; the previous capture window gets
    // WM_CAPTURECHANGED.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();
    static CWnd* GetActiveWindow();
    CWnd* SetActiveWindow();
    BOOL SetForegroundWindow();
    void BringWindowToTop();

    // ---- painting ----
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    // The area waiting to be painted (during a paint: the area being painted).
    BOOL GetUpdateRect(RECT* rect, BOOL erase = FALSE);
    // Paints now what is waiting to be painted.
    void UpdateWindow();
    // Only during WM_PAINT: a DC on the window, clipped to the paint area.
    CDC* BeginPaint(PAINTSTRUCT* paint);
    void EndPaint(const PAINTSTRUCT* paint);

    // ---- timers ----
    // WM_TIMER with the caller's id every `elapse` ms; an id already running restarts.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // ---- input helpers ----
    // TME_LEAVE: WM_MOUSELEAVE when the pointer leaves the window (at once when it is
    // not over it); TME_CANCEL stops tracking.
    static BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
    void DragAcceptFiles(BOOL accept = TRUE);
    // The next control of a dialog-like window in Tab order (WS_TABSTOP, visible and
    // enabled), searching into WS_EX_CONTROLPARENT children; wraps around.
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;

    // ---- menus ----
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    void DrawMenuBar();

    // ---- access to the Qt side ----
    // The widget that is the window's client area; null without a window.
    QWidget* GetWidget() const;
    // The outermost widget (the frame of a top-level window, else the client widget).
    QWidget* GetFrameWidget() const;

protected:
    // The client widget of a new window. The base makes a custom-drawn widget; the
    // standard controls make their Qt control. Ownership passes to the layer.
    virtual QWidget* CreateNativeWidget(QWidget* parent);
    // Called after the widget exists and before WM_NCCREATE (controls connect signals).
    virtual void OnNativeWidgetCreated() {}
    // True for windows whose default processing is a Qt control's.
    virtual bool HasQtDefault() const { return false; }
    // Extra Qt window flags of a top-level window's frame (dialogs ask for Qt::Dialog).
    virtual int FrameFlags() const { return 0; }
    // The window's style or extended style bits changed (ModifyStyle, ModifyStyleEx): a
    // Qt control follows them.
    virtual void OnStyleChanged(DWORD /*old_style*/) {}

    // ---- handlers of the standard messages ----
    virtual BOOL OnNcCreate(CREATESTRUCTW* cs);
    virtual int OnCreate(CREATESTRUCTW* cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnWindowPosChanging(WINDOWPOS* pos);
    virtual void OnWindowPosChanged(WINDOWPOS* pos);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnEnable(BOOL enable);
    virtual void OnClose();
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual void OnActivateApp(BOOL active, DWORD thread_id);
    virtual void OnSetFocus(CWnd* old_focus);
    virtual void OnKillFocus(CWnd* new_focus);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonDblClk(UINT flags, CPoint point);
    // The extra buttons (back, forward): button is XBUTTON1 or XBUTTON2.
    virtual void OnXButtonDown(UINT flags, UINT button, CPoint point);
    virtual void OnXButtonUp(UINT flags, UINT button, CPoint point);
    virtual void OnXButtonDblClk(UINT flags, UINT button, CPoint point);
    // point in screen coordinates; TRUE when handled (else the parent is asked).
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnMouseHWheel(UINT flags, short delta, CPoint point);
    virtual void OnMouseLeave();
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message);
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
    virtual UINT OnGetDlgCode();
    virtual void OnTimer(UINT_PTR id);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scroll_bar);
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color);
    virtual void OnDropFiles(HDROP drop);
    virtual void OnContextMenu(CWnd* wnd, CPoint point);
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    virtual void OnCancelMode();

private:
    friend class platform::window::WindowEvents;
    friend struct platform::window::WndState;
    LRESULT DispatchStandard(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    void DestroyTree();

    std::unique_ptr<platform::window::WndState> state_;
};

// Registers a window class: its class style (CS_DBLCLKS gives double-click messages)
// and cursor. Returns the class name, the same for the same settings.
const wchar_t* RegisterWndClass(UINT class_style, HCURSOR cursor);

// Windows at a screen point: the deepest visible window of this process, or null.
CWnd* WindowFromPoint(POINT screen_point);
// Pointer buttons (VK_LBUTTON .. VK_XBUTTON2) and modifiers: the high bit (0x8000) when down.
short GetKeyState(int virtual_key);
POINT GetCursorPos();
// Screen size, and the sizes of system parts (scroll bars, icons, check marks) at the
// system DPI (the primary monitor's); 0 for indexes not kept.
int GetSystemMetrics(int index);
UINT GetDoubleClickTime();
