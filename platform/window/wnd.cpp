// CWnd: creation and destruction, the window tree, styles, geometry, visibility,
// text and font, enabling and painting.
#include "platform/window/wnd.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"
#include "platform/window/cursors.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "platform/window/wnd_internal.h"
#include "platform/window/x11_root.h"

using platform::window::HostedWidget;
using platform::window::WidgetHost;
using platform::window::WindowEvents;
using platform::window::WndState;

namespace {

// Top-level windows, in creation order: owned windows go before their owner.
std::vector<CWnd*>& TopLevelWindows() {
    // Built on the first call, so the list is ready whenever the first window is created. CreateEx
    // appends to it and DestroyTree erases from it, so a loop that runs handlers must work on a
    // copy.
    static std::vector<CWnd*> windows;
    return windows;
}

struct WndClass {
    UINT style;
    HCURSOR cursor;
};

// Class settings by class name. Nodes of a std::map stay where they are when others are added,
// which keeps the name pointers handed out by RegisterWndClass valid.
std::map<std::wstring, WndClass>& Classes() {
    static std::map<std::wstring, WndClass> classes;
    return classes;
}

// A RECT excludes its right and bottom edges, while QRect takes a width and a height: {10, 20,
// 110, 70} becomes 100 by 50 at (10, 20). The way back uses left() + width(), because
// QRect::right() is one less than the excluded edge.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A custom-drawn window: the window paints all of itself, takes every pointer move,
// and takes the keyboard focus only when asked.
class CustomWidget : public HostedWidget<QWidget> {
public:
    explicit CustomWidget(QWidget* parent) : HostedWidget<QWidget>(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
};

}  // namespace

namespace platform::window {

// Both outputs get the defaults first, so a null or unregistered name still gives a usable style
// and cursor.
void LookupWndClass(const wchar_t* name, UINT* class_style, HCURSOR* cursor) {
    *class_style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    *cursor = LoadCursor(nullptr, IDC_ARROW);
    // The map lookup builds a std::wstring from the name, which a null pointer does not allow.
    if (!name) return;
    auto it = Classes().find(name);
    if (it == Classes().end()) return;
    *class_style = it->second.style;
    *cursor = it->second.cursor;
}

// Puts the menu bar across the top of the frame and gives the rest to the client: a frame of 800
// by 600 with a bar 25 high leaves the client 575 high at y = 25. It must run after each change of
// the frame's size, as CreateEx, SetWindowPos and ShowWindow do.
void WndState::LayoutFrame() {
    if (!TopLevel() || !frame || !client) return;
    int top = 0;
    if (menu_bar) {
        const int h = menu_bar->sizeHint().height();
        menu_bar->setGeometry(0, 0, frame->width(), h);
        top = h;
    }
    // A frame lower than its menu bar leaves a client of height 0, not a negative one.
    client->setGeometry(0, top, frame->width(), std::max(0, frame->height() - top));
}

// Carries the WS_DISABLED bit over to the Qt widgets. The style must already hold the new state
// when this is called.
void WndState::ApplyEnabled() {
    const bool enabled = !(style & WS_DISABLED);
    if (!TopLevel() || !frame) {
        client->setEnabled(enabled);
        return;
    }
    // The frame widget itself stays enabled: it is the Qt parent of the windows it owns,
    // which stay usable (a modal dialog's owner is disabled). Its own parts, the menu bar
    // and the client area, take no input.
    for (QWidget* part : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!part->isWindow()) part->setEnabled(enabled);
}

// Moves this child just below `above`, or to the top when `above` is null. The parent's children
// list (front is the top one) and Qt's stacking order change together here; if only one changed,
// GetWindow and the screen would disagree.
void WndState::PlaceInZOrder(CWnd* above) {
    if (!parent || above == self) return;
    std::vector<CWnd*>& siblings = parent->state_->children;
    // Checked before anything is removed, so a window that is not a sibling leaves the order as it
    // was.
    if (above && std::find(siblings.begin(), siblings.end(), above) == siblings.end()) return;
    // Removing comes before the search for `above`, since it shifts the positions: in [A, B, C],
    // placing A below B gives [B, C] first and then [B, A, C].
    std::erase(siblings, self);
    siblings.insert(above ? std::find(siblings.begin(), siblings.end(), above) + 1 : siblings.begin(), self);
    if (above) client->stackUnder(above->state_->client);
    else client->raise();
}

// A top-level window's rectangle is the area this process draws (menu bar and client
// area); the window manager's decoration around it is not part of it.
RECT WndState::CurrentRect() const {
    if (!frame) return RECT{};
    if (TopLevel()) {
        const QRect r = frame->geometry();
        return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    // Relative to the parent's client area, as SetWindowPos takes it for a child; GetWindowRect
    // maps to the screen separately.
    const QRect r = client->geometry();
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace platform::window

// The name is made from the settings themselves, so equal settings lead to the same key. emplace
// then leaves the existing entry alone, and the caller gets the same pointer as before.
const wchar_t* RegisterWndClass(UINT class_style, HCURSOR cursor) {
    wchar_t name[64];
    swprintf(name, 64, L"LvWnd:%x:%p", class_style, static_cast<void*>(cursor));
    auto [it, inserted] = Classes().emplace(name, WndClass{class_style, cursor});
    return it->first.c_str();
}

// ---- construction ----

CWnd::CWnd() = default;

// Virtual calls made from here no longer reach a derived class. A class that needs its own
// OnDestroy or PostNcDestroy to run must have its window destroyed before its destructor starts.
CWnd::~CWnd() {
    if (m_hWnd) DestroyWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd) { return platform::window::LookupWindow(hwnd); }

QWidget* CWnd::CreateNativeWidget(QWidget* parent) { return new CustomWidget(parent); }

// state_ is kept after the window is destroyed, so m_hWnd, not state_, tells whether there is a
// window.
QWidget* CWnd::GetWidget() const { return state_ && m_hWnd ? state_->client.data() : nullptr; }
QWidget* CWnd::GetFrameWidget() const { return state_ && m_hWnd ? state_->frame.data() : nullptr; }

BOOL CWnd::Create(const wchar_t* class_name, const wchar_t* window_name, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* param) {
    return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id, param);
}

// Works in two stages: first the state, handle and widgets are built, then the creation messages
// are delivered, any of which may end the window. Nothing is shown until the handlers have
// accepted the creation.
BOOL CWnd::CreateEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
    // One window at a time for an object. After DestroyWindow the handle is null again, and a new
    // call starts with a fresh WndState.
    if (m_hWnd) return FALSE;
    platform::window::EnsureUi();
    const bool child = (style & WS_CHILD) != 0;
    if (child && (!parent || !parent->m_hWnd)) return FALSE;
    state_ = std::make_unique<WndState>();
    WndState& s = *state_;
    s.self = this;
    // These bits are left out until ShowWindow sets them. With WS_VISIBLE already present,
    // ShowWindow would take the window for a visible one and send no WM_SHOWWINDOW.
    s.style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    s.ex_style = ex_style;
    s.id = child ? static_cast<int>(id) : 0;
    s.text = window_name ? window_name : L"";
    s.accept_files = (ex_style & WS_EX_ACCEPTFILES) != 0;
    platform::window::LookupWndClass(class_name, &s.class_style, &s.class_cursor);
    m_hWnd = platform::window::RegisterWindowHandle(this);

    if (child) {
        s.parent = parent;
        s.client = CreateNativeWidget(parent->GetWidget());
        // A child has no separate frame. Pointing both at the same widget lets DestroyWindow and
        // ModifyStyle work on `frame` for either kind of window.
        s.frame = s.client;
        s.client->setGeometry(ToQRect(rect));
        // Hidden explicitly: Qt would show it with a parent that is shown later.
        s.client->setVisible(false);
        // A new child goes below its siblings (Qt would put it on top).
        std::vector<CWnd*>& siblings = parent->state_->children;
        // Read before this window joins the list, otherwise it would find itself. With no siblings
        // it is null, and PlaceInZOrder then puts the only child on top.
        CWnd* lowest = siblings.empty() ? nullptr : siblings.back();
        siblings.push_back(this);
        s.PlaceInZOrder(lowest);
    } else {
        // An owner is always a top-level window: when a control is passed as the parent, the
        // window that contains it becomes the owner. A parent without a window gives no owner.
        s.owner = parent && parent->m_hWnd ? parent->GetTopLevelParent() : nullptr;
        auto* frame = new HostedWidget<QWidget>(s.owner ? s.owner->GetFrameWidget() : nullptr);
        frame->is_frame = true;
        frame->owner = this;
        // Qt::Window makes the frame a window of its own even though it has a Qt parent; without
        // it, the frame would be drawn inside its owner.
        Qt::WindowFlags flags = Qt::Window;
        // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared. A
        // popup with only WS_BORDER still counts as having no caption and gets no decoration.
        if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
        // Assigned rather than added, because Qt::Tool replaces the window type; only the
        // frameless hint is carried over. The topmost hint has to come after this line or it would
        // be lost.
        if (ex_style & WS_EX_TOOLWINDOW) flags = Qt::Tool | (flags & Qt::FramelessWindowHint);
        if (ex_style & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        frame->setWindowFlags(flags | static_cast<Qt::WindowFlags>(FrameFlags()));
        frame->setAttribute(Qt::WA_NoSystemBackground);
        frame->setWindowTitle(platform::paint::ToDisplayQString(s.text));
        s.frame = frame;
        s.client = CreateNativeWidget(frame);
        frame->setGeometry(ToQRect(rect));
        s.LayoutFrame();
        TopLevelWindows().push_back(this);
        // The DPI comes from the monitor nearest to the requested rectangle. It is set before the
        // first message, so handlers can already call GetDpiForWindow.
        const HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
        GetDpiForMonitor(monitor, &s.dpi_x, &s.dpi_y);
    }
    // A class may supply a widget that is not a WidgetHost; the cast then gives null and the
    // widget gets no pointer back to its window.
    if (auto* host = dynamic_cast<WidgetHost*>(s.client.data())) host->owner = this;
    // Without tracking, Qt reports pointer moves only while a button is held down.
    s.client->setMouseTracking(true);
    if (s.accept_files) s.client->setAcceptDrops(true);
    OnNativeWidgetCreated();

    // The fields follow the order of the Windows structure: height before width, and y before x.
    // The style is the caller's full one, including the WS_VISIBLE held back from s.style.
    CREATESTRUCTW cs{param,
                     nullptr,
                     nullptr,
                     parent ? parent->m_hWnd : nullptr,
                     static_cast<int>(rect.bottom - rect.top),
                     static_cast<int>(rect.right - rect.left),
                     static_cast<int>(rect.top),
                     static_cast<int>(rect.left),
                     static_cast<LONG>(style),
                     s.text.c_str(),
                     class_name,
                     ex_style};
    // A handler may destroy the window, and with it an object that deletes itself: after
    // each message only the handle tells whether this object is still there.
    const HWND hwnd = m_hWnd;
    // Only pointer values are compared, so the test is valid even when `this` has been deleted. It
    // must come before any further use of `s`, which lives inside the object.
    const auto alive = [hwnd, this] { return platform::window::LookupWindow(hwnd) == this; };
    s.creating = true;
    WindowEvents::UpdateTrackSizes(this);
    // When WM_NCCREATE returns 0, WM_CREATE is not sent at all. Either refusal destroys the
    // window, unless the handler has already done so.
    if (!WindowEvents::Deliver(this, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        WindowEvents::Deliver(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (alive()) DestroyWindow();
        return FALSE;
    }
    if (!alive()) return FALSE;
    s.creating = false;
    // Applied after WM_CREATE so that it also covers the frame parts added by the handlers.
    // Widgets start out enabled, so the opposite case needs no call.
    if (style & WS_DISABLED) s.ApplyEnabled();
    WindowEvents::ReportCreation(this);
    if (!alive()) return FALSE;
    if (style & WS_VISIBLE) ShowWindow((style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    // Showing runs handlers too, so the result is asked for once more.
    return alive();
}

// ---- destruction ----

BOOL CWnd::DestroyWindow() {
    // A handler that calls DestroyWindow again while WM_DESTROY or WM_NCDESTROY is running gets
    // FALSE, so the teardown runs once.
    if (!m_hWnd || state_->destroying) return FALSE;
    // Windows this one owns go first, whole.
    std::vector<CWnd*> owned;
    // Collected first, because each destruction erases from TopLevelWindows and would break a loop
    // running over it.
    for (CWnd* w : TopLevelWindows())
        if (w != this && w->state_ && w->state_->owner == this) owned.push_back(w);
    for (CWnd* w : owned) w->DestroyWindow();
    // A handler of an owned window may have destroyed this one in the meantime.
    if (!m_hWnd) return TRUE;
    // PostNcDestroy may delete the object at the end of DestroyTree. What is needed afterwards is
    // therefore copied to locals here, and from then on `this` serves only as a pointer value to
    // erase. The QPointer turns null if Qt deletes the widget first.
    QPointer<QWidget> frame = state_->frame;
    CWnd* parent = state_->parent;
    if (frame) {
        // The widgets outlive the windows until Qt deletes them, and the destructor of
        // a derived window may have run already: their signals must reach no window.
        frame->blockSignals(true);
        for (QObject* object : frame->findChildren<QObject*>()) object->blockSignals(true);
    }
    DestroyTree();
    if (parent && parent->state_) std::erase(parent->state_->children, this);
    if (frame) {
        frame->hide();
        // Qt is still painting the window (a paint handler destroyed it): it must find the
        // widgets where they were.
        if (!platform::window::PaintInProgress()) frame->setParent(nullptr);
        // Deletion waits for the event loop: the call may come from a handler running inside an
        // event of this very widget, which must still exist when that handler returns.
        frame->deleteLater();
    }
    return TRUE;
}

// WM_DESTROY parents first, WM_NCDESTROY children first.
void CWnd::DestroyTree() {
    // Runs for the window and, by recursion, for its descendants. Only the topmost window is taken
    // out of its parent's list, by DestroyWindow; for those below, the parent clears its whole
    // list at the end.
    WndState& s = *state_;
    s.destroying = true;
    WindowEvents::Forget(this);
    platform::window::StopTimers(m_hWnd);
    WindowEvents::Deliver(this, WM_DESTROY, 0, 0);
    // A copy, since handlers run by the loop may change the list. A child that lost its window
    // during WM_DESTROY is skipped by the handle test.
    const std::vector<CWnd*> children = s.children;
    for (CWnd* child : children)
        if (child->m_hWnd) child->DestroyTree();
    WindowEvents::Deliver(this, WM_NCDESTROY, 0, 0);
    // The widgets live on until Qt deletes them. Without an owner, their late events find no
    // window to deliver to.
    if (auto* host = dynamic_cast<WidgetHost*>(s.client.data())) host->owner = nullptr;
    if (auto* host = dynamic_cast<WidgetHost*>(s.frame.data())) host->owner = nullptr;
    std::erase(TopLevelWindows(), this);
    // A paint in progress ends with the window; the handler's DC stays and draws nothing.
    if (s.paint_dc) s.paint_dc->DetachPainter();
    if (s.paint_painter && s.paint_painter->isActive()) s.paint_painter->end();
    s.painting = false;
    // Both calls need the handle, so they come before it is cleared. From here on FromHandle no
    // longer finds the window, and messages still queued for it are dropped.
    platform::window::UnregisterWindowHandle(m_hWnd);
    platform::window::DropQueuedMessages(m_hWnd);
    m_hWnd = nullptr;
    s.children.clear();
    s.destroying = false;
    // Must stay the last statement: an override may delete the object, so no member may be touched
    // after it.
    PostNcDestroy();
}

// ---- messages ----

// Other threads reach the window through the handle table, never through m_hWnd.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(platform::window::HandleOf(this), message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(platform::window::HandleOf(this), message, wParam, lParam);
}

// A missing item gives 0, which the caller cannot tell from a message that returned 0.
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* item = GetDlgItem(id);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// ---- hierarchy ----

CWnd* CWnd::GetParent() const {
    // CreateEx fills at most one of the two fields: a child has a parent, a top-level window may
    // have an owner. GetOwner asks in the other order and so gives the same window.
    if (!m_hWnd) return nullptr;
    return state_->parent ? state_->parent : state_->owner;
}

CWnd* CWnd::GetOwner() const { return m_hWnd ? (state_->owner ? state_->owner : state_->parent) : nullptr; }

CWnd* CWnd::GetTopLevelParent() const {
    const CWnd* w = this;
    while (w && w->m_hWnd && w->state_->parent) w = w->state_->parent;
    return w && w->m_hWnd ? const_cast<CWnd*>(w) : nullptr;
}

// The list is returned as a copy, so a caller can loop over it while handlers reorder or destroy
// children; the pointers themselves may then refer to windows that are gone.
std::vector<CWnd*> CWnd::GetChildren() const {
    return m_hWnd ? state_->children : std::vector<CWnd*>{};
}

// For a child, the neighbours are its siblings in z-order, so GW_HWNDNEXT is the one just below.
// For a top-level window, they come from TopLevelWindows in creation order, which says nothing
// about stacking. GW_OWNER is null for a child, unlike GetOwner.
CWnd* CWnd::GetWindow(UINT relation) const {
    if (!m_hWnd) return nullptr;
    if (relation == GW_CHILD) return state_->children.empty() ? nullptr : state_->children.front();
    if (relation == GW_OWNER) return state_->owner;
    const std::vector<CWnd*>* siblings = state_->parent ? &state_->parent->state_->children : &TopLevelWindows();
    auto it = std::find(siblings->begin(), siblings->end(), this);
    if (it == siblings->end()) return nullptr;
    switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT: return it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings->begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

// Looks at direct children only. When several share an id, the topmost one is found, so the answer
// can change with the z-order.
CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_hWnd) return nullptr;
    for (CWnd* c : state_->children)
        if (c->state_->id == id) return c;
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_hWnd ? state_->id : 0; }

int CWnd::SetDlgCtrlID(int id) {
    if (!m_hWnd) return 0;
    const int old = state_->id;
    state_->id = id;
    return old;
}

// The walk starts at the parent, so a window is not its own child. It follows parent links and not
// owner links: a dialog owned by this window is not its child.
BOOL CWnd::IsChild(const CWnd* wnd) const {
    for (const CWnd* w = wnd ? wnd->state_ ? wnd->state_->parent : nullptr : nullptr; w; w = w->state_->parent)
        if (w == this) return TRUE;
    return FALSE;
}

// Only a child window can be moved, and only to a live parent; otherwise the result is null and
// nothing changes.
CWnd* CWnd::SetParent(CWnd* parent) {
    if (!m_hWnd || !state_->parent || !parent || !parent->m_hWnd) return nullptr;
    CWnd* old = state_->parent;
    std::erase(old->state_->children, this);
    // It comes in on top of its new siblings, as Qt puts it.
    parent->state_->children.insert(parent->state_->children.begin(), this);
    state_->parent = parent;
    // QWidget::setParent hides the widget and moves it to (0, 0), so both are saved and put back.
    // The numbers stay the same but now count from the new parent's corner.
    const QRect g = state_->client->geometry();
    const bool visible = (state_->style & WS_VISIBLE) != 0;
    state_->client->setParent(parent->GetWidget());
    state_->client->setGeometry(g);
    state_->client->setVisible(visible);
    return old;
}

// ---- styles ----

DWORD CWnd::GetStyle() const { return m_hWnd ? state_->style : 0; }
DWORD CWnd::GetExStyle() const { return m_hWnd ? state_->ex_style : 0; }

// Bits in `add` win over the same bits in `remove`. XOR of the old and new style leaves the bits
// that really changed: 0x5 with 0x4 removed and 0x2 added gives 0x3, and the difference is 0x6.
// Only those bits cause work on the Qt side.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    if (!m_hWnd) return FALSE;
    const DWORD old = state_->style;
    state_->style = (old & ~remove) | add;
    if ((old ^ state_->style) & WS_DISABLED) state_->client->setEnabled(!(state_->style & WS_DISABLED));
    if (((old ^ state_->style) & WS_CAPTION) && state_->TopLevel() && (state_->style & WS_POPUP)) {
        // A popup without its caption loses the frame, as it would have been created.
        const bool visible = state_->frame->isVisible();
        state_->frame->setWindowFlag(Qt::FramelessWindowHint, (state_->style & WS_CAPTION) != WS_CAPTION);
        if (visible) state_->frame->show();
    }
    if ((old ^ state_->style) & WS_VISIBLE) state_->frame->setVisible(state_->style & WS_VISIBLE);
    if (old != state_->style) OnStyleChanged(old);
    return old != state_->style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    if (!m_hWnd) return FALSE;
    const DWORD old = state_->ex_style;
    state_->ex_style = (old & ~remove) | add;
    if ((old ^ state_->ex_style) & WS_EX_ACCEPTFILES) DragAcceptFiles((state_->ex_style & WS_EX_ACCEPTFILES) != 0);
    // The ordinary style did not change here, so the handler receives the current one as the old
    // style.
    if (old != state_->ex_style) OnStyleChanged(state_->style);
    return old != state_->ex_style;
}

// ---- geometry ----

void CWnd::GetClientRect(RECT* rect) const {
    if (!rect) return;
    *rect = m_hWnd ? RECT{0, 0, state_->client->width(), state_->client->height()} : RECT{};
}

void CWnd::GetWindowRect(RECT* rect) const {
    if (!rect) return;
    if (!m_hWnd) {
        *rect = RECT{};
        return;
    }
    if (state_->TopLevel()) {
        *rect = state_->CurrentRect();
        return;
    }
    const QPoint tl = state_->client->mapToGlobal(QPoint(0, 0));
    *rect = RECT{tl.x(), tl.y(), tl.x() + state_->client->width(), tl.y() + state_->client->height()};
}

void CWnd::ClientToScreen(POINT* point) const {
    if (!point || !m_hWnd) return;
    const QPoint p = state_->client->mapToGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
}

// Each corner is mapped as a point. Without a window the points stay as they are, and so does the
// rectangle.
void CWnd::ClientToScreen(RECT* rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT* point) const {
    if (!point || !m_hWnd) return;
    const QPoint p = state_->client->mapFromGlobal(QPoint(point->x, point->y));
    *point = {p.x(), p.y()};
}

void CWnd::ScreenToClient(RECT* rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

// Each point goes by way of screen coordinates. With `to` null the second step is left out, and
// the points stay in screen coordinates.
void CWnd::MapWindowPoints(CWnd* to, POINT* points, UINT count) const {
    for (UINT i = 0; points && i < count; ++i) {
        ClientToScreen(&points[i]);
        if (to) to->ScreenToClient(&points[i]);
    }
}

void CWnd::MapWindowPoints(CWnd* to, RECT* rect) const {
    if (!rect) return;
    POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(to, p, 2);
    *rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

// The WM_WINDOWPOSCHANGING handler may rewrite `pos`, so everything after it reads `pos` and not
// the arguments. That message is sent only when a move or a resize is asked for, not for a pure
// change of order or visibility.
BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd) return FALSE;
    WndState& s = *state_;
    WINDOWPOS pos{m_hWnd, insert_after ? insert_after->m_hWnd : nullptr, x, y, cx, cy, flags};
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        WindowEvents::Deliver(this, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!m_hWnd) return FALSE;
    // Taken after the handler has run, since the handler may have moved the window. These values
    // fill in whatever SWP_NOMOVE or SWP_NOSIZE keeps.
    const RECT current = s.CurrentRect();
    const int nx = (pos.flags & SWP_NOMOVE) ? current.left : pos.x;
    const int ny = (pos.flags & SWP_NOMOVE) ? current.top : pos.y;
    const int ncx = std::max(0, (pos.flags & SWP_NOSIZE) ? current.right - current.left : pos.cx);
    const int ncy = std::max(0, (pos.flags & SWP_NOSIZE) ? current.bottom - current.top : pos.cy);
    s.applying_geometry = true;
    if (s.TopLevel()) {
        s.frame->setGeometry(nx, ny, ncx, ncy);
        s.LayoutFrame();
        if (!(pos.flags & SWP_NOZORDER) && !pos.hwndInsertAfter) s.frame->raise();
    } else {
        s.client->setGeometry(nx, ny, ncx, ncy);
        // A handle that is set but has no live window gives null here. The order is then left
        // alone; without the second test the window would jump to the top.
        CWnd* above = FromHandle(pos.hwndInsertAfter);
        if (!(pos.flags & SWP_NOZORDER) && (above || !pos.hwndInsertAfter)) s.PlaceInZOrder(above);
    }
    s.applying_geometry = false;
    WindowEvents::ReportGeometry(this);
    // The handlers run by ReportGeometry may destroy the window, so the handle is tested before
    // each step.
    if (m_hWnd && (pos.flags & SWP_SHOWWINDOW)) ShowWindow(SW_SHOWNA);
    if (m_hWnd && (pos.flags & SWP_HIDEWINDOW)) ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER is needed with the null insert_after, which would otherwise bring the window to
    // the top.
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// Returns whether WS_VISIBLE was set before the call, not whether the call succeeded.
BOOL CWnd::ShowWindow(int command) {
    if (!m_hWnd) return FALSE;
    WndState& s = *state_;
    const bool was = (s.style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    // Sent before the style changes, so the handler still sees the old visibility. Showing a
    // visible window again sends nothing.
    if (show != was) WindowEvents::Deliver(this, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!m_hWnd) return was;
    s.style = show ? (s.style | WS_VISIBLE) : (s.style & ~WS_VISIBLE);
    if (show && !was) s.validated = QRegion();  // a window that appears is painted whole
    if (!s.TopLevel()) {
        s.client->setVisible(show);
        return was;
    }
    // Cleared first and then set again by the command that applies, so the two bits are not both
    // left set. Hiding leaves both clear.
    s.style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    switch (command) {
    case SW_HIDE: s.frame->hide(); break;
    case SW_SHOWMAXIMIZED:
        s.style |= WS_MAXIMIZE;
        s.frame->showMaximized();
        // Without a window manager the maximise is only a hint nobody carries out. The
        // native window is sized, not the widget, which would drop its maximised state.
        if (QWindow* native = s.frame->windowHandle(); native && platform::window::X11WithoutWindowManager())
            native->setGeometry(native->screen()->availableGeometry());
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        s.style |= WS_MINIMIZE;
        s.frame->showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: {
        const bool unzoom = s.frame->isMaximized() && platform::window::X11WithoutWindowManager();
        // Read before showNormal. Where no window manager puts the old size back, this saved
        // rectangle does.
        const QRect normal = s.frame->normalGeometry();
        s.frame->showNormal();
        if (unzoom && normal.isValid()) s.frame->setGeometry(normal);
        break;
    }
    default:
        // A plain show does not restore a maximised window, so its style bit is put back from the
        // state of the frame.
        if (s.frame->isMaximized()) s.style |= WS_MAXIMIZE;
        s.frame->show();
        break;
    }
    s.LayoutFrame();
    if (show) WindowEvents::ReportGeometry(this);
    return was;
}

// Climbs until a window without a parent is reached; a hidden ancestor ends the walk with FALSE.
// Owners do not count, nor does a minimised frame as such.
BOOL CWnd::IsWindowVisible() const {
    for (const CWnd* w = this; w && w->m_hWnd; w = w->state_->parent) {
        if (!(w->state_->style & WS_VISIBLE)) return FALSE;
        if (!w->state_->parent) return TRUE;
    }
    return FALSE;
}

BOOL CWnd::IsZoomed() const {
    return m_hWnd && state_->TopLevel() && state_->frame->isMaximized() ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && state_->TopLevel() && state_->frame->isMinimized() ? TRUE : FALSE;
}

void CWnd::CenterWindow(CWnd* alternate) {
    if (!m_hWnd) return;
    RECT mine{}, around{};
    GetWindowRect(&mine);
    CWnd* center_on = alternate ? alternate : GetOwner();
    const HMONITOR monitor = MonitorFromRect(&mine, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    // A hidden or minimised window has no useful place to centre on, so the monitor's work area is
    // used instead.
    if (center_on && center_on->IsWindowVisible() && !center_on->IsIconic()) center_on->GetWindowRect(&around);
    else around = info.rcWork;
    const int w = mine.right - mine.left, h = mine.bottom - mine.top;
    // An area from 0 to 1000 and a width of 300 give 500 - 150 = 350.
    int x = (around.left + around.right) / 2 - w / 2;
    int y = (around.top + around.bottom) / 2 - h / 2;
    // The lower bound is applied last, so it wins when the window is larger than the work area:
    // with 0 to 1000 and a width of 1200, min gives -200 and max brings it back to 0. The top left
    // corner stays in view.
    x = std::max<int>(info.rcWork.left, std::min<int>(x, info.rcWork.right - w));
    y = std::max<int>(info.rcWork.top, std::min<int>(y, info.rcWork.bottom - h));
    // So far x and y are screen coordinates, but SetWindowPos expects a child's position in its
    // parent's client area.
    if (!state_->TopLevel() && state_->parent) {
        POINT p{x, y};
        state_->parent->ScreenToClient(&p);
        x = p.x;
        y = p.y;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT CWnd::GetDpiForWindow() const {
    const CWnd* top = GetTopLevelParent();
    return top ? top->state_->dpi_x : 96;
}

// ---- text and font ----

void CWnd::SetWindowText(const wchar_t* text) {
    // Goes through a message so that a control or an override of WindowProc handles the text
    // itself. A null pointer becomes an empty text.
    if (m_hWnd) SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

std::wstring CWnd::GetWindowText() const {
    if (!m_hWnd) return {};
    auto* self = const_cast<CWnd*>(this);
    const LRESULT length = self->SendMessage(WM_GETTEXTLENGTH, 0, 0);
    // One extra character leaves room for the terminator: "abc" reports 3, gets a buffer of 4, and
    // is cut back to the 3 characters copied. Negative results count as 0.
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, L'\0');
    const LRESULT copied = self->SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, copied)));
    return text;
}

int CWnd::GetWindowTextLength() const {
    return m_hWnd ? static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH, 0, 0)) : 0;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    if (m_hWnd) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

CFont* CWnd::GetFont() const {
    return m_hWnd ? reinterpret_cast<CFont*>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT, 0, 0)) : nullptr;
}

// ---- enabling ----

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_hWnd) return FALSE;
    const bool was_disabled = (state_->style & WS_DISABLED) != 0;
    // True when the window is already in the wanted state; no message is sent then.
    if ((enable != 0) == !was_disabled) return was_disabled;
    // Sent while the window is still enabled, so that it can end a drag or capture before it stops
    // taking input.
    if (!enable) WindowEvents::Deliver(this, WM_CANCELMODE, 0, 0);
    if (!m_hWnd) return was_disabled;
    state_->style = enable ? (state_->style & ~WS_DISABLED) : (state_->style | WS_DISABLED);
    // Qt keeps each widget's own state apart from its ancestors', as Windows does.
    state_->ApplyEnabled();
    WindowEvents::Deliver(this, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd && !(state_->style & WS_DISABLED) ? TRUE : FALSE; }

// ---- painting ----

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

// Adds to the waiting area and only asks Qt for a later paint; UpdateWindow forces it. The area is
// also taken out of `validated`, otherwise the coming paint would skip it. A request to erase
// stays until BeginPaint, even if later calls pass FALSE.
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    if (!m_hWnd) return;
    const QRect r = rect ? ToQRect(*rect) : state_->client->rect();
    state_->invalid += r;
    state_->validated -= r;
    if (erase) state_->erase = true;
    state_->client->update(r);
}

void CWnd::ValidateRect(const RECT* rect) {
    if (!m_hWnd) return;
    WndState& s = *state_;
    const QRegion r = rect ? QRegion(ToQRect(*rect)) : QRegion(s.client->rect());
    // Qt cannot take back a paint it was asked for: when it comes, it paints none of this.
    s.validated += s.invalid & r;
    s.invalid -= r;
}

BOOL CWnd::GetUpdateRect(RECT* rect, BOOL) {
    if (!m_hWnd) return FALSE;
    const QRect r = (state_->painting ? state_->paint_region : state_->invalid).boundingRect();
    if (rect) *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return r.isEmpty() ? FALSE : TRUE;
}

void CWnd::UpdateWindow() {
    // The painting test prevents a paint from starting inside another one when a handler calls
    // this during WM_PAINT.
    if (!m_hWnd || state_->painting || state_->invalid.isEmpty() || !IsWindowVisible()) return;
    state_->client->repaint(state_->invalid);
}

// The painter and DC are made on the first call of a paint and reused by a second call before
// EndPaint. Both belong to the window's state, so the caller must not delete the DC.
CDC* CWnd::BeginPaint(PAINTSTRUCT* paint) {
    if (!m_hWnd || !state_->painting || !paint) return nullptr;
    WndState& s = *state_;
    if (!s.paint_painter) {
        s.paint_painter = std::make_unique<QPainter>(s.client.data());
        // The painter may fail to start on the widget. It is then dropped, so a later call tries
        // afresh.
        if (!s.paint_painter->isActive()) {
            s.paint_painter.reset();
            return nullptr;
        }
        s.paint_painter->setClipRegion(s.paint_region);
        s.paint_dc = std::make_unique<CDC>();
        s.paint_dc->AttachPainter(s.paint_painter.get());
    }
    paint->hdc = s.paint_dc.get();
    const QRect area = s.paint_region.boundingRect();
    paint->rcPaint = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    paint->fErase = FALSE;
    if (s.erase) {
        // Cleared before the message, so an erase requested by the handler itself is kept for the
        // next paint. fErase is TRUE only if the handler returned 0, meaning that the background
        // is still to be painted.
        s.erase = false;
        paint->fErase =
            WindowEvents::Deliver(this, WM_ERASEBKGND, reinterpret_cast<WPARAM>(s.paint_dc.get()), 0) ? FALSE : TRUE;
    }
    return s.paint_dc.get();
}

void CWnd::EndPaint(const PAINTSTRUCT*) {
    if (!m_hWnd) return;
    WndState& s = *state_;
    // The DC draws through the painter, so it lets go before the painter ends and is deleted. If a
    // handler destroyed the window, DestroyTree has already ended the painting, and the handle
    // test returns early.
    if (s.paint_dc) s.paint_dc->DetachPainter();
    s.paint_dc.reset();
    if (s.paint_painter && s.paint_painter->isActive()) s.paint_painter->end();
    s.paint_painter.reset();
}

void CWnd::DragAcceptFiles(BOOL accept) {
    if (!m_hWnd) return;
    state_->accept_files = accept != 0;
    state_->client->setAcceptDrops(accept != 0);
}

// ---- free functions ----

int GetSystemMetrics(int index) {
    // The screen and DPI calls below need the Qt application to exist.
    platform::window::EnsureUi();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Sizes of the system's parts follow the system DPI (the primary monitor's).
    UINT dpi = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    // Adding 48, half of 96, rounds to the nearest pixel: 17 at 144 DPI is (2448 + 48) / 96 = 26,
    // where plain division would give 25.
    const auto scaled = [dpi](int v) { return (v * static_cast<int>(dpi) + 48) / 96; };
    switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return scaled(17);
    case SM_CXICON:
    case SM_CYICON: return scaled(32);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return QApplication::startDragDistance();
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return scaled(15);
    default: return 0;
    }
}

UINT GetDoubleClickTime() {
    platform::window::EnsureUi();
    return static_cast<UINT>(QApplication::doubleClickInterval());
}
