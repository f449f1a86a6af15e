/*
 * A viewport that scrolls one tall content window by moving it to minus the position of its scroll
 * bar. The range is the content's height plus the tail, and the page is the viewport's height.
 * Layout and content size changes only update that range; the bar then reports back, and OnVScroll
 * moves content and tail and switches the hints. Wheel messages for windows inside are redirected
 * to the bar, so the position has a single holder. The content is borrowed: its window is created
 * and destroyed here, the object is not.
 */
#include "ui/controls/scroll_wnd.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/draw_helpers.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

namespace {

// Has no WS_VISIBLE, so the hint strips start hidden; the tail and the scroll window add it.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr UINT kTopHint = 1000, kBottomHint = 1001, kTail = 1002, kContent = 1003, kBar = 1004;

int HintHeight(ThemeFontSet* fs) { return fs->ScaleY(6); }

}  // namespace

// ---- hints and tail ----

BOOL CScrollWnd_HintWnd::Create(int x, int width, int is_top, CWnd* parent, UINT id) {
    top = is_top;
    // The parent's DPI context is used because this window does not exist yet.
    const int h = HintHeight(GetWndDpiContext(parent)->font_set);
    return CreateWndEx(kChildStyle, 0, {x, 0, x + width, h}, is_top ? L"TopWnd" : L"BottomWnd", parent, id);
}

BOOL CScrollWnd_HintWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    return TRUE;
}

void CScrollWnd_HintWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                  ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const float line = static_cast<float>(fs->ScaleY(1)), w = static_cast<float>(cx), h = static_cast<float>(cy);
    brush->SetColor(colors->data[28]);
    // The line lies on the edge facing the content: the lower edge of the top strip, the upper
    // edge of the bottom strip.
    dc->FillRectangle(top ? D2D1_RECT_F{0, h - line, w, h} : D2D1_RECT_F{0, 0, w, line}, *brush);
    if (!arrow) return;
    const double a = 0.4 * cy;
    const long m = std::lround(0.5 * cx), th = std::lround(0.5 * cy);
    // For a strip 200 x 10, m is 100, a is 4, th is 5 and gap is 2. The arrow spans 96 to 105
    // across, and 2 to 7 down in the top strip or 3 to 8 in the bottom one, so the odd pixel falls
    // on mirrored sides.
    const long gap = (cy - th) / 2;
    const float y0 = static_cast<float>(top ? gap : cy - gap - th);
    FillArrowTriangleColor(dc, colors->data[41],
                           {static_cast<float>(m - a), y0, static_cast<float>(m + a + 1), y0 + static_cast<float>(th)},
                           top ? 2 : 3);
}

BOOL CScrollWnd_TailWnd::Create(int x, int width, CWnd* parent, UINT id) {
    const int h = 2 * GetWndDpiContext(parent)->font_set->metrics[5];
    return CreateWndEx(kChildStyle | WS_VISIBLE, 0, {x, 0, x + width, h}, L"TailWnd", parent, id);
}

BOOL CScrollWnd_TailWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    return TRUE;
}

// ---- the scroll window ----

BOOL CScrollWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(kChildStyle | WS_VISIBLE, 0, rect, L"ScrollWnd", parent, id);
}

BOOL CScrollWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(fs, colors)) return FALSE;
    color_index = 19;
    RECT client{};
    GetClientRect(&client);
    // Stored before the strips are placed, since StripWidth reads client_size.
    client_size[0] = client.right;
    client_size[1] = client.bottom;
    const int x0 = StripLeft(fs), w = StripWidth(fs);
    if (!top_hint.Create(x0, w, 1, this, kTopHint) || !bottom_hint.Create(x0, w, 0, this, kBottomHint)) return FALSE;
    if (persistent_hint) bottom_hint.ShowWindow(SW_SHOW);
    if (!tail.Create(x0, w, this, kTail)) return FALSE;
    const int t = fs->metrics[2];
    const int bx = bar_left ? 0 : client.right - t;
    return scroll_bar.Create(bar_left ? 0 : 1, {bx, 0, bx + t, client.bottom}, this, kBar);
}

void CScrollWnd::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    client_size[0] = cx;
    client_size[1] = cy;
    const int t = fs->metrics[2], x0 = StripLeft(fs), w = StripWidth(fs), tail_h = 2 * fs->metrics[5];
    scroll_bar.MoveWindow(bar_left ? 0 : cx - t, 0, t, cy, TRUE);
    int content_h = 0, content_bottom = 0;
    if (ContentReady()) {
        const RECT r = RectInParent(content);
        content_h = r.bottom - r.top;
        // Keeps the content's top, and with it the scroll offset, and its height; only the left
        // edge and width follow the viewport.
        content->SetWindowPos(nullptr, x0, r.top, w, content_h, SWP_NOZORDER | SWP_NOACTIVATE);
        content_bottom = r.top + content_h;
    }
    // Without content the tail moves to the top, as content_bottom is then 0.
    tail.MoveWindow(x0, content_bottom, w, tail_h, TRUE);
    const int hh = HintHeight(fs);
    top_hint.MoveWindow(x0, 0, w, hh, TRUE);
    bottom_hint.MoveWindow(x0, cy - hh, w, hh, TRUE);
    // Comes last, since a changed range is reported to OnVScroll, which repositions the windows
    // laid out above. With content 900, tail 40 and viewport 300 the last position is 640; the
    // content then ends at 260 and the tail fills the rest.
    scroll_bar.SetScrollRange(0, content_h + tail_h, cy);
}

BOOL CScrollWnd::SetContentWnd(CFixedHeightPanel* new_content) {
    // A content that already has a window is refused, as Create below has to make that window as a
    // child of this one.
    if (!new_content || new_content->m_hWnd) return FALSE;
    if (ContentReady()) content->DestroyWindow();
    content = new_content;
    // Before this window exists, only the pointer is kept.
    if (m_hWnd) {
        ThemeFontSet* fs = ContextInUse()->font_set;
        RECT client{};
        GetClientRect(&client);
        client_size[0] = client.right;
        return content->Create(StripLeft(fs), client.top, StripWidth(fs), this, kContent) ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL CScrollWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == NM_LV_SIZE_CHANGED && hdr->idFrom == kContent) {
        *result = 0;
        if (!ContentReady()) return TRUE;
        const RECT r = RectInParent(content);
        // The tail is attached to the content's new bottom here, because the call below reports
        // nothing when the range stays the same.
        tail.MoveWindow(r.left, r.bottom, r.right - r.left, TailHeight(), TRUE);
        scroll_bar.SetScrollRange(0, (r.bottom - r.top) + TailHeight(), client_size[1]);
        return TRUE;
    }
    return CD2DBaseWnd::OnNotify(wParam, lParam, result);
}

void CScrollWnd::OnVScroll(UINT code, UINT pos, CWnd* bar) {
    CD2DBaseWnd::OnVScroll(code, pos, bar);
    // Taken from the bar and not from pos, which carries just 16 bits and would wrap in a very
    // tall content.
    const int position = scroll_bar.position;
    ThemeFontSet* fs = ContextInUse()->font_set;
    const int x0 = StripLeft(fs);
    if (ContentReady()) {
        MoveWindowTo(content, x0, -position, true);
        const RECT r = RectInParent(content);
        MoveWindowTo(&tail, r.left, r.bottom, true);
    } else {
        MoveWindowTo(&tail, x0, -position, true);
    }
    top_hint.ShowWindow(position > 0 ? SW_SHOW : SW_HIDE);
    // The total includes the tail, so the bottom hint stays until the tail is fully in view.
    const bool more_below = position + scroll_bar.page < scroll_bar.total;
    if (persistent_hint) {
        bottom_hint.arrow = more_below;
        bottom_hint.InvalidateRect(nullptr, FALSE);
    } else {
        bottom_hint.ShowWindow(more_below ? SW_SHOW : SW_HIDE);
    }
    // Paints the uncovered part now instead of waiting for the message queue, so that the content
    // keeps up with the thumb.
    if (ContentReady()) content->UpdateWindow();
}

void CScrollWnd::EnsureVisible(int top, int bottom) {
    if (!m_hWnd || !ContentReady()) return;
    // Gives an empty or reversed range a height of one pixel.
    bottom = std::max(bottom, top + 1);
    POINT a{0, top}, b{0, bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    const int t = a.y, btm = b.y, page = scroll_bar.page, pos = scroll_bar.position;
    int target = pos;
    // The smaller shift wins, so the top never leaves the view. With page 300, a range at 350 to
    // 380 scrolls by 80 and ends at the lower edge; one at 50 to 450 does not fit and scrolls by
    // 50, putting its top at the upper edge.
    if (btm > page) target = pos + std::min(t, btm - page);
    else if (t < 0) target = pos + t;
    if (target != pos) scroll_bar.SetScrollPos(target);
}

BOOL CScrollWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEWHEEL && scroll_bar.m_hWnd) {
        CWnd* target = CWnd::FromHandle(msg->hwnd);
        // IsChild also covers deeper descendants, so the wheel works over controls nested in the
        // content. Returning TRUE keeps the message from reaching them as well.
        if (target == this || (target && IsChild(target))) {
            scroll_bar.SendMessage(WM_MOUSEWHEEL, msg->wParam, msg->lParam);
            return TRUE;
        }
    }
    return CD2DBaseWnd::PreTranslateMessage(msg);
}

BOOL CScrollAccordionPanelHost::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    // The base comes first: SetContentWnd creates the accordion's window at once only if this
    // window exists.
    if (!CScrollWnd::CreateChildren(font_set, colors)) return FALSE;
    return SetContentWnd(&accordion);
}

}  // namespace LVCTRL
