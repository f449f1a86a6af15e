/*
 * Shows tooltips for registered tools through Qt's single tip. Relayed mouse messages find the
 * tool under the pointer and start a delay timer; when it fires, Show obtains the text, notifies
 * the tool's window, hands the text to QToolTip and starts a second timer that leads to Pop.
 * current_ is the index in tools_ of the tool being tracked, or -1, and shown_ holds text while
 * this control's tip is up. Controls share g_showing, so a new tip first takes down another
 * control's. The window must be created before mouse messages are relayed, because the timers run
 * on it.
 */
#include "platform/window/tooltip.h"

#include <QToolTip>
#include <cwchar>

#include "platform/paint/gdi.h"
#include "platform/paint/qt_text.h"

namespace {

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;

// Every tooltip control that exists, for PopAll.
std::vector<CToolTipCtrl*>& LiveTips() {
    static std::vector<CToolTipCtrl*> tips;
    return tips;
}

// Qt shows one tip at a time: the control whose tip that is.
CToolTipCtrl* g_showing = nullptr;

}  // namespace

CToolTipCtrl::CToolTipCtrl() { LiveTips().push_back(this); }

CToolTipCtrl::~CToolTipCtrl() {
    // Otherwise the next control to show a tip would call Pop on a destroyed object.
    if (g_showing == this) g_showing = nullptr;
    std::erase(LiveTips(), this);
}

void CToolTipCtrl::PopAll() {
    for (CToolTipCtrl* tip : LiveTips()) {
        tip->Pop();
        // Reset after Pop, which still needs the index to send TTN_POP. The next move over the
        // same tool then counts as entering it again.
        tip->current_ = -1;
    }
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    // The window needs no area: the text is drawn by QToolTip, and this window serves for timers,
    // messages and the font.
    const RECT none{0, 0, 0, 0};
    return CreateEx(WS_EX_TOOLWINDOW, nullptr, L"", WS_POPUP | style, none, parent, 0);
}

// With a rectangle, the tool is an area of `wnd` in client coordinates, known by `id`. Without
// one, it is the whole window: uId then holds its handle, `id` is ignored, and notifications go to
// the parent, or to the window itself if it has none.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, const wchar_t* text, const RECT* tool_rect, UINT_PTR id) {
    if (!wnd || !wnd->m_hWnd) return FALSE;
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    if (tool_rect) {
        info.hwnd = wnd->m_hWnd;
        info.uId = id;
        info.rect = *tool_rect;
    } else {
        info.uFlags = TTF_IDISHWND;
        CWnd* parent = wnd->GetParent();
        info.hwnd = parent ? parent->m_hWnd : wnd->m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
    }
    info.lpszText = const_cast<wchar_t*>(text);
    return AddTool(&info);
}

BOOL CToolTipCtrl::AddTool(const TOOLINFOW* info) {
    if (!info) return FALSE;
    // LPSTR_TEXTCALLBACKW is a marker and not a readable string, so it is tested before the text
    // is copied.
    Tool tool{*info, L"", info->lpszText == LPSTR_TEXTCALLBACKW};
    if (!tool.callback && info->lpszText) tool.text = info->lpszText;
    // The text is now the tool's own copy; dropping the pointer keeps the caller's buffer from
    // being used after it is gone.
    tool.info.lpszText = nullptr;
    tools_.push_back(std::move(tool));
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    if (!wnd) return;
    const HWND h = wnd->m_hWnd;
    for (size_t i = 0; i < tools_.size(); ++i) {
        const TOOLINFOW& t = tools_[i].info;
        const bool match = (t.uFlags & TTF_IDISHWND) ? t.uId == reinterpret_cast<UINT_PTR>(h) : (t.hwnd == h && t.uId == id);
        if (!match) continue;
        // Must come before the erase, since Pop looks the tool up by index to notify its window.
        // It also cancels a tip that is still waiting for its delay.
        if (current_ == static_cast<int>(i)) Pop();
        tools_.erase(tools_.begin() + static_cast<long>(i));
        // Keeps the index on the same tool as the list closes up: with current_ at 3, deleting
        // tool 1 makes it 2.
        if (current_ > static_cast<int>(i)) --current_;
        return;
    }
}

// Every matching tool is changed, not just the first. A tip already on screen keeps its old text;
// the new one is used at the next Show.
void CToolTipCtrl::UpdateTipText(const wchar_t* text, CWnd* wnd, UINT_PTR id) {
    if (!wnd) return;
    for (Tool& tool : tools_) {
        const TOOLINFOW& t = tool.info;
        const bool match = (t.uFlags & TTF_IDISHWND) ? t.uId == reinterpret_cast<UINT_PTR>(wnd->m_hWnd)
                                                     : (t.hwnd == wnd->m_hWnd && t.uId == id);
        if (!match) continue;
        tool.callback = text == LPSTR_TEXTCALLBACKW;
        tool.text = tool.callback || !text ? L"" : text;
    }
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, const RECT* rect) {
    if (!wnd || !rect) return;
    for (Tool& tool : tools_)
        if (!(tool.info.uFlags & TTF_IDISHWND) && tool.info.hwnd == wnd->m_hWnd && tool.info.uId == id) tool.info.rect = *rect;
}

void CToolTipCtrl::Activate(BOOL activate) {
    active_ = activate != 0;
    if (!active_) Pop();
}

// The first match in the order of adding wins where tools overlap. Right and bottom edges are
// outside: a tool from 0 to 10 takes x = 9 but not 10. Whole-window tools ignore the point.
int CToolTipCtrl::FindTool(HWND window, POINT client_point) const {
    for (size_t i = 0; i < tools_.size(); ++i) {
        const TOOLINFOW& t = tools_[i].info;
        if (t.uFlags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.uId) == window) return static_cast<int>(i);
        } else if (t.hwnd == window && client_point.x >= t.rect.left && client_point.x < t.rect.right &&
                   client_point.y >= t.rect.top && client_point.y < t.rect.bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CToolTipCtrl::RelayEvent(MSG* msg) {
    if (!msg || !m_hWnd || !active_) return;
    switch (msg->message) {
    case WM_MOUSEMOVE: {
        const int tool = FindTool(msg->hwnd, POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)});
        // Moves within one tool neither restart the delay nor hide its tip.
        if (tool == current_) return;
        // Read before Pop clears shown_. It selects the reshow delay when the pointer goes
        // straight from a showing tip to another tool.
        const bool was_showing = !shown_.empty();
        // Pop runs while current_ is still the old tool, so that tool's window gets the TTN_POP.
        Pop();
        current_ = tool;
        if (tool >= 0) SetTimer(kShowTimer, static_cast<UINT>(was_showing ? reshow_ms_ : initial_ms_));
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSELEAVE:
        Pop();
        current_ = -1;
        return;
    default: return;
    }
}

void CToolTipCtrl::SetDelayTime(DWORD which, int milliseconds) {
    switch (which) {
    case TTDT_INITIAL: initial_ms_ = milliseconds; break;
    case TTDT_AUTOPOP: autopop_ms_ = milliseconds; break;
    case TTDT_RESHOW: reshow_ms_ = milliseconds; break;
    default:
        // Other values of `which` set all three delays from one number: 500 gives 500 before
        // showing, 5000 until it pops and 100 for a reshow. A negative number stands for 500.
        initial_ms_ = milliseconds < 0 ? 500 : milliseconds;
        autopop_ms_ = initial_ms_ * 10;
        reshow_ms_ = initial_ms_ / 5;
        break;
    }
}

int CToolTipCtrl::SetMaxTipWidth(int width) {
    const int old = max_width_;
    max_width_ = width;
    return old;
}

void CToolTipCtrl::Show() {
    if (current_ < 0 || current_ >= static_cast<int>(tools_.size())) return;
    const Tool& tool = tools_[static_cast<size_t>(current_)];
    std::wstring text = tool.text;
    CWnd* notified = CWnd::FromHandle(tool.info.hwnd);
    if (tool.callback && notified) {
        // The tool's window supplies the text now, either through lpszText or in szText. The
        // structure starts zeroed, so a handler that fills in neither leaves no text and no tip
        // appears.
        NMTTDISPINFOW disp{};
        disp.hdr = NMHDR{m_hWnd, tool.info.uId, TTN_GETDISPINFOW};
        disp.uFlags = tool.info.uFlags;
        disp.lParam = tool.info.lParam;
        notified->SendMessage(WM_NOTIFY, tool.info.uId, reinterpret_cast<LPARAM>(&disp));
        text = disp.lpszText && disp.lpszText != LPSTR_TEXTCALLBACKW ? disp.lpszText : disp.szText;
    }
    if (text.empty() || !m_hWnd) return;
    // Has to precede the new tip: the other control's Pop hides whatever Qt is showing.
    if (g_showing && g_showing != this) g_showing->Pop();
    g_showing = this;
    shown_ = text;
    if (notified) {
        NMHDR hdr{m_hWnd, tool.info.uId, TTN_SHOW};
        notified->SendMessage(WM_NOTIFY, tool.info.uId, reinterpret_cast<LPARAM>(&hdr));
    }
    if (CFont* font = GetFont(); font && font->IsCreated()) QToolTip::setFont(font->QtFont());
    const POINT at = GetCursorPos();
    // Qt is given the tool's own window, which for a whole-window tool differs from the one that
    // is notified.
    CWnd* tool_window = (tool.info.uFlags & TTF_IDISHWND) ? CWnd::FromHandle(reinterpret_cast<HWND>(tool.info.uId)) : notified;
    QToolTip::showText(QPoint(at.x, at.y + 20), platform::paint::ToDisplayQString(text),
                       tool_window ? tool_window->GetWidget() : nullptr);
    SetTimer(kPopTimer, static_cast<UINT>(autopop_ms_ > 0 ? autopop_ms_ : 5000));
}

void CToolTipCtrl::Pop() {
    // Both timers stop even when no tip is up, so Pop also cancels a pending show. In that case no
    // TTN_POP is sent.
    KillTimer(kShowTimer);
    KillTimer(kPopTimer);
    if (shown_.empty()) return;
    // The state is cleared before the notification, so a handler that calls Pop again returns
    // early instead of recursing.
    shown_.clear();
    if (g_showing == this) g_showing = nullptr;
    QToolTip::hideText();
    if (current_ >= 0 && current_ < static_cast<int>(tools_.size())) {
        const Tool& tool = tools_[static_cast<size_t>(current_)];
        if (CWnd* notified = CWnd::FromHandle(tool.info.hwnd)) {
            NMHDR hdr{m_hWnd, tool.info.uId, TTN_POP};
            notified->SendMessage(WM_NOTIFY, tool.info.uId, reinterpret_cast<LPARAM>(&hdr));
        }
    }
}

void CToolTipCtrl::OnTimer(UINT_PTR id) {
    // Timers repeat until killed; this makes each one fire once. It comes first so that a timer
    // started by Show is left running.
    KillTimer(id);
    if (id == kShowTimer) Show();
    else if (id == kPopTimer) Pop();
}

// Gives callers that hold only the window handle the same operations as the methods; other
// messages go to the base class.
LRESULT CToolTipCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TTM_ACTIVATE: Activate(static_cast<BOOL>(wParam)); return 0;
    case TTM_RELAYEVENT: RelayEvent(reinterpret_cast<MSG*>(lParam)); return 0;
    case TTM_SETMAXTIPWIDTH: return SetMaxTipWidth(static_cast<int>(lParam));
    case TTM_GETMAXTIPWIDTH: return max_width_;
    case TTM_SETDELAYTIME: SetDelayTime(static_cast<DWORD>(wParam), static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)))); return 0;
    case TTM_POP: Pop(); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
