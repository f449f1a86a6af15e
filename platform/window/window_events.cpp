// From Qt events to messages for everything but pointer and key input: painting,
// timers, geometry, frames (close, activation, state), context menus and dropped
// files; and the two ways a message reaches WindowProc (sent, queued).
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/window/drop_files.h"
#include "platform/window/monitors.h"
#include "platform/window/native_path.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"

namespace platform::window {

namespace {

thread_local CurrentMessage* t_current = nullptr;

bool HasLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

// The nearest window of the tree, from this one up, that takes dropped files.
CWnd* DropTarget(CWnd* wnd) {
    for (CWnd* w = wnd; w && w->m_hWnd; w = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr) {
        if ((w->GetExStyle() & WS_EX_ACCEPTFILES) || w->GetWidget()->acceptDrops()) return w;
    }
    return nullptr;
}

bool DropEvent(CWnd* wnd, QEvent* e) {
    auto* drop = static_cast<QDropEvent*>(e);
    CWnd* target = DropTarget(wnd);
    if (!target || !HasLocalFiles(drop->mimeData())) {
        e->ignore();
        return false;
    }
    if (e->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    std::vector<std::wstring> paths;
    for (const QUrl& url : drop->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        // The name's own bytes, not Qt's reading of them: undecodable names survive.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        paths.push_back(WideFromNativePath(bytes));
    }
    const QPoint at = target->GetWidget()->mapFromGlobal(wnd->GetWidget()->mapToGlobal(drop->position().toPoint()));
    HDROP handle = MakeDropHandle(std::move(paths), POINT{at.x(), at.y()});
    drop->acceptProposedAction();
    MSG msg{target->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0, MessageTime(), LastCursorPos()};
    WindowEvents::DispatchQueued(msg);
    DragFinish(handle);  // in case the window did not
    return true;
}

// A failure thrown out of a window's painting (a brush or a bitmap its drawing could
// not make) ends that paint and no more: the program goes on, the first one is told.
void ReportPaintFailure(const char* what) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "lumivue: a window could not paint (%s); later failures are not reported\n", what);
}

void Paint(CWnd* wnd, QPaintEvent* e) {
    WndState& s = WindowEvents::State(wnd);
    // What the program validated after asking for this paint needs none.
    const QRegion region = e->region() - s.validated;
    s.validated = QRegion();
    if (region.isEmpty()) return;
    const HWND hwnd = wnd->m_hWnd;
    s.painting = true;
    s.paint_region = region;
    // Qt paints now all it was asked for but what windows above cover, which it drops:
    // none of the old area waits any more (validated later, a part a window above
    // uncovers would be skipped). What the handler invalidates waits for the next paint.
    s.invalid = QRegion();
    try {
        WindowEvents::Deliver(wnd, WM_PAINT, 0, 0, e);
    } catch (HRESULT hr) {
        char text[32];
        std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(hr));
        ReportPaintFailure(text);
    } catch (const std::exception& x) {
        ReportPaintFailure(x.what());
    } catch (...) {
        ReportPaintFailure("unknown exception");
    }
    // The handler may have destroyed the window, and with it an object that deletes itself.
    CWnd* still = LookupWindow(hwnd);
    if (!still) return;
    WndState& now = WindowEvents::State(still);
    still->EndPaint(nullptr);
    now.painting = false;
}

}  // namespace

const CurrentMessage* CurrentMessageOf(const CWnd* wnd) {
    for (CurrentMessage* c = t_current; c; c = c->prev)
        if (c->wnd == wnd) return c;
    return nullptr;
}

QEvent* CurrentQtEvent(const CWnd* wnd, UINT message) {
    const CurrentMessage* c = CurrentMessageOf(wnd);
    return c && c->message == message ? c->qt_event : nullptr;
}

bool PaintInProgress() {
    for (const CurrentMessage* c = t_current; c; c = c->prev)
        if (c->message == WM_PAINT && c->qt_event) return true;
    return false;
}

LRESULT WindowEvents::Deliver(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, QEvent* qt_event) {
    if (!wnd || !wnd->m_hWnd) return 0;
    CurrentMessage current{wnd, message, wParam, lParam, qt_event, t_current};
    t_current = &current;
    // The message ends with its handler, however the handler leaves.
    struct Pop {
        CurrentMessage* prev;
        ~Pop() { t_current = prev; }
    } pop{current.prev};
    return wnd->WindowProc(message, wParam, lParam);
}

bool WindowEvents::PreTranslate(MSG& msg) {
    // A key goes to the application first, as the class library's pump offers every
    // message to the thread before its windows: a shortcut wins over a window's own use
    // of the key (Tab moving the focus between controls).
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (key && AppPreTranslate(&msg)) return true;
    for (HWND h = msg.hwnd; h;) {
        CWnd* w = LookupWindow(h);
        if (!w) break;
        if (w->PreTranslateMessage(&msg)) return true;
        CWnd* up = w->m_hWnd ? w->GetParent() : nullptr;
        h = up ? up->m_hWnd : nullptr;
    }
    return !key && AppPreTranslate(&msg);
}

bool WindowEvents::DispatchQueued(MSG& msg, QEvent* qt_event) {
    if (PreTranslate(msg)) return false;
    CWnd* target = LookupWindow(msg.hwnd);
    if (!target) return false;
    Deliver(target, msg.message, msg.wParam, msg.lParam, qt_event);
    return true;
}

CWnd* WindowEvents::OwnerOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (!o->isWidgetType()) continue;
        auto* widget = static_cast<QWidget*>(o);
        if (auto* host = dynamic_cast<WidgetHost*>(widget)) return host->owner;
        // A window of Qt's own (a popup, a file dialog) belongs to no window here.
        if (widget->isWindow()) return nullptr;
    }
    return nullptr;
}

void WindowEvents::ReportGeometry(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd || wnd->state_->creating || wnd->state_->applying_geometry) return;
    WndState& s = *wnd->state_;
    const RECT r = s.CurrentRect();
    const QSize client = s.client->size();
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (s.reported) {
        if (r.left == s.reported_rect.left && r.top == s.reported_rect.top) flags |= SWP_NOMOVE;
        if (r.right - r.left == s.reported_rect.right - s.reported_rect.left &&
            r.bottom - r.top == s.reported_rect.bottom - s.reported_rect.top && client == s.reported_client)
            flags |= SWP_NOSIZE;
        if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE)) return;
    }
    s.reported = true;
    s.reported_rect = r;
    s.reported_client = client;
    if (!(flags & SWP_NOSIZE)) {
        // A resized window is painted whole.
        s.erase = true;
        s.validated = QRegion();
    }
    const HWND hwnd = wnd->m_hWnd;
    WINDOWPOS pos{hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags};
    Deliver(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (LookupWindow(hwnd) != wnd || !s.TopLevel()) return;
    // A top-level window that reached a monitor of another DPI is told so.
    UINT dx = 96, dy = 96;
    GetDpiForMonitor(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &dx, &dy);
    if (dx == s.dpi_x && dy == s.dpi_y) return;
    const double fx = double(dx) / s.dpi_x, fy = double(dy) / s.dpi_y;
    s.dpi_x = dx;
    s.dpi_y = dy;
    RECT suggested{r.left, r.top, r.left + static_cast<LONG>(std::lrint((r.right - r.left) * fx)),
                   r.top + static_cast<LONG>(std::lrint((r.bottom - r.top) * fy))};
    Deliver(wnd, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy)),
            reinterpret_cast<LPARAM>(&suggested));
    // Track sizes are given in pixels of the DPI.
    if (LookupWindow(hwnd) == wnd) UpdateTrackSizes(wnd);
}

QSize WindowEvents::RoomOnMonitor(const WndState& s) {
    const RECT r = s.CurrentRect();
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor))
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QMargins decoration;
    if (const QWindow* native = s.frame ? s.frame->windowHandle() : nullptr) decoration = native->frameMargins();
    return QSize(std::max<LONG>(1, monitor.rcWork.right - monitor.rcWork.left - decoration.left() - decoration.right()),
                 std::max<LONG>(1, monitor.rcWork.bottom - monitor.rcWork.top - decoration.top() - decoration.bottom()));
}

void WindowEvents::UpdateTrackSizes(CWnd* wnd) {
    WndState& s = *wnd->state_;
    if (!s.TopLevel()) return;
    MINMAXINFO info{};
    info.ptMaxTrackSize = {0x7FFFFFFF, 0x7FFFFFFF};
    info.ptMinTrackSize = {1, 1};
    const HWND hwnd = wnd->m_hWnd;
    Deliver(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Only a window the user can size keeps them, as on the platform.
    const bool sizable = (s.style & WS_THICKFRAME) || !(s.style & (WS_POPUP | WS_CHILD));
    if (LookupWindow(hwnd) != wnd || !sizable || !s.frame) return;
    const auto qt_size = [](POINT p) {
        return QSize(std::clamp<LONG>(p.x, 0, QWIDGETSIZE_MAX), std::clamp<LONG>(p.y, 0, QWIDGETSIZE_MAX));
    };
    // Qt keeps the frame within them on every resize, and the window manager too. The
    // manager cannot give a frame more than its monitor's work area less the decoration it
    // draws: a larger minimum would push a maximised window past the screen's edge.
    s.track_room = RoomOnMonitor(s);
    s.track_minimum = qt_size(info.ptMinTrackSize);
    const QSize minimum = s.track_minimum.boundedTo(s.track_room);
    s.frame->setMinimumSize(minimum);
    s.frame->setMaximumSize(qt_size(info.ptMaxTrackSize).expandedTo(minimum));
    s.LayoutFrame();
}

void WindowEvents::FollowRoomOnMonitor(CWnd* wnd) {
    // The decoration is known once the manager has framed the window, and another monitor
    // has another work area. Only a minimum that did not fit, or does not now, is asked again.
    if (LookupWindow(wnd->m_hWnd) != wnd) return;
    WndState& s = *wnd->state_;
    const QSize room = RoomOnMonitor(s);
    if (room == s.track_room) return;
    const auto fits = [&s](QSize r) {
        return s.track_minimum.width() <= r.width() && s.track_minimum.height() <= r.height();
    };
    if (fits(room) && fits(s.track_room)) s.track_room = room;
    else UpdateTrackSizes(wnd);
}

void WindowEvents::ReportCreation(CWnd* wnd) {
    WndState& s = *wnd->state_;
    s.reported = true;
    s.reported_rect = s.CurrentRect();
    s.reported_client = s.client->size();
    const HWND hwnd = wnd->m_hWnd;
    Deliver(wnd, WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(s.client->width()), static_cast<WORD>(s.client->height())));
    if (LookupWindow(hwnd) != wnd) return;
    POINT origin{0, 0};
    wnd->ClientToScreen(&origin);
    if (s.parent) s.parent->ScreenToClient(&origin);
    Deliver(wnd, WM_MOVE, 0, MakePointLParam(origin.x, origin.y));
}

bool WindowEvents::WidgetEvent(QWidget* widget, WidgetHost* host, QEvent* e) {
    CWnd* wnd = host->owner;
    if (!wnd || !wnd->m_hWnd) return host->BaseEvent(e);
    WndState& s = *wnd->state_;
    if (host->is_frame) {
        switch (e->type()) {
        case QEvent::Resize:
            s.LayoutFrame();
            ReportGeometry(wnd);
            FollowRoomOnMonitor(wnd);
            return host->BaseEvent(e);
        case QEvent::Move:
            ReportGeometry(wnd);
            FollowRoomOnMonitor(wnd);
            return host->BaseEvent(e);
        case QEvent::WindowStateChange: {
            s.style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            if (widget->isMaximized()) s.style |= WS_MAXIMIZE;
            if (widget->isMinimized()) s.style |= WS_MINIMIZE;
            s.reported = false;  // the size type changed: report again
            ReportGeometry(wnd);
            return host->BaseEvent(e);
        }
        case QEvent::Close:
            // Qt does not close the frame: the window decides (WM_CLOSE's default destroys it).
            e->ignore();
            // A disabled window takes no input, its frame's buttons included.
            if (!(s.style & WS_DISABLED)) Deliver(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            Deliver(wnd, WM_ACTIVATE, e->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE, 0);
            return host->BaseEvent(e);
        default: return host->BaseEvent(e);
        }
    }
    switch (e->type()) {
    case QEvent::Paint: Paint(wnd, static_cast<QPaintEvent*>(e)); return true;
    case QEvent::Timer:
        if (FireQtTimer(wnd, static_cast<QTimerEvent*>(e)->timerId())) return true;
        return host->BaseEvent(e);
    case QEvent::Resize:
    case QEvent::Move:
        if (!s.TopLevel()) ReportGeometry(wnd);
        return host->BaseEvent(e);
    case QEvent::ContextMenu: {
        // Custom windows make WM_CONTEXTMENU from WM_RBUTTONUP; Qt controls from this event.
        if (!wnd->HasQtDefault()) return true;
        const QPoint global = static_cast<QContextMenuEvent*>(e)->globalPos();
        Deliver(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd->m_hWnd), MakePointLParam(global.x(), global.y()),
                e);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return DropEvent(wnd, e);
    default: return host->BaseEvent(e);
    }
}

}  // namespace platform::window
