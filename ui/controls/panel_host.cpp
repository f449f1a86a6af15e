/*
 * Runs the four edge bars and arranges bars, edge panels and the current centre window inside the
 * host. Mouse input moves a bar between hidden, peek and pinned; the bar shows or hides its panel,
 * and the host lays everything out again when an NM_LV_BAR_CHANGED notice arrives. RecalcLayout
 * reads each bar's state to decide whether its panel takes space from the centre or lies over it,
 * so a state must be set before the panel is shown or hidden. The in_relayout flag keeps notices
 * caused by the layout's own moves from starting another one.
 */
#include "ui/controls/panel_host.h"

#include <algorithm>
#include <cmath>

#include "platform/window/ui_loop.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

namespace {

constexpr const wchar_t* kBarNames[4] = {L"TopBar", L"BottomBar", L"LeftBar", L"RightBar"};
constexpr UINT kPeekMs = 500;

// The application's main window is active, or a popup it owns: another application's
// window being active never lets a panel peek.
bool MainWindowActive(CWnd* wnd) {
    CWnd* main = platform::window::GetMainWindow();
    if (!main || !main->m_hWnd) main = wnd->GetTopLevelParent();
    // The walk along the owners lets a dialog or popup owned by the main window count as the main
    // window itself.
    for (CWnd* active = CWnd::GetActiveWindow(); active; active = active->GetOwner())
        if (active == main) return true;
    return false;
}

void SendBarChanged(CWnd* to, CWnd* panel) {
    NMHDR hdr{panel->m_hWnd, static_cast<UINT_PTR>(panel->GetDlgCtrlID()), NM_LV_BAR_CHANGED};
    to->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

// ---- the bar ----

BOOL CDockableBar::Create(CWnd* parent, UINT id, int dock_edge) {
    color_index = 18;
    // The clamp keeps edge a valid index into kBarNames here and into the arrow direction tables
    // in OnRender.
    const int e = std::clamp(dock_edge, 0, 3);
    if (!CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {0, 0, 1, 1}, kBarNames[e], parent,
                     id))
        return FALSE;
    edge = e;
    return TRUE;
}

void CDockableBar::Repaint() {
    if (m_hWnd && IsWindowVisible()) InvalidateRect(nullptr, FALSE);
}

// Neither state nor the visibility of the previous panel changes here; the caller gets that panel
// back and decides what happens to it.
CWnd* CDockableBar::SetPanel(CWnd* new_panel) {
    CWnd* previous = panel;
    if (new_panel == panel) return previous;
    panel = new_panel;
    if (panel && panel->m_hWnd && m_hWnd)
        panel->SetWindowPos(this, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Repaint();
    return previous;
}

void CDockableBar::ShowPanel() {
    if (!panel || !panel->m_hWnd) return;
    state = DOCK_BAR_PINNED;
    if (panel->IsWindowVisible()) {
        // A peeking panel is already visible, so ShowWindow would change nothing. The notice makes
        // the host lay out again and give the now pinned panel its space.
        if (CWnd* parent = GetParent()) SendBarChanged(parent, panel);
    } else {
        panel->ShowWindow(SW_SHOW);
    }
    Repaint();
}

void CDockableBar::HidePanel() {
    if (!panel || !panel->m_hWnd) return;
    state = DOCK_BAR_HIDDEN;
    panel->ShowWindow(SW_HIDE);
    Repaint();
    auto* host = dynamic_cast<CPanelHost*>(GetParent());
    // The centre may have been partly covered by a peeking panel, so it is painted again.
    if (host && host->current_center && host->current_center->m_hWnd && host->current_center->IsWindowVisible())
        host->current_center->InvalidateRect(nullptr, FALSE);
    if (auto* parent = dynamic_cast<CBaseWnd*>(GetParent())) parent->SetDefaultFocus();
}

void CDockableBar::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    // A click during a peek takes the second branch: the panel stays open and becomes pinned.
    if (state == DOCK_BAR_PINNED) HidePanel();
    else ShowPanel();
}

void CDockableBar::OnMouseEnter(UINT, CPoint) {
    Repaint();
    if (state != DOCK_BAR_HIDDEN || !panel || !panel->m_hWnd || !MainWindowActive(this)) return;
    // Set before the panel is shown, so that a layout started by its appearance treats it as lying
    // over the centre and leaves the centre's size alone.
    state = DOCK_BAR_PEEK;
    panel->ShowWindow(SW_SHOW);
    Repaint();
    SetTimer(kPeekTimer, kPeekMs);
}

void CDockableBar::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    Repaint();  // the arrow loses its hover colour
}

bool CDockableBar::PeekHolds() {
    // A drag begun in a control inside the panel holds the capture even when the cursor has left
    // the panel, so the capture's chain of parents is checked before the cursor position.
    for (CWnd* w = CWnd::GetCapture(); w; w = w->GetParent())
        if (w == panel) return true;
    const POINT cursor = GetCursorPos();
    RECT bar{}, own{};
    GetWindowRect(&bar);
    panel->GetWindowRect(&own);
    if (CRect(bar).PtInRect(cursor) || CRect(own).PtInRect(cursor)) return true;
    auto* dockable = dynamic_cast<CDockablePanel*>(panel);
    return dockable && dockable->dragging;
}

void CDockableBar::OnTimer(UINT_PTR id) {
    if (id != kPeekTimer) return CD2DBaseWnd::OnTimer(id);
    if (state == DOCK_BAR_PEEK && panel && panel->m_hWnd && panel->IsWindowVisible()) {
        // While the peek holds, the timer is left running and asks again at the next tick. Once
        // the panel is hidden, or was pinned by a click in the meantime, the timer is stopped
        // below.
        if (!PeekHolds()) HidePanel();
        else return;
    }
    KillTimer(kPeekTimer);
}

void CDockableBar::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    // The same formula as CPanelHost::BarSize, so the drawing matches the thickness the host gives
    // the bar.
    const int s = static_cast<int>(std::nearbyint(18.0 * fs->dpi_x / 96.0));
    const bool vertical = edge == DOCK_TOP || edge == DOCK_BOTTOM;
    if (panel) {
        // At 96 DPI, 18 x 0.75 = 13.5 rounds to 14 and the height is 7. An odd base is raised by
        // one, so that half of it is a whole number of pixels.
        int base = static_cast<int>(std::nearbyint(s * 0.75));
        if (base % 2) ++base;
        const int height = static_cast<int>(std::nearbyint(base * 0.5));
        const bool pinned = state == DOCK_BAR_PINNED;
        // The direction of the next click's move: towards the edge when pinned.
        static constexpr int kPinned[4] = {2, 3, 0, 1}, kHidden[4] = {3, 2, 1, 0};
        const int direction = pinned ? kPinned[edge] : kHidden[edge];
        const float w = static_cast<float>(vertical ? base : height), h = static_cast<float>(vertical ? height : base);
        const float x = (cx - w) / 2.0f, y = (cy - h) / 2.0f;
        FillArrowTriangleColor(dc, colors->data[mouse_inside ? 42 : 2], {x, y, x + w, y + h}, direction);
    }
    // k puts the line as far from the right side of a left bar as m0 puts it from the left side of
    // a right bar: with s = 18, m0 = 2 and p = 1, k is 15, leaving 2 pixels beyond the line.
    const int m0 = fs->metrics[0], p = PixelAt(fs->dpi_x), k = s - m0 - p;
    brush->SetColor(colors->data[27]);
    const float fp = static_cast<float>(p), fcy = static_cast<float>(cy);
    if (edge == DOCK_LEFT) {
        dc->FillRectangle({static_cast<float>(k), 0, static_cast<float>(k) + fp, fcy}, *brush);
    } else if (edge == DOCK_RIGHT) {
        dc->FillRectangle({static_cast<float>(m0), 0, static_cast<float>(m0) + fp, fcy}, *brush);
    } else if (state == DOCK_BAR_HIDDEN) {
        FillEdgeBracket(dc, *brush, cx, cy, edge == DOCK_TOP, m0, p, k);
    }
}

// ---- the host ----

BOOL CPanelHost::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateWndEx(style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, rect, L"PanelHost", parent, id);
}

int CPanelHost::BarSize() const {
    const UINT dpi = const_cast<CPanelHost*>(this)->ContextInUse()->font_set->dpi_x;
    // 144 DPI gives 27; 120 DPI gives 22.5, which the default rounding to even makes 22.
    return dpi == 96 ? 18 : static_cast<int>(std::nearbyint(18.0 * dpi / 96.0));
}

BOOL CPanelHost::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    // The bars come first: RecalcLayout does nothing until all four have windows, and each panel
    // is placed in the z-order relative to its bar.
    if (!top_bar.Create(this, 1000, DOCK_TOP) || !bottom_bar.Create(this, 1001, DOCK_BOTTOM) ||
        !left_bar.Create(this, 1002, DOCK_LEFT) || !right_bar.Create(this, 1003, DOCK_RIGHT))
        return FALSE;
    if (!CreateCenterWnds()) return FALSE;
    CreateEdgePanels();
    RecalcLayout();
    return TRUE;
}

// Exactly one centre window is meant to be visible: a later one is hidden on registration and
// waits for ShowCenterWnd.
BOOL CPanelHost::AddCenterWnd(CWnd* wnd, const wchar_t* name) {
    if (!wnd || !wnd->m_hWnd || !name || !*name) return FALSE;
    center_wnds[name] = wnd;
    if (current_center) {
        if (wnd != current_center) wnd->ShowWindow(SW_HIDE);
    } else {
        current_center = wnd;
    }
    current_center->ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CPanelHost::ShowCenterWnd(const wchar_t* name) {
    if (!name || !*name) return FALSE;
    auto it = center_wnds.find(name);
    if (it == center_wnds.end() || !it->second->m_hWnd) return FALSE;
    CWnd* wnd = it->second;
    if (wnd == current_center) return TRUE;
    if (current_center && current_center->m_hWnd) {
        // RecalcLayout sizes only the current centre window, so a hidden one may have an outdated
        // rectangle. It takes over the place of the old one and is shown before that is hidden, so
        // the host's background does not appear in between.
        const RECT r = RectInParent(current_center);
        wnd->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    wnd->ShowWindow(SW_SHOW);
    if (current_center && current_center->m_hWnd) current_center->ShowWindow(SW_HIDE);
    current_center = wnd;
    SetDefaultFocus();
    return TRUE;
}

void CPanelHost::LayoutChildren(int, int, ThemeFontSet*) { RecalcLayout(); }

void CPanelHost::RecalcLayout() {
    CDockableBar* bars[4] = {&top_bar, &bottom_bar, &left_bar, &right_bar};
    // A call refused here is not remembered. Whoever sets layout_suspended has to call
    // RecalcLayout after clearing it.
    if (!m_hWnd || in_relayout || layout_suspended) return;
    for (CDockableBar* b : bars)
        if (!b->m_hWnd) return;
    in_relayout = 1;
    RECT c{};
    GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom, S = BarSize();
    const auto panel_of = [](CDockableBar& b) { return b.panel && b.panel->m_hWnd ? b.panel : nullptr; };
    const auto size_of = [](CWnd* w) {
        const RECT r = RectInParent(w);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    // Pinned top and bottom panels span the full width, so the side bars and side panels fit
    // between them. In a client 800 high with bars of 18 and a top panel of 50 pinned, side_top is
    // 68 and side_bottom 782.
    int side_top = T + S, side_bottom = B - S;
    if (CWnd* p = panel_of(top_bar); p && top_bar.state == DOCK_BAR_PINNED) side_top += size_of(p).cy;
    if (CWnd* p = panel_of(bottom_bar); p && bottom_bar.state == DOCK_BAR_PINNED) side_bottom -= size_of(p).cy;
    top_bar.InvalidateRect(nullptr, FALSE);
    bottom_bar.InvalidateRect(nullptr, FALSE);
    const RECT places[4] = {{L, T, R, S}, {L, B - S, R, B}, {L, side_top, S, side_bottom}, {R - S, side_top, R, side_bottom}};
    for (int i = 0; i < 4; ++i) {
        const RECT& r = places[i];
        bars[i]->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        if (bars[i]->IsWindowVisible()) {
            bars[i]->InvalidateRect(nullptr, FALSE);
            bars[i]->UpdateWindow();
        }
    }
    // What is left for the centre: it starts inside the four bars and shrinks by each pinned
    // panel. Panels that are not pinned are still positioned below, so that a peek opens in the
    // right place.
    int left = S, top = S, right = R - S, bottom = B - S;
    if (CWnd* p = panel_of(top_bar)) {
        const int h = size_of(p).cy;
        p->InvalidateRect(nullptr, FALSE);
        p->SetWindowPos(&top_bar, L, S, R - L, h, SWP_NOACTIVATE);
        if (top_bar.state == DOCK_BAR_PINNED) top += h;
    }
    if (CWnd* p = panel_of(bottom_bar)) {
        const int h = size_of(p).cy;
        p->InvalidateRect(nullptr, FALSE);
        p->SetWindowPos(&bottom_bar, L, B - S - h, R - L, h, SWP_NOACTIVATE);
        if (bottom_bar.state == DOCK_BAR_PINNED) bottom -= h;
    }
    // A side panel that is not pinned lies over the centre, whose bottom is side_bottom:
    // it stops above the centre's own bar, which stays usable beside it.
    const auto side_height = [&](const CDockableBar& b) {
        // With the sides from 68 to 782 and a centre bar of 30, a pinned panel is 714 high and one
        // that is not pinned 684.
        const int over = b.state == DOCK_BAR_PINNED ? 0 : std::max(0, CenterBarHeight());
        return std::max(0, side_bottom - side_top - over);
    };
    if (CWnd* p = panel_of(left_bar)) {
        const int w = size_of(p).cx;
        p->InvalidateRect(nullptr, FALSE);
        p->SetWindowPos(&left_bar, S, side_top, w, side_height(left_bar), SWP_NOACTIVATE);
        if (left_bar.state == DOCK_BAR_PINNED) left += w;
    }
    if (CWnd* p = panel_of(right_bar)) {
        const int w = size_of(p).cx;
        p->InvalidateRect(nullptr, FALSE);
        p->SetWindowPos(&right_bar, R - S - w, side_top, w, side_height(right_bar), SWP_NOACTIVATE);
        if (right_bar.state == DOCK_BAR_PINNED) right -= w;
    }
    for (CDockableBar* b : bars)
        if (CWnd* p = panel_of(*b); p && p->IsWindowVisible()) p->UpdateWindow();
    if (current_center && current_center->m_hWnd) {
        // In a host too small for its bars and pinned panels the differences turn negative; the
        // centre then gets size zero.
        current_center->SetWindowPos(nullptr, left, top, std::max(0, right - left), std::max(0, bottom - top),
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        current_center->UpdateWindow();
    }
    in_relayout = 0;
}

BOOL CPanelHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Ids 1004 to 1007 follow the bars' own 1000 to 1003; a notice with another id goes to the
    // base class.
    if (hdr && hdr->code == NM_LV_BAR_CHANGED && hdr->idFrom >= 1004 && hdr->idFrom <= 1007) {
        *result = 0;
        RecalcLayout();
        return TRUE;
    }
    return CD2DBaseWnd::OnNotify(wParam, lParam, result);
}

LRESULT CPanelHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DPICHANGED) return CD2DBaseWnd::WindowProc(message, wParam, lParam);
    // Read before the base class handles the message, because RescaleForDpi needs the font set
    // from before the change.
    ThemeFontSet* previous = ContextInUse()->font_set;
    // Holds back layouts while the base class works and the panels still have their old sizes; a
    // single layout follows once all of them are rescaled.
    in_relayout = 1;
    if (CD2DBaseWnd::WindowProc(message, wParam, lParam) != 0) {  // the DPI did not change
        in_relayout = 0;
        return 1;
    }
    dpi_change = 1;
    for (CDockableBar* b : {&top_bar, &bottom_bar, &left_bar, &right_bar})
        if (auto* p = dynamic_cast<CDockablePanel*>(b->panel); p && p->m_hWnd) p->RescaleForDpi(previous);
    in_relayout = 0;
    RecalcLayout();
    dpi_change = 0;
    return 0;
}

}  // namespace LVCTRL
