/*
 * Gives panels and hosts null-tolerant helpers for measuring, moving and stacking windows. The
 * measuring goes through RectInParent, whose coordinates are the ones SetWindowPos expects for a
 * child.
 */
#include "ui/controls/panel_support.h"

#include <cmath>

#include "ui/framework/framework_messages.h"

namespace LVCTRL {

RECT RectInParent(const CWnd* wnd) {
    RECT r{};
    if (!wnd || !wnd->m_hWnd) return r;
    wnd->GetWindowRect(&r);
    // The style is tested because GetParent returns the owner for a popup, whose rectangle has to
    // stay in screen coordinates.
    if (CWnd* parent = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr) parent->ScreenToClient(&r);
    return r;
}

void ResizeWindow(CWnd* wnd, int cx, int cy) {
    if (wnd && wnd->m_hWnd) wnd->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveWindowTo(CWnd* wnd, int x, int y, bool repaint) {
    if (wnd && wnd->m_hWnd)
        wnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool IsDpiChanging(CWnd* wnd) {
    CWnd* top = wnd && wnd->m_hWnd ? wnd->GetTopLevelParent() : nullptr;
    if (!top) return false;
    // Stays 0 when no window answers the query, which then counts as no DPI change.
    int changing = 0;
    top->SendMessage(WM_LV_QUERY_DPI_CHANGING, 0, reinterpret_cast<LPARAM>(&changing));
    return changing != 0;
}

int StackVertically(const std::vector<CWnd*>& windows, int y) {
    for (CWnd* w : windows) {
        if (!w || !w->m_hWnd) continue;
        const RECT r = RectInParent(w);
        if (r.top != y) MoveWindowTo(w, r.left, y, true);
        // Windows of 30 and 20 stacked from 10 get the tops 10 and 40, and 60 is returned.
        y += r.bottom - r.top;
    }
    return y;
}

void SetWindowHeight(CWnd* wnd, int height) {
    const RECT r = RectInParent(wnd);
    if (wnd && wnd->m_hWnd && r.bottom - r.top != height) ResizeWindow(wnd, r.right - r.left, height);
}

// 144 DPI gives 1.5, rounded to 2; 120 DPI gives 1.25, rounded to 1.
int PixelAt(UINT dpi) { return dpi == 96 ? 1 : static_cast<int>(std::nearbyint(dpi / 96.0)); }

}  // namespace LVCTRL
