// Pointer, wheel and key input from Qt, turned into the messages the system's
// windows expect: WM_SETCURSOR before pointer messages, double clicks on windows
// whose class asks for them, capture, WM_MOUSELEAVE for windows that track the
// pointer, WM_KEYDOWN followed by WM_CHAR, and PreTranslateMessage along the window
// chain for every queued message. Also keyboard focus and activation.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>

#include "platform/window/cursors.h"
#include "platform/window/mouse_hook.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

// The input state shared by the filters and the CWnd methods below. Windows are kept as handles
// and resolved with LookupWindow when needed, because a message handler may destroy a window
// between two uses.
struct InputState {
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND hover = nullptr;  // the window under the pointer (when nothing captures it)
    POINT cursor{0, 0};
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    // The last press of each button, for double clicks.
    struct Press {
        DWORD time = 0;
        POINT pos{0, 0};
        HWND hwnd = nullptr;
        // Keeps the third press of a quick series from counting as another double click.
        bool was_double = false;
        bool pending = false;  // pressed, not yet released
    } press[5];
};

InputState& In() {
    static InputState state;
    return state;
}

// Left, right, middle, back (XBUTTON1), forward (XBUTTON2); -1 for the buttons
// beyond those, which have no messages.
int ButtonIndex(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: return -1;
    }
}

// The low word of a mouse message's wParam. Left button with Shift gives MK_LBUTTON | MK_SHIFT, 1
// | 4 = 5.
UINT MkFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT mk = 0;
    if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
    if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
    if (buttons & Qt::BackButton) mk |= MK_XBUTTON1;
    if (buttons & Qt::ForwardButton) mk |= MK_XBUTTON2;
    if (mods & Qt::ShiftModifier) mk |= MK_SHIFT;
    if (mods & Qt::ControlModifier) mk |= MK_CONTROL;
    return mk;
}

// These tables are indexed by ButtonIndex. Both extra buttons share one message, so kXButton has
// to tell them apart.
constexpr UINT kDown[5] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
constexpr UINT kUp[5] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
constexpr UINT kDouble[5] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_XBUTTONDBLCLK, WM_XBUTTONDBLCLK};
// The high word of an extra button's wParam names the button.
constexpr WORD kXButton[5] = {0, 0, 0, XBUTTON1, XBUTTON2};

// The window under the pointer changes: the one it left is told, if it asked.
void HoverTo(CWnd* under) {
    InputState& in = In();
    const HWND now = under ? under->m_hWnd : nullptr;
    if (in.hover == now) return;
    CWnd* left = LookupWindow(in.hover);
    // Stored before the message goes out, so that a handler sees the new state and a nested call
    // for the same window returns at once.
    in.hover = now;
    PlaceCursorOverlay();
    if (!left || !left->m_hWnd || !WindowEvents::State(left).track_leave) return;
    // A tracking request is good for one WM_MOUSELEAVE; the window has to call TrackMouseEvent
    // again for the next.
    WindowEvents::State(left).track_leave = false;
    MSG msg{left->m_hWnd, WM_MOUSELEAVE, 0, 0, MessageTime(), in.cursor};
    WindowEvents::DispatchQueued(msg);
}

// Virtual key of a Qt key (US layout for the punctuation of shifted keys).
UINT VirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
    // Qt uses the same key code for both rows of digits; the keypad modifier alone tells
    // VK_NUMPAD5 from '5'.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // Virtual keys name the physical key, not its character: on a US keyboard the asterisk of the
    // main block is Shift+8, hence '8'. The shifted digits further down follow the same rule.
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

// The keys for which FilterKey sets bit 24 of lParam. VK_LEFT to VK_DOWN is a run of four: left,
// up, right, down.
bool IsExtendedKey(UINT vk) {
    return vk == VK_INSERT || vk == VK_DELETE || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
           (vk >= VK_LEFT && vk <= VK_DOWN) || vk == VK_DIVIDE;
}

// True for the widget that stands for the window's own client area; false for its frame and for Qt
// widgets inside it, whose events Qt should go on handling.
bool OwnWidget(QWidget* w, CWnd* owner) {
    auto* host = dynamic_cast<WidgetHost*>(w);
    return host && !host->is_frame && host->owner == owner;
}

// Whether a window and all its ancestors take input.
bool TakesInput(CWnd* wnd) { return wnd && wnd->m_hWnd && wnd->GetWidget() && wnd->GetWidget()->isEnabled(); }

// Routes one mouse event: records the pointer, calls the hooks, picks the target, works out double
// clicks, then sends WM_SETCURSOR and the message itself. Returns false to leave the event to Qt,
// true when it was used or swallowed.
bool FilterMouse(QWidget* w, QMouseEvent* me) {
    InputState& in = In();
    const QPoint global = me->globalPosition().toPoint();
    in.cursor = {global.x(), global.y()};
    in.modifiers = me->modifiers();
    const QEvent::Type type = me->type();
    // A move has no button and borrows index 0. That is harmless because kXButton[0] is 0 and the
    // press record is changed only by presses and releases.
    const int bi = type == QEvent::MouseMove ? 0 : ButtonIndex(me->button());
    if (bi < 0) return false;
    UINT message = WM_MOUSEMOVE;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) message = kDown[bi];
    if (type == QEvent::MouseButtonRelease) message = kUp[bi];
    // Hooks run before any routing, so they also see events that Qt's controls will handle. Double
    // clicks are not worked out yet: a hook gets the plain down message.
    platform::input::CallMouseHooks(message, in.cursor);

    CWnd* owner = WindowEvents::OwnerOf(w);
    CWnd* capture = LookupWindow(in.capture);
    // While a window has the capture this test is skipped, so even events over a Qt control go to
    // the capturing window.
    if (!capture && (!owner || !OwnWidget(w, owner))) {
        // A widget of Qt's own, or inside a Qt control: Qt handles it.
        HoverTo(owner);
        if (!owner && type == QEvent::MouseMove) ShowWidgetCursor(w->cursor());
        return false;
    }
    CWnd* target = capture;
    if (!target) {
        target = owner;
        // Qt keeps sending to the pressed widget; Windows sends to the window under the pointer.
        if (!w->rect().contains(me->position().toPoint())) target = WindowFromPoint(in.cursor);
        HoverTo(target);
    }
    // Input for a disabled window is swallowed, not passed on to Qt. This is what keeps the mouse
    // off the owner of a modal dialog.
    if (!TakesInput(target)) return true;

    // Button state and double clicks.
    InputState::Press& p = in.press[bi];
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const bool class_doubles = (WindowEvents::State(target).class_style & CS_DBLCLKS) != 0;
        if (type == QEvent::MouseButtonDblClick) {
            // Qt reports the second press of a double click twice: as a press (handled
            // then) and as this event; on its own (synthesised input) it stands for the press.
            if (p.pending) return true;
            // No press came first, so this event does the press's work, including the button state
            // and pending flag set below.
            message = class_doubles ? kDouble[bi] : kDown[bi];
            p.was_double = true;
        } else {
            // Presses at 1000, 1300, 1500 and 1700 ms, on one spot with an interval of 400, give
            // down, double, down, double: the third is refused by was_double, which it then
            // clears. The unsigned difference now - p.time also holds when the 32-bit time wraps.
            const DWORD now = static_cast<DWORD>(me->timestamp());
            const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
            const bool doubled = class_doubles && !p.was_double && p.hwnd == target->m_hWnd &&
                                 now - p.time <= static_cast<DWORD>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                                 std::abs(in.cursor.x - p.pos.x) <= distance && std::abs(in.cursor.y - p.pos.y) <= distance;
            if (doubled) message = kDouble[bi];
            p.was_double = doubled;
            p.time = now;
        }
        p.pos = in.cursor;
        p.hwnd = target->m_hWnd;
        p.pending = true;
        // Updated before MkFlags is called, so a press message includes its own button and a
        // release message no longer does, as on Windows.
        in.buttons |= me->button();
    } else if (type == QEvent::MouseButtonRelease) {
        p.pending = false;
        in.buttons &= ~me->button();
    }

    POINT client = in.cursor;
    target->ScreenToClient(&client);
    // A captured pointer gets no WM_SETCURSOR, so the cursor stays as the capturing window set it.
    if (!capture) {
        const HWND hwnd = target->m_hWnd;
        WindowEvents::Deliver(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                              MAKELPARAM(HTCLIENT, static_cast<WORD>(message)));
        // The WM_SETCURSOR handler may have destroyed the target. The handle was saved beforehand,
        // so it can be looked up without touching the object.
        if (LookupWindow(hwnd) != target) return true;
    }
    const WPARAM wp = MAKEWPARAM(static_cast<WORD>(MkFlags(in.buttons, in.modifiers)), kXButton[bi]);
    MSG msg{target->m_hWnd, message, wp, MakePointLParam(client.x, client.y), static_cast<DWORD>(me->timestamp()),
            in.cursor};
    // The Qt event goes along only when the target is the very widget that received it; its local
    // position would be wrong for another window.
    WindowEvents::DispatchQueued(msg, target == owner && OwnWidget(w, owner) ? me : nullptr);
    return true;
}

// Sends the wheel to the capturing window, else to the window that owns the widget. Returns false
// when Qt should scroll its own control.
bool FilterWheel(QWidget* w, QWheelEvent* we) {
    InputState& in = In();
    const QPoint global = we->globalPosition().toPoint();
    in.cursor = {global.x(), global.y()};
    in.modifiers = we->modifiers();
    CWnd* owner = WindowEvents::OwnerOf(w);
    CWnd* target = LookupWindow(in.capture);
    if (!target) target = owner;
    if (!target) return false;
    const QPoint delta = we->angleDelta();
    const bool horizontal = delta.y() == 0 && delta.x() != 0;
    // Qt counts a turn to the left as positive, Windows a turn to the right, hence the sign
    // change: x = -120 becomes WM_MOUSEHWHEEL with 120. If both axes moved, only the vertical part
    // is sent.
    const short amount = static_cast<short>(horizontal ? -delta.x() : delta.y());
    // Wheel messages carry screen coordinates, unlike the client coordinates of the other mouse
    // messages.
    MSG msg{target->m_hWnd, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
            MAKEWPARAM(static_cast<WORD>(MkFlags(in.buttons, in.modifiers)), static_cast<WORD>(amount)),
            MakePointLParam(in.cursor.x, in.cursor.y), static_cast<DWORD>(we->timestamp()), in.cursor};
    if (target == owner && !OwnWidget(w, owner)) {
        // Inside a Qt control (a list's viewport): Qt scrolls it unless a window eats the message.
        return WindowEvents::PreTranslate(msg);
    }
    if (!TakesInput(target)) return true;
    WindowEvents::DispatchQueued(msg, target == owner ? we : nullptr);
    return true;
}

// Turns a Qt key event into a key message and, for a press, the character messages that follow it.
// Keys go to the owner of the widget Qt sent them to, not to the handle in the shared focus state.
bool FilterKey(QWidget* w, QKeyEvent* ke) {
    InputState& in = In();
    in.modifiers = ke->modifiers();
    CWnd* owner = WindowEvents::OwnerOf(w);
    if (!owner) return false;
    const bool press = ke->type() == QEvent::KeyPress;
    const bool own = OwnWidget(w, owner);
    if (!press && ke->isAutoRepeat()) return own;  // Windows repeats presses only
    const UINT vk = VirtualKey(ke);
    // With Alt held, or for F10, Windows uses the WM_SYS variants, for the characters too.
    const bool sys = (ke->modifiers() & Qt::AltModifier) || vk == VK_F10;
    // Packs lParam: repeat count 1 in the low word, scan code in bits 16 to 23, then flags for
    // extended key (24), Alt (29), key already down (30) and release (31). Releasing a plain key
    // with scan code 0x1E gives 0xC01E0001.
    LPARAM lp = 1 | ((ke->nativeScanCode() & 0xFF) << 16);
    if (IsExtendedKey(vk)) lp |= 1 << 24;
    if (ke->modifiers() & Qt::AltModifier) lp |= 1 << 29;
    if (!press || ke->isAutoRepeat()) lp |= 1 << 30;
    if (!press) lp |= static_cast<LPARAM>(1u << 31);
    const HWND hwnd = owner->m_hWnd;
    MSG msg{hwnd, press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP), vk, lp,
            static_cast<DWORD>(ke->timestamp()), in.cursor};
    // A Qt control's inner widget: the chain may eat the key, else Qt handles it.
    if (!own) return WindowEvents::PreTranslate(msg);
    if (!TakesInput(owner)) return true;
    // A false result from the dispatch ends the key here without characters, and a release makes
    // none in any case.
    if (!WindowEvents::DispatchQueued(msg, ke) || !press) return true;
    // The characters of the key, as TranslateMessage makes them, while the window lives:
    // a handler may have destroyed it, and an object that deletes itself with it.
    const QString text = ke->text();
    // Qt gives the Delete key the text 0x7F, but on Windows that key makes no WM_CHAR.
    if (text.isEmpty() || text == QStringLiteral("\x7f")) return true;
    bool first = true;
    // One message for each code point, so a character beyond 16 bits arrives whole and not as two
    // surrogates.
    for (const char32_t c : text.toUcs4()) {
        if (!LookupWindow(hwnd)) break;
        MSG ch{hwnd, sys ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), lp, msg.time, in.cursor};
        WindowEvents::DispatchQueued(ch, first ? ke : nullptr);
        first = false;
    }
    return true;
}

}  // namespace

POINT LastCursorPos() { return In().cursor; }

// The capturing window comes first, because hover is not kept up to date while the pointer is
// captured.
CWnd* PointerWindow() {
    CWnd* capture = LookupWindow(In().capture);
    return capture ? capture : LookupWindow(In().hover);
}

void ApplyClassCursor(CWnd* wnd) {
    if (wnd && wnd->m_hWnd) SetCursor(WindowEvents::State(wnd).class_cursor);
}

// The entry point for widget events, sorted by type to the filters above. True means the event was
// used and Qt should not handle it.
bool WindowEvents::FilterInput(QObject* receiver, QEvent* e) {
    if (!receiver->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(receiver);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const bool used = FilterMouse(w, static_cast<QMouseEvent*>(e));
        PlaceCursorOverlay();  // a cursor drawn over the window follows the pointer
        return used;
    }
    case QEvent::Wheel: return FilterWheel(w, static_cast<QWheelEvent*>(e));
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return FilterKey(w, static_cast<QKeyEvent*>(e));
    case QEvent::Leave: {
        // The pointer left a window's own widget (for a window beyond it the move that
        // follows says where it went).
        CWnd* owner = OwnerOf(w);
        // Ignored during capture; ReleaseCapture works out the hovered window afterwards and sends
        // the delayed WM_MOUSELEAVE.
        if (owner && OwnWidget(w, owner) && In().hover == owner->m_hWnd && !In().capture) HoverTo(nullptr);
        return false;
    }
    default: return false;
    }
}

// Turns a focus change in Qt into WM_KILLFOCUS and WM_SETFOCUS. Focus moving between widgets of
// one window changes nothing here.
void WindowEvents::FocusChanged(QWidget*, QWidget* now) {
    InputState& in = In();
    CWnd* gaining = now ? OwnerOf(now) : nullptr;
    const HWND gaining_hwnd = gaining ? gaining->m_hWnd : nullptr;
    // Also stops the echo of CWnd::SetFocus, which stores the new focus before it calls Qt;
    // without this the messages would be sent twice.
    if (gaining_hwnd == in.focus) return;
    CWnd* losing = LookupWindow(in.focus);
    // Stored before WM_KILLFOCUS, so that GetFocus already answers with the new window. If the
    // handler moves the focus again, the comparison below no longer matches and the outdated
    // WM_SETFOCUS is dropped.
    in.focus = gaining_hwnd;
    const HWND losing_hwnd = losing ? losing->m_hWnd : nullptr;
    if (losing) Deliver(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(gaining_hwnd), 0);
    // The window losing the focus may have destroyed the one gaining it.
    if (gaining_hwnd && in.focus == gaining_hwnd && LookupWindow(gaining_hwnd) == gaining)
        Deliver(gaining, WM_SETFOCUS, reinterpret_cast<WPARAM>(losing_hwnd), 0);
}

void WindowEvents::ApplicationActive(bool active) {
    // Ends a drag in progress, as the button may be released over another application. The window
    // hears WM_CAPTURECHANGED before WM_ACTIVATEAPP.
    if (!active) CWnd::ReleaseCapture();
    std::vector<CWnd*> tops;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* host = dynamic_cast<WidgetHost*>(w); host && host->is_frame && host->owner) tops.push_back(host->owner);
    for (CWnd* top : tops) Deliver(top, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Removes a window from the shared state. The window must still have its handle, since that is
// what the entries are compared with.
void WindowEvents::Forget(CWnd* wnd) {
    InputState& in = In();
    if (in.capture && (in.capture == wnd->m_hWnd)) CWnd::ReleaseCapture();
    if (in.focus == wnd->m_hWnd) {
        // Cleared first, so GetFocus returns null while the window handles its WM_KILLFOCUS.
        in.focus = nullptr;
        Deliver(wnd, WM_KILLFOCUS, 0, 0);
    }
    if (in.hover == wnd->m_hWnd) in.hover = nullptr;
}

}  // namespace platform::window

using platform::window::In;
using platform::window::LookupWindow;
using platform::window::WindowEvents;

// Moves the focus and returns the window that had it. The order is state, WM_KILLFOCUS,
// WM_SETFOCUS, then Qt's own focus; without a handle, or with the focus already here, nothing is
// sent.
CWnd* CWnd::SetFocus() {
    auto& in = platform::window::In();
    const HWND old_hwnd = in.focus;
    CWnd* old = LookupWindow(old_hwnd);
    if (!m_hWnd || old == this) return old;
    in.focus = m_hWnd;
    if (old) WindowEvents::Deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // Checked after each message, because a handler may destroy this window or give the focus to
    // another one.
    if (m_hWnd && in.focus == m_hWnd) {
        WindowEvents::Deliver(this, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old_hwnd : nullptr), 0);
        if (m_hWnd && in.focus == m_hWnd && state_->client) state_->client->setFocus(Qt::OtherFocusReason);
    }
    // The window that lost the focus may be gone by now.
    return LookupWindow(old_hwnd);
}

CWnd* CWnd::GetFocus() { return LookupWindow(platform::window::In().focus); }

// Returns the window that had the capture. The state is set even where Qt cannot grab the pointer,
// as for a hidden widget, since FilterMouse routes by the state.
CWnd* CWnd::SetCapture() {
    auto& in = platform::window::In();
    CWnd* old = LookupWindow(in.capture);
    if (!m_hWnd) return old;
    in.capture = m_hWnd;
    // Qt routes the pointer to the grabbing widget (where the platform can grab it).
    if (QWidget* w = state_->client; w && w->isVisible() && QGuiApplication::platformName() != "offscreen")
        w->grabMouse();
    // A window that captures again while it holds the capture gets no WM_CAPTURECHANGED.
    if (old && old != this) {
        // Matters when the new window could not grab above: the old widget would otherwise go on
        // holding Qt's pointer grab.
        if (QWidget* ow = old->GetWidget(); ow && QWidget::mouseGrabber() == ow) ow->releaseMouse();
        WindowEvents::Deliver(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    }
    return old;
}

CWnd* CWnd::GetCapture() { return LookupWindow(platform::window::In().capture); }

BOOL CWnd::ReleaseCapture() {
    auto& in = platform::window::In();
    CWnd* old = LookupWindow(in.capture);
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture finds
    // nothing to release and does not recurse.
    in.capture = nullptr;
    if (!old) return TRUE;
    if (QWidget* w = old->GetWidget(); w && QWidget::mouseGrabber() == w) w->releaseMouse();
    WindowEvents::Deliver(old, WM_CAPTURECHANGED, 0, 0);
    // Leaving was held back while captured.
    platform::window::HoverTo(WindowFromPoint(in.cursor));
    return TRUE;
}

// Notes that a window wants WM_MOUSELEAVE; HoverTo sends it and clears the request. Requests
// without TME_LEAVE return TRUE and change nothing.
BOOL CWnd::TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track) return FALSE;
    CWnd* wnd = LookupWindow(track->hwndTrack);
    if (!wnd) return FALSE;
    if (track->dwFlags & TME_CANCEL) {
        if (track->dwFlags & TME_LEAVE) wnd->state_->track_leave = false;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    auto& in = platform::window::In();
    // A capturing window counts as having the pointer even when the pointer is outside it.
    if (in.hover != wnd->m_hWnd && in.capture != wnd->m_hWnd) {
        // Not under the pointer: it has left already.
        ::PostMessage(wnd->m_hWnd, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    wnd->state_->track_leave = true;
    return TRUE;
}

CWnd* CWnd::GetActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    return active ? WindowEvents::OwnerOf(active) : nullptr;
}

CWnd* CWnd::SetActiveWindow() {
    CWnd* old = GetActiveWindow();
    if (m_hWnd) {
        GetFrameWidget()->window()->activateWindow();
    }
    return old;
}

// Works on the top-level window, so a child may be passed as well. Raising comes along with
// activation here, whereas SetActiveWindow leaves the stacking to the system.
BOOL CWnd::SetForegroundWindow() {
    if (!m_hWnd) return FALSE;
    QWidget* top = GetFrameWidget()->window();
    top->raise();
    top->activateWindow();
    return TRUE;
}

void CWnd::BringWindowToTop() {
    if (!m_hWnd) return;
    if (state_->TopLevel()) GetFrameWidget()->raise();
    else state_->PlaceInZOrder(nullptr);
}

// Finds the next control that Tab can reach, or the previous one, wrapping at the ends. Null when
// there is none.
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
    if (!m_hWnd) return nullptr;
    // Controls in Tab order: the children, and the children of WS_EX_CONTROLPARENT children.
    std::vector<CWnd*> order;
    // Walks depth first, so the controls of a container take its place in the order. The container
    // itself is not listed, and a hidden or disabled one drops out with everything in it.
    std::function<void(const CWnd*)> collect = [&](const CWnd* parent) {
        for (CWnd* c : parent->GetChildren()) {
            if (c->GetExStyle() & WS_EX_CONTROLPARENT) {
                if ((c->GetStyle() & WS_VISIBLE) && c->IsWindowEnabled()) collect(c);
            } else {
                order.push_back(c);
            }
        }
    };
    collect(this);
    // Each control's own style decides (the dialog may not be shown yet).
    auto usable = [](CWnd* c) {
        // One masked comparison for three conditions: tab stop and visible set, disabled clear.
        return (c->GetStyle() & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE);
    };
    // The position of the control (or of its ancestor in the list).
    int at = -1;
    // A window inside a composite control is not in the list, so the search climbs to the nearest
    // listed ancestor. It stops at a window without WS_CHILD and so does not wander from the
    // dialog to its owner.
    for (CWnd* c = control; c && at < 0; c = (c->GetStyle() & WS_CHILD) ? c->GetParent() : nullptr)
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == c) at = static_cast<int>(i);
    const int n = static_cast<int>(order.size());
    for (int step = 1; step <= n; ++step) {
        // Wraps both ways: of 4 controls, going back from 0 gives -1 % 4 = -1, then + 4 = 3. The
        // last step returns to the control itself, so a single usable control is its own
        // successor. With no starting point the search begins at 0, or at n - 1 going back.
        const int i = at < 0 ? (previous ? n - step : step - 1) : ((at + (previous ? -step : step)) % n + n) % n;
        if (usable(order[i])) return order[i];
    }
    return nullptr;
}

CWnd* WindowFromPoint(POINT screen_point) {
    platform::window::EnsureUi();
    QWidget* w = QApplication::widgetAt(QPoint(screen_point.x, screen_point.y));
    return w ? WindowEvents::OwnerOf(w) : nullptr;
}

// Answers from the state of the last input event, not from the hardware, so a handler sees the
// keys as they were for its message. Only buttons, Shift, Ctrl and Alt are known; left and right
// variants give the same answer, and other keys count as up.
short GetKeyState(int virtual_key) {
    const auto& in = platform::window::In();
    bool down = false;
    switch (virtual_key) {
    case VK_LBUTTON: down = in.buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = in.buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = in.buttons & Qt::MiddleButton; break;
    case VK_XBUTTON1: down = in.buttons & Qt::BackButton; break;
    case VK_XBUTTON2: down = in.buttons & Qt::ForwardButton; break;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: down = in.modifiers & Qt::ShiftModifier; break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: down = in.modifiers & Qt::ControlModifier; break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: down = in.modifiers & Qt::AltModifier; break;
    default: break;
    }
    // Sets the high bit, which makes the short negative, so both a test for < 0 and one with
    // 0x8000 work. The toggle bit of keys such as Caps Lock is not reported.
    return down ? static_cast<short>(0x8000) : 0;
}

// Asks Qt for the current position, whereas LastCursorPos gives the one stored with the last mouse
// or wheel event.
POINT GetCursorPos() {
    platform::window::EnsureUi();
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}
