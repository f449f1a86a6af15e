// CWnd's message dispatch: the standard messages cracked into the On... handlers,
// the default processing of each, and the handlers' defaults.
#include <QKeyEvent>
#include <QWidget>
#include <cstring>

#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"
#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

using platform::window::WindowEvents;

namespace {

CWnd* Wnd(uintptr_t handle) { return CWnd::FromHandle(reinterpret_cast<HWND>(handle)); }
// The halves are read as signed 16-bit numbers, since a window holding the capture gets points
// left of or above its client area: an lParam of 0x0005FFFE gives (-2, 5).
CPoint ClientPoint(LPARAM lp) { return CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); }

// Keys whose Qt processing goes with WM_CHAR (they make a character) rather than
// with WM_KEYDOWN.
bool MakesCharacter(const QKeyEvent* key) {
    // Qt gives the Delete key the text "\x7f", but Delete makes no WM_CHAR, so it counts with the
    // arrow keys, whose text is empty.
    const QString text = key->text();
    return !text.isEmpty() && text != QStringLiteral("\x7f");
}

}  // namespace

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    const LRESULT result = DispatchStandard(message, wParam, lParam, &handled);
    // The flag decides, not the result, because 0 is a proper answer to many messages. A handled
    // message reaches DefWindowProc only if its handler calls Default or its case below falls back
    // to it.
    return handled ? result : DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DispatchStandard(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = true;
    // Cut to 32 bits for the handlers that take key state, a key code or a size type; cases that
    // need the whole wParam read it directly.
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_NCCREATE: return OnNcCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_NCDESTROY: OnNcDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    // Width and height are unsigned words, unlike the signed position of WM_MOVE, so a width of
    // 40000 does not turn negative.
    case WM_SIZE: OnSize(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_WINDOWPOSCHANGING: OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    case WM_WINDOWPOSCHANGED: OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_ENABLE: OnEnable(static_cast<BOOL>(wParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), Wnd(static_cast<uintptr_t>(lParam)), HIWORD(wParam) != 0);
        return 0;
    case WM_ACTIVATEAPP: OnActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam)); return 0;
    case WM_SETFOCUS: OnSetFocus(Wnd(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(Wnd(wParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, ClientPoint(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, ClientPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, ClientPoint(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, ClientPoint(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, ClientPoint(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, ClientPoint(lParam)); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, ClientPoint(lParam)); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, ClientPoint(lParam)); return 0;
    case WM_MBUTTONUP: OnMButtonUp(flags, ClientPoint(lParam)); return 0;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(flags, ClientPoint(lParam)); return 0;
    // Windows asks for TRUE from a handled extra-button message.
    case WM_XBUTTONDOWN:
        OnXButtonDown(GET_KEYSTATE_WPARAM(wParam), GET_XBUTTON_WPARAM(wParam), ClientPoint(lParam));
        return TRUE;
    case WM_XBUTTONUP:
        OnXButtonUp(GET_KEYSTATE_WPARAM(wParam), GET_XBUTTON_WPARAM(wParam), ClientPoint(lParam));
        return TRUE;
    case WM_XBUTTONDBLCLK:
        OnXButtonDblClk(GET_KEYSTATE_WPARAM(wParam), GET_XBUTTON_WPARAM(wParam), ClientPoint(lParam));
        return TRUE;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), ClientPoint(lParam));
    case WM_MOUSEHWHEEL:
        OnMouseHWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), ClientPoint(lParam));
        return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_SETCURSOR:
        return OnSetCursor(Wnd(wParam), LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_CAPTURECHANGED: OnCaptureChanged(Wnd(static_cast<uintptr_t>(lParam))); return 0;
    case WM_KEYDOWN: OnKeyDown(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))); return 0;
    case WM_KEYUP: OnKeyUp(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))); return 0;
    case WM_CHAR: OnChar(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam))); return 0;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case WM_SYSKEYUP:
        OnSysKeyUp(flags, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case WM_GETDLGCODE: return OnGetDlgCode();
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
    case WM_COMMAND: {
        // A control's notification reaches the control first.
        if (CWnd* child = Wnd(static_cast<uintptr_t>(lParam))) {
            // When the control takes its own notification, its result is the answer and this
            // window's OnCommand never runs. Menu commands carry 0 in lParam and go straight to
            // OnCommand.
            LRESULT r = 0;
            if (child->OnChildNotify(message, wParam, lParam, &r)) return r;
        }
        return OnCommand(wParam, lParam) ? 0 : DefWindowProc(message, wParam, lParam);
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        LRESULT r = 0;
        // The sender may be this window itself, and it must not be treated as its own child; its
        // notification then goes only to OnNotify.
        if (hdr)
            if (CWnd* child = CWnd::FromHandle(hdr->hwndFrom))
                if (child != this && child->OnChildNotify(message, wParam, lParam, &r)) return r;
        // The child may have written a result before declining, so it is cleared before OnNotify
        // gets the same variable.
        r = 0;
        return OnNotify(wParam, lParam, &r) ? r : DefWindowProc(message, wParam, lParam);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        CWnd* bar = Wnd(static_cast<uintptr_t>(lParam));
        LRESULT r = 0;
        // The scroll bar gets the first chance to handle its own scrolling. A window's built-in
        // scroll bars send no handle, so the handler then sees a null bar.
        if (bar && bar->OnChildNotify(message, wParam, lParam, &r)) return r;
        if (message == WM_HSCROLL) OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
        else OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX: {
        static constexpr UINT kKinds[] = {1, 2, 3, 4, 0, 6};  // EDIT, LISTBOX, BTN, DLG, -, STATIC
        // The table is indexed by distance from WM_CTLCOLOREDIT: WM_CTLCOLORBTN is 2 further on
        // and gives kKinds[2], which is 3. The 0 stands at the scroll bar message, which has no
        // case here, so it is never read.
        const UINT kind = message == WM_CTLCOLORSTATIC ? CTLCOLOR_STATIC : kKinds[message - WM_CTLCOLOREDIT];
        return reinterpret_cast<LRESULT>(
            OnCtlColor(reinterpret_cast<CDC*>(wParam), Wnd(static_cast<uintptr_t>(lParam)), kind));
    }
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    // Despite the helper's name this point is in screen coordinates, as the default of
    // WM_RBUTTONUP sends it.
    case WM_CONTEXTMENU: OnContextMenu(Wnd(wParam), ClientPoint(lParam)); return 0;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<uintptr_t>(lParam)),
                        HIWORD(static_cast<uintptr_t>(lParam)) != 0);
        return 0;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;
    case WM_CANCELMODE: OnCancelMode(); return 0;
    // The only path that clears the flag; a new case that returns without clearing it keeps its
    // message from the default processing in WindowProc.
    default: *handled = false; return 0;
    }
}

// Repeats the default processing with the arguments of the innermost message this window is
// handling, not those its handler was called with. A handler that changes its parameters therefore
// does not change the default, and a handler called directly, outside any message, gets 0.
LRESULT CWnd::Default() {
    const platform::window::CurrentMessage* cur = platform::window::CurrentMessageOf(this);
    return cur ? DefWindowProc(cur->message, cur->wParam, cur->lParam) : 0;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a handle there is no window to act on, so this comes before the state is touched.
    if (!m_hWnd) return 0;
    platform::window::WndState& s = *state_;
    // Null when the message was sent by the program rather than translated from a Qt event; the
    // two branches below depend on that difference.
    QEvent* qt_event = platform::window::CurrentQtEvent(this, message);
    // A Qt control handles its input and painting itself.
    if (HasQtDefault() && qt_event) {
        auto* host = dynamic_cast<platform::window::WidgetHost*>(s.client.data());
        bool forward = host != nullptr;
        if (qt_event->type() == QEvent::KeyPress || qt_event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(qt_event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            const bool is_char = message == WM_CHAR || message == WM_SYSCHAR;
            // One Qt key press can stand behind both WM_KEYDOWN and WM_CHAR, and the control must
            // see it once. For the A key, MakesCharacter is true, so WM_KEYDOWN is held back and
            // WM_CHAR forwards it; for an arrow key it is the other way round. A handler that
            // skips Default on WM_CHAR thus keeps the letter out of the control. Releases are
            // always forwarded, Tab never.
            forward = forward && !tab && (key->type() == QEvent::KeyRelease || is_char == MakesCharacter(key));
        }
        // The sense is inverted: 0 means that Qt processed the event, 1 that it did not. Either
        // way the switch below is skipped, so a forwarded wheel event does not climb to the parent
        // from here.
        if (forward) return host->BaseEvent(qt_event) ? 0 : 1;
    } else if (HasQtDefault() && (message == WM_CHAR || message == WM_SYSCHAR)) {
        // A character sent by the program: the control types it as a key.
        if (auto* host = dynamic_cast<platform::window::WidgetHost*>(s.client.data())) {
            const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&wParam), 1);
            // Return, Escape and Backspace are recognised by key code, so they need one; other
            // characters go by their text alone. An 'a' (97) is typed with key 0 and text "a".
            const int key = wParam == '\r' ? Qt::Key_Return : (wParam == 27 ? Qt::Key_Escape : (wParam == 8 ? Qt::Key_Backspace : 0));
            QKeyEvent typed(QEvent::KeyPress, key, Qt::NoModifier, text.left(1));
            host->BaseEvent(&typed);
            return 0;
        }
    }
    switch (message) {
    case WM_NCCREATE: {
        // The window's text comes from its creation, as WM_SETTEXT would set it.
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Sent as a message rather than stored directly, so that a window with its own WM_SETTEXT
        // handling also sees its first text. An empty or null name sends nothing.
        if (cs && cs->lpszName && *cs->lpszName) SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs->lpszName));
        return TRUE;
    }
    // This is where closing becomes destruction: an OnClose override that does not call Default
    // keeps the window open.
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        s.text = text ? text : L"";
        // A child window only stores its text here; the title bar belongs to a top-level window's
        // frame.
        if (s.TopLevel() && s.frame) s.frame->setWindowTitle(platform::paint::ToDisplayQString(s.text));
        return TRUE;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.text.size());
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam counts the terminating null, and the check above keeps wParam - 1 from wrapping
        // round at 0. With the text "Hello" and wParam 4, n is 3: the buffer gets "Hel" and a
        // null, and 3 is returned.
        const size_t n = std::min<size_t>(s.text.size(), wParam - 1);
        std::wmemcpy(buffer, s.text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
        // Only the pointer is kept, and WM_GETFONT hands the same one back, so the CFont must
        // outlive its use by the window. A null or not yet created font leaves the widget's Qt
        // font as it was.
        s.font = reinterpret_cast<CFont*>(wParam);
        if (s.font && s.font->IsCreated()) s.client->setFont(s.font->QtFont());
        if (lParam) s.client->update();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_WINDOWPOSCHANGING: {
        // A new size is kept within the track sizes, asked anew.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Done before the resize, so the limits are current when the new size is applied. A pure
        // move skips it.
        if (pos && !(pos->flags & SWP_NOSIZE)) WindowEvents::UpdateTrackSizes(this);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        if (!(pos->flags & SWP_NOMOVE)) {
            // The client area's corner is taken to the screen and then into the parent's client
            // area; a window without a parent reports screen coordinates.
            POINT origin{0, 0};
            ClientToScreen(&origin);
            if (s.parent) s.parent->ScreenToClient(&origin);
            SendMessage(WM_MOVE, 0, MakePointLParam(origin.x, origin.y));
        }
        // The handle is tested again because a WM_MOVE handler may have destroyed the window. An
        // OnWindowPosChanged override that skips Default gets neither WM_MOVE nor WM_SIZE from
        // here.
        if (m_hWnd && !(pos->flags & SWP_NOSIZE)) {
            const UINT type = IsIconic() ? SIZE_MINIMIZED : (IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED);
            SendMessage(WM_SIZE, type, MAKELPARAM(static_cast<WORD>(s.client->width()), static_cast<WORD>(s.client->height())));
        }
        return 0;
    }
    case WM_SETCURSOR:
        // The parent decides first; else the window's class cursor.
        if (s.parent && s.parent->SendMessage(WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) platform::window::ApplyClassCursor(this);
        return FALSE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_HELP:
        // An unhandled message climbs the parent chain with its parameters unchanged until a
        // window handles it; at the top the answer is 0.
        return s.parent ? s.parent->SendMessage(message, wParam, lParam) : 0;
    case WM_CONTEXTMENU:
        return s.parent ? s.parent->SendMessage(message, wParam, lParam) : 0;
    case WM_RBUTTONUP: {
        // The button message carries client coordinates and WM_CONTEXTMENU screen ones. wParam
        // names this window and stays the same as the message climbs, so a parent can tell where
        // the click fell. An OnRButtonUp override without Default suppresses the context menu.
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(&screen);
        SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MakePointLParam(screen.x, screen.y));
        return 0;
    }
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
        // becomes 0xF060, which is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        // Goes through WM_CLOSE rather than DestroyWindow, so OnClose can still refuse.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_CANCELMODE:
        // Capture held by another window is left alone.
        if (GetCapture() == this) ReleaseCapture();
        return 0;
    default: return 0;
    }
}

// ---- the handlers' defaults ----

BOOL CWnd::OnNcCreate(CREATESTRUCTW*) { return static_cast<BOOL>(Default()); }
// The default result is 0, which lets creation continue; in Win32, -1 from WM_CREATE cancels it.
int CWnd::OnCreate(CREATESTRUCTW*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
// For a Qt control handling a Qt paint event, Default lets Qt draw the control; an override that
// skips it replaces that drawing.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnXButtonDown(UINT, UINT, CPoint) { Default(); }
void CWnd::OnXButtonUp(UINT, UINT, CPoint) { Default(); }
void CWnd::OnXButtonDblClk(UINT, UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseHWheel(UINT, short, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
// Returns FALSE instead of calling Default, because DispatchStandard itself calls DefWindowProc on
// FALSE; OnNotify works the same way.
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
// DefWindowProc has no case for the colour messages, so the default is a null brush unless a Qt
// event is forwarded.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnCancelMode() { Default(); }
