/*
 * A scroll bar without arrows that maps a position in content units to a thumb in pixels, and a
 * checkered filler strip for a host edge. Mouse, wheel and timer input all end in SetScrollPos,
 * which clamps the value, moves the thumb and reports to the parent. The parent then reads the
 * bar's position and moves its content. UpdateMetrics derives scale, thumb length and thumb offset
 * from the range and the client size, so it has to run after either changes. Dragging uses the
 * same scale in reverse.
 */
#include "ui/controls/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/control_support.h"
#include "ui/controls/draw_helpers.h"

namespace LVCTRL {

// ---- the bar ----

CNoArrowScrollBar::CNoArrowScrollBar() { color_index = 18; }

BOOL CNoArrowScrollBar::Create(int bar_side, const RECT& rect, CWnd* parent, UINT id) {
    side = bar_side;
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"ScrollBar", parent, id);
}

void CNoArrowScrollBar::UpdateMetrics() {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    const int length = Vertical() ? client.bottom : client.right;
    const int thickness = Vertical() ? client.right : client.bottom;
    const int gap = ContextInUse()->font_set->metrics[0];
    // The thumb is at least twice as long as it is thick, so that it stays easy to grab.
    min_thumb_length = (thickness - gap) * 2;
    scale = static_cast<float>(length) / static_cast<float>(total);
    thumb_length = static_cast<float>(page) * scale;
    if (thumb_length < static_cast<float>(min_thumb_length)) {
        thumb_length = static_cast<float>(min_thumb_length);
        // With the length forced up, the rest of the track is spread over the remaining positions.
        // For a track of 400, total 10000, page 400 and a minimum of 24, the plain scale 0.04
        // gives a thumb of 16. The new scale is 377 / 9601, about 0.0393, so position 9600 puts
        // the thumb at 377. With 0.04 it would start at 384 and stick out of the track.
        scale = static_cast<float>(length - min_thumb_length + 1) / static_cast<float>(total - page + 1);
    }
    thumb_offset = static_cast<float>(position - minimum) * scale;
}

void CNoArrowScrollBar::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CD2DBaseWnd::LayoutChildren(cx, cy, font_set);
    UpdateMetrics();
}

void CNoArrowScrollBar::Notify(UINT code) { NotifyParentScroll(this, Vertical() ? WM_VSCROLL : WM_HSCROLL, code, position); }

// The first argument is ignored, as the range starts at 0.
int CNoArrowScrollBar::SetScrollRange(int, int new_total, int new_page) {
    new_total = std::max(new_total, 1);
    new_page = std::clamp(new_page, 1, new_total);
    if (minimum == 0 && new_total == total && new_page == page) return 1;
    minimum = 0;
    total = new_total;
    page = new_page;
    position = std::clamp(position, 0, total - page);
    if (!m_hWnd) return 0;
    UpdateMetrics();
    // Sent even if the position stayed the same, because a new total or page also changes what the
    // parent shows, such as the hints of CScrollWnd.
    Notify(SB_THUMBTRACK);
    // The window is tested again because the parent's handler may have destroyed the bar.
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
    return 1;
}

int CNoArrowScrollBar::SetScrollPos(int new_position) {
    // The upper bound is computed in 64 bits so that minimum + total cannot overflow.
    new_position = static_cast<int>(std::clamp<long long>(new_position, minimum, static_cast<long long>(minimum) + total - page));
    // An unchanged position sends nothing, which also ends any loop through a parent that sets the
    // position from its handler.
    if (new_position == position) return position;
    position = new_position;
    thumb_offset = static_cast<float>(position - minimum) * scale;
    if (m_hWnd) {
        Notify(SB_THUMBTRACK);
        if (m_hWnd) InvalidateRect(nullptr, FALSE);
    }
    return position;
}

float CNoArrowScrollBar::CursorAlong() const {
    POINT p = GetCursorPos();
    ScreenToClient(&p);
    return Along(p);
}

void CNoArrowScrollBar::EndTracking() {
    tracking = false;
    dragging_thumb = false;
    // The flags are cleared first: ReleaseCapture makes Windows send WM_CAPTURECHANGED at once,
    // and OnCaptureChanged must then find no tracking to end. The repeat timer may still run; its
    // next tick sees tracking off and stops it.
    if (GetCapture() == this) ReleaseCapture();
}

void CNoArrowScrollBar::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);  // the focus rule
    if (tracking || !m_hWnd) return;
    tracking = true;
    SetCapture();
    const float p = Along(point);
    if (p >= thumb_offset && p < thumb_offset + thumb_length) {
        dragging_thumb = true;
        // Remembers where on the thumb the press landed, so that the thumb does not jump under the
        // pointer at the first move.
        grab_offset = std::max(0.0f, p - thumb_offset);
        return;
    }
    const float now = CursorAlong();
    // A press beside the thumb moves one page towards the pointer at once; the timer repeats it
    // while the button is held.
    SetScrollPos(now < thumb_offset ? position - page : position + page);
    SetTimer(kRepeatTimer, 100);
}

void CNoArrowScrollBar::OnTimer(UINT_PTR id) {
    if (id == kWheelTimer) {
        // Each wheel message sets this timer again, so the end is reported once, 500 ms after the
        // last one.
        KillTimer(kWheelTimer);
        Notify(SB_ENDSCROLL);
        return;
    }
    if (id != kRepeatTimer) return CD2DBaseWnd::OnTimer(id);
    const float p = CursorAlong();
    if (tracking && p < thumb_offset) {
        SetScrollPos(position - page);
    } else if (tracking && p >= thumb_offset + thumb_length) {
        SetScrollPos(position + page);
    } else {
        // Paging stops when the thumb has reached the pointer or the press is over.
        KillTimer(kRepeatTimer);
        Notify(SB_ENDSCROLL);
    }
}

void CNoArrowScrollBar::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    if (!dragging_thumb || !(scale > 0)) return;
    thumb_offset = std::max(0.0f, Along(point) - grab_offset);
    // Rounds to the nearest position. With scale 0.5, an offset of 10.3 gives 20.6, hence position
    // 21, and the thumb snaps to 10.5.
    SetScrollPos(static_cast<int>(std::trunc(thumb_offset / scale + 0.5f)));
    thumb_offset = static_cast<float>(position - minimum) * scale;  // the thumb moves by whole positions
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CNoArrowScrollBar::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    if (!tracking) return;
    Notify(SB_ENDSCROLL);
    EndTracking();
}

void CNoArrowScrollBar::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    if (tracking) EndTracking();
}

BOOL CNoArrowScrollBar::OnMouseWheel(UINT, short delta, CPoint) {
    // A notch moves a tenth of the page: 40 units for a page of 400. Turning the wheel forward
    // lowers the position.
    SetScrollPos(position - (page / 10) * wheel_.Add(delta));
    SetTimer(kWheelTimer, 500);
    return TRUE;
}

void CNoArrowScrollBar::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                 ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    // With everything in view there is nothing to scroll, and the track stays without a thumb.
    if (page >= total) return;
    const float gap = static_cast<float>(font_set->metrics[0]);
    const float start = std::trunc(thumb_offset + 0.5f), end = std::trunc(thumb_offset + thumb_length + 0.5f);
    D2D1_RECT_F thumb{};
    // The gap is left on the side facing the host's content, so the thumb touches the host's outer
    // edge.
    if (Vertical()) thumb = {side == 1 ? gap : 0, start, side == 1 ? float(cx) : cx - gap, end};
    else thumb = {start, side == 3 ? gap : 0, end, side == 3 ? float(cy) : cy - gap};
    const float radius = (Vertical() ? thumb.right - thumb.left : thumb.bottom - thumb.top) / 2;
    brush->SetColor(colors->data[41]);
    dc->FillRoundedRectangle({thumb, radius, radius}, *brush);
}

// ---- the placeholder ----

BOOL CScrollBarPlaceHolder::Create(int holder_side, CWnd* parent) {
    side = holder_side;
    // The 1 x 1 rectangle is a placeholder; CreateChildren docks the window to its real place.
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {0, 0, 1, 1}, L"ScrollBarPlaceHolder",
                       parent, 0xFFFF);
}

BOOL CScrollBarPlaceHolder::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    if (color_index != 18) {
        color_index = 18;
        InvalidateRect(nullptr, FALSE);
    }
    DockToParentEdge();
    return TRUE;
}

void CScrollBarPlaceHolder::DockToParentEdge() {
    CWnd* parent = GetParent();
    if (!m_hWnd || !parent) return;
    RECT client{};
    parent->GetClientRect(&client);
    const int t = ContextInUse()->font_set->metrics[2];
    switch (side) {
    case 0: MoveWindow(0, 0, t, client.bottom, TRUE); break;
    case 1: MoveWindow(client.right - t, 0, t, client.bottom, TRUE); break;
    case 2: MoveWindow(0, 0, client.right, t, TRUE); break;
    default: MoveWindow(0, client.bottom - t, client.right, t, TRUE); break;
    }
}

void CScrollBarPlaceHolder::DiscardDeviceResources() {
    // The brush was made for the render target and must not outlive it; OnRender creates a new one
    // when needed.
    checker_brush.reset();
    CD2DBaseWnd::DiscardDeviceResources();
}

void CScrollBarPlaceHolder::OnMonitorProfileChanged(CWICColorContext*) { checker_brush.reset(); }

void CScrollBarPlaceHolder::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                     ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const float gap = static_cast<float>(font_set->metrics[0]);
    D2D1_RECT_F area{0, 0, static_cast<float>(cx), static_cast<float>(cy)};
    switch (side) {
    case 0: area.right -= gap; break;
    case 1: area.left += gap; break;
    case 2: area.bottom -= gap; break;
    default: area.top += gap; break;
    }
    const int u = DeviceUnit(ContextInUse()->dpi_x);
    // The squares are one device unit in size, so a DPI change that alters the unit calls for a
    // new brush.
    if (!checker_brush || checker_unit_ != u) {
        checker_brush = CreateCheckerBrush(dc, u, colors->data[18], colors->data[19]);
        checker_unit_ = u;
    }
    dc->FillRectangle(area, *checker_brush);
}

}  // namespace LVCTRL
