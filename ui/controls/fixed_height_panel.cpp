/*
 * Keeps a panel's height under its own control while others set its width. The height is asked for
 * at creation and again during a DPI change; other layouts leave it alone.
 */
#include "ui/controls/fixed_height_panel.h"

#include <algorithm>

#include "ui/controls/panel_support.h"

namespace LVCTRL {

BOOL CFixedHeightPanel::Create(int x, int y, int width, CWnd* parent, UINT id) {
    // The panel has no window yet, so the font set comes from the parent's context.
    const int height = GetFixedHeight(GetWndDpiContext(parent)->font_set);
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {x, y, x + width, y + height},
                       L"FixedHeightPanel", parent, id);
}

int CFixedHeightPanel::SetPanelWidth(int width) {
    if (m_hWnd) {
        const RECT r = RectInParent(this);
        // The current height is passed back unchanged. A width of 1 is applied as 3, though 1 is
        // returned.
        if (r.right - r.left != width) ResizeWindow(this, std::max(width, 3), r.bottom - r.top);
    }
    return width;
}

// The default ignores the font set; a panel whose height follows the DPI overrides this.
int CFixedHeightPanel::GetFixedHeight(ThemeFontSet*) { return 50; }

void CFixedHeightPanel::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    if (!IsDpiChanging(this)) return;
    const int h = GetFixedHeight(font_set);
    // Resizing only on a difference lets a layout that already has the right height end here.
    if (h != cy) ResizeWindow(this, cx, h);
}

}  // namespace LVCTRL
