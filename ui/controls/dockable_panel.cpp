/*
 * Runs a panel docked to one edge of its parent, whose free side can be dragged, and the pages it
 * shows one at a time. A drag starts in the strip given by GetEdgeRect, holds the mouse capture
 * and resizes the window between MinSize and MaxSize. Position and visibility changes reach the
 * parent as NM_LV_BAR_CHANGED, and OnSize refits the current page through FitToPanel. The
 * three-part page keeps the heights of its top and bottom parts and gives the middle what is left.
 */
#include "ui/controls/dockable_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/window/cursors.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

namespace {

constexpr DWORD kHiddenChild = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr const wchar_t* kPanelNames[4] = {L"TopPanel", L"BottomPanel", L"LeftPanel", L"RightPanel"};
constexpr int kUnlimited = 0x7FFFFFFF;

}  // namespace

// Draws a line of thickness p at distance m0 from the inner edge and two legs from its ends to
// that edge, k in from both sides. With cy 40, m0 4 and p 1 at the bottom, the line covers 35 to
// 36 and the legs 35 to 40.
void FillEdgeBracket(platform::paint::D2DRenderTarget* dc, platform::paint::D2DSolidColorBrush& brush, int cx, int cy,
                     bool inner_at_bottom, int m0, int p, int k) {
    const float line_y = static_cast<float>(inner_at_bottom ? cy - m0 - p : m0);
    const float edge_y = static_cast<float>(inner_at_bottom ? cy : 0);
    const float left = static_cast<float>(k), right = static_cast<float>(cx - k), fp = static_cast<float>(p);
    dc->FillRectangle({left, line_y, right, line_y + fp}, brush);
    const float t0 = std::min(line_y, edge_y), t1 = std::max(line_y + fp, edge_y);
    dc->FillRectangle({left, t0, left + fp, t1}, brush);
    dc->FillRectangle({right - fp, t0, right, t1}, brush);
}

// ---- the edge panel ----

BOOL CDockablePanel::Create(CWnd* parent, int dock_edge, int can_resize) {
    // The panel has no window yet, so the parent's DPI decides the size.
    const int s = GetDefaultSize(GetWndDpiContext(parent)->font_set);
    const int e = std::clamp(dock_edge, 0, 3);
    const bool side = e == DOCK_LEFT || e == DOCK_RIGHT;
    color_index = side && can_resize ? 19 : 18;
    const RECT r = side ? RECT{0, 0, s, 1} : RECT{0, 0, 1, s};
    // Set before the window exists, because GetEdgeRect, FitToPanel and the drawing choose by
    // these two.
    edge = e;
    resizable = can_resize;
    if (!CreateWndEx(kHiddenChild, 0, r, kPanelNames[e], parent, 1004 + e)) return FALSE;
    return TRUE;
}

int CDockablePanel::GetDefaultSize(ThemeFontSet*) { return 1; }

BOOL CDockablePanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    return CD2DBaseWnd::CreateChildren(font_set, colors);
}

void CDockablePanel::GetEdgeRect(RECT* rect) {
    ThemeFontSet* fs = ContextInUse()->font_set;
    RECT c{};
    GetClientRect(&c);
    const int p = PixelAt(fs->dpi_x);
    // Horizontal() goes with the left and right panels, whose size is their width; their strip is
    // deeper by metrics[1]. The strip lies on the side away from the docked edge, so a top panel
    // has it at its bottom.
    const int t = Horizontal() ? fs->metrics[0] + fs->metrics[1] + p : fs->metrics[0] + p;
    switch (edge) {
    case DOCK_TOP: *rect = {0, c.bottom - t, c.right, c.bottom}; break;
    case DOCK_BOTTOM: *rect = {0, 0, c.right, t}; break;
    case DOCK_LEFT: *rect = {c.right - t, 0, c.right, c.bottom}; break;
    default: *rect = {0, 0, t, c.bottom}; break;
    }
}

int CDockablePanel::MinSize(ThemeFontSet* fs) const {
    return Horizontal() ? fs->ScaleX(min_track[0]) : fs->ScaleY(min_track[1]);
}

int CDockablePanel::MaxSize(ThemeFontSet* fs) const {
    const int v = Horizontal() ? max_track[0] : max_track[1];
    // Passed through unscaled, since scaling the largest int up could overflow.
    if (v == kUnlimited) return kUnlimited;
    return Horizontal() ? fs->ScaleX(v) : fs->ScaleY(v);
}

BOOL CDockablePanel::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (resizable) {
        POINT p = GetCursorPos();
        ScreenToClient(&p);
        RECT e{};
        GetEdgeRect(&e);
        // The dragging test keeps the resize cursor while the pointer is off the strip, for
        // instance after the panel has reached a size limit.
        if (CRect(e).PtInRect(p) || dragging) {
            SetCursor(LoadCursor(nullptr, Horizontal() ? IDC_SIZEWE : IDC_SIZENS));
            return TRUE;
        }
    }
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

void CDockablePanel::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    RECT e{};
    GetEdgeRect(&e);
    if (!resizable || !CRect(e).PtInRect(point)) return;
    dragging = 1;
    POINT screen = point;
    ClientToScreen(&screen);
    press_point = screen;
    SetCapture();
}

void CDockablePanel::OnMouseMove(UINT flags, CPoint point) {
    CD2DBaseWnd::OnMouseMove(flags, point);
    CWnd* parent = GetParent();
    if (!dragging || !parent) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    POINT cursor = point;
    ClientToScreen(&cursor);
    // The limits are worked out in the parent's coordinates, because the origin of a right or
    // bottom panel moves as it is resized.
    parent->ScreenToClient(&cursor);
    RECT r = RectInParent(this);
    const RECT before = r;
    const int lo = MinSize(fs);
    const long long hi = MaxSize(fs);
    const auto far = [&](int from, int sign) {  // the far end of the limit from an edge
        // Without a maximum, hi is the largest int and adding an edge to it would overflow, so the
        // sum is made in 64 bits and then clamped.
        const long long v = static_cast<long long>(from) + sign * hi;
        return static_cast<int>(std::clamp<long long>(v, -kUnlimited, kUnlimited));
    };
    // The docked side stays put and the free one follows the cursor. For a left panel at 0 with
    // limits 100 and 300, a cursor at 60 gives a right side of 100, 250 gives 250 and 400 gives
    // 300. Should the limits cross, the maximum wins.
    switch (edge) {
    case DOCK_TOP: r.bottom = std::min(far(r.top, 1), std::max<int>(cursor.y, r.top + lo)); break;
    case DOCK_BOTTOM: r.top = std::max(far(r.bottom, -1), std::min<int>(cursor.y, r.bottom - lo)); break;
    case DOCK_LEFT: r.right = std::min(far(r.left, 1), std::max<int>(cursor.x, r.left + lo)); break;
    default: r.left = std::max(far(r.right, -1), std::min<int>(cursor.x, r.right - lo)); break;
    }
    if (!EqualRect(r, before)) MoveWindow(&r, TRUE);
}

void CDockablePanel::EndDrag() {
    dragging = 0;
    press_point = {0, 0};
}

void CDockablePanel::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    if (!dragging) return;
    // The drag ends before the release, because ReleaseCapture leads to OnCaptureChanged, which
    // then finds nothing left to end.
    EndDrag();
    ReleaseCapture();
}

void CDockablePanel::OnCaptureChanged(CWnd* wnd) {
    CD2DBaseWnd::OnCaptureChanged(wnd);
    EndDrag();
}

void CDockablePanel::NotifyChanged() {
    if (CWnd* parent = GetParent()) {
        NMHDR hdr{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), NM_LV_BAR_CHANGED};
        parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    }
}

void CDockablePanel::OnShowWindow(BOOL show, UINT status) {
    CD2DBaseWnd::OnShowWindow(show, status);
    NotifyChanged();
}

void CDockablePanel::OnWindowPosChanged(WINDOWPOS* pos) {
    CD2DBaseWnd::OnWindowPosChanged(pos);
    // Position changes that come before created is set are not reported.
    if (created) NotifyChanged();
}

void CDockablePanel::OnSize(UINT type, int cx, int cy) {
    CD2DBaseWnd::OnSize(type, cx, cy);
    if (current >= 0 && current < static_cast<int>(children.size())) children[current]->FitToPanel();
}

int CDockablePanel::ShowChild(int index) {
    // An index past the end changes nothing, while a negative one hides the current page and
    // leaves none.
    if (index >= static_cast<int>(children.size())) return current;
    if (current >= 0 && current < static_cast<int>(children.size()) && children[current]->m_hWnd) {
        children[current]->EnableWindow(FALSE);
        children[current]->ShowWindow(SW_HIDE);
    }
    if (index >= 0) {
        CDockablePanelChild* child = children[index];
        // A page gets its window when it is first shown and keeps it afterwards. An existing one
        // must be fitted again, since OnSize passes over hidden pages and the panel may have
        // changed size meanwhile.
        if (child->m_hWnd) child->FitToPanel();
        else if (!child->Create(this, next_child_id++)) index = -1;
        if (index >= 0) {
            child->EnableWindow(TRUE);
            child->ShowWindow(SW_SHOW);
            child->OnActivate();
        }
    }
    // When Create fails the former page is already hidden, so the panel ends with no page.
    // OnActivate has run before this line and still sees the old value of current.
    current = index < 0 ? -1 : index;
    return current;
}

void CDockablePanel::RescaleForDpi(ThemeFontSet* previous) {
    if (!m_hWnd || !previous) return;
    // previous holds the metrics before the DPI change, so the context must already carry the new
    // ones when this is called.
    ThemeFontSet* fs = ContextInUse()->font_set;
    const RECT r = RectInParent(this);
    const int w = r.right - r.left, h = r.bottom - r.top, size = Horizontal() ? w : h;
    int target;
    if (resizable) {
        // A resizable panel keeps its size in proportion, so 200 at 96 DPI becomes 300 at 144, and
        // is then held to the limits at the new DPI. A fixed panel takes its default size instead.
        const double ratio = Horizontal() ? double(fs->dpi_x) / previous->dpi_x : double(fs->dpi_y) / previous->dpi_y;
        const long long scaled = std::llrint(size * ratio);
        target = static_cast<int>(std::min<long long>(std::max<long long>(scaled, MinSize(fs)), MaxSize(fs)));
    } else {
        target = GetDefaultSize(fs);
        if (target == size) return;
    }
    ResizeWindow(this, Horizontal() ? target : w, Horizontal() ? h : target);
}

void CDockablePanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                              ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    const int m0 = fs->metrics[0];
    if (Horizontal()) {
        brush->SetColor(colors->data[18]);
        const float x0 = static_cast<float>(edge == DOCK_LEFT ? cx - m0 : 0);
        dc->FillRectangle({x0, 0, x0 + m0, static_cast<float>(cy)}, *brush);
        return;
    }
    const int p = PixelAt(fs->dpi_x);
    brush->SetColor(colors->data[27]);
    FillEdgeBracket(dc, *brush, cx, cy, edge == DOCK_TOP, m0, p, fs->ScaleX(18) - m0 - p);
}

// ---- pages ----

void CDockablePanelChild::FitToPanel() {
    auto* panel = dynamic_cast<CDockablePanel*>(GetParent());
    if (!m_hWnd || !panel) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    RECT r{};
    panel->GetClientRect(&r);
    // The page leaves the free side of the panel uncovered, since the panel draws its own line
    // there and needs the mouse there to start a drag.
    const int inset = panel->resizable ? fs->metrics[0] + fs->metrics[1] : fs->metrics[0] + PixelAt(fs->dpi_x);
    switch (panel->edge) {
    case DOCK_TOP: r.bottom -= inset; break;
    case DOCK_BOTTOM: r.top += inset; break;
    case DOCK_LEFT: r.right -= inset; break;
    default: r.left += inset; break;
    }
    MoveWindow(&r, TRUE);
}

BOOL CDockablePanelChild_3Part::Create(CWnd* parent, UINT id) {
    RECT r{};
    if (parent) parent->GetClientRect(&r);
    return CreateWndEx(kHiddenChild, 0, r, L"DockablePanelChild", parent, id);
}

BOOL CDockablePanelChild_3Part::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CDockablePanelChild::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    RECT c{};
    GetClientRect(&c);
    // The chain stops at the first part that fails and the whole creation fails with it. OnNotify
    // tells the top and bottom parts apart by the ids 1000 and 1001.
    return middle_part.Create(c, this, 1002) && top_part.Create(0, 0, c.right, this, 1000) &&
           bottom_part.Create(0, 0, c.right, this, 1001);
}

void CDockablePanelChild_3Part::OnCreated(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CDockablePanelChild::OnCreated(font_set, colors);
    // Create used the panel's whole client area, so the page is cut back to its place here.
    FitToPanel();
}

void CDockablePanelChild_3Part::PlaceMiddle() {
    const RECT top = RectInParent(&top_part), bottom = RectInParent(&bottom_part), mid = RectInParent(&middle_part);
    // When the outer parts meet or overlap, the middle shrinks to height 0 instead of going
    // negative.
    middle_part.SetWindowPos(nullptr, mid.left, top.bottom, mid.right - mid.left, std::max<int>(0, bottom.top - top.bottom),
                             SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDockablePanelChild_3Part::LayoutChildren(int cx, int cy, ThemeFontSet*) {
    // A layout pass before all three parts exist has nothing to place.
    if (!m_hWnd || !top_part.m_hWnd || !bottom_part.m_hWnd || !middle_part.m_hWnd) return;
    const RECT top = RectInParent(&top_part), bottom = RectInParent(&bottom_part), mid = RectInParent(&middle_part);
    top_part.SetWindowPos(nullptr, 0, 0, cx, top.bottom - top.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int bh = bottom.bottom - bottom.top;
    bottom_part.SetWindowPos(nullptr, 0, cy - bh, cx, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    // With cy 500, a top part ending at 60 and a bottom part 80 high, the bottom starts at 420 and
    // the middle gets 60 to 420, a height of 360.
    middle_part.SetWindowPos(nullptr, mid.left, top.bottom, cx, std::max(0, cy - bh - static_cast<int>(top.bottom)),
                             SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDockablePanelChild_3Part::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == NM_LV_SIZE_CHANGED && (hdr->idFrom == 1000 || hdr->idFrom == 1001)) {
        *result = 0;
        // After its height changes, the bottom part is moved so that its lower edge meets the
        // client area's again. PlaceMiddle must come afterwards, as it reads the new positions of
        // both outer parts.
        if (hdr->idFrom == 1001) {
            RECT c{};
            GetClientRect(&c);
            const RECT b = RectInParent(&bottom_part);
            MoveWindowTo(&bottom_part, b.left, c.bottom - (b.bottom - b.top), true);
        }
        PlaceMiddle();
        return TRUE;
    }
    return CDockablePanelChild::OnNotify(wParam, lParam, result);
}

}  // namespace LVCTRL
