/*
 * Sizes itself around the mask sub-panel in two ways: GetFixedHeight and LayoutChildren use the
 * calculated height, while a size notice from the child makes the panel adopt the child's actual
 * height.
 */
#include "editor/panels/mask_panel.h"

#include "ui/controls/panel_support.h"
#include "ui/framework/framework_messages.h"

int CMaskPanel::GetFixedHeight(ThemeFontSet* fs) { return mask.CalcHeight(fs) + kExtraHeight; }

BOOL CMaskPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    color_index = 19;
    if (!CFixedHeightPanel::CreateChildren(fs, colors)) return FALSE;
    return mask.Create(0, 0, 100, 0, this);
}

void CMaskPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFixedHeightPanel::LayoutChildren(cx, cy, fs);
    // Layout can run before the child has a window.
    if (!mask.m_hWnd) return;
    const RECT r = RectInParent(&mask);
    mask.MoveWindow(r.left, r.top, cx, mask.CalcHeight(fs), TRUE);
}

BOOL CMaskPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == NM_LV_SIZE_CHANGED && hdr->idFrom == 1000 && mask.m_hWnd) {
        *result = 0;
        const RECT child = RectInParent(&mask), own = RectInParent(this);
        const int height = child.bottom - child.top + kExtraHeight;
        // A child 197 pixels high gives 200 here. An unchanged height is skipped, which avoids a
        // needless move and another layout.
        if (own.bottom - own.top != height) MoveWindow(own.left, own.top, own.right - own.left, height, TRUE);
        return TRUE;
    }
    return CFixedHeightPanel::OnNotify(wParam, lParam, result);
}
