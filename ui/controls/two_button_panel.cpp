/*
 * Creates two buttons under the ids 1000 and 1001, lays them out side by side, and turns their
 * commands into OnButtonClicked. Captions and tips are read once in CreateChildren, so they have
 * to be set before the panel is created.
 */
#include "ui/controls/two_button_panel.h"

namespace LVCTRL {

CTwoButtonPanel::CTwoButtonPanel() {
    first_button.veil = 1;
    second_button.veil = 1;
}

// The button height plus one gap above and one below, matching the y offset in LayoutChildren.
int CTwoButtonPanel::GetFixedHeight(ThemeFontSet* fs) { return fs->metrics[7] + 2 * fs->metrics[5]; }

BOOL CTwoButtonPanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CFixedHeightPanel::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    if (font_index != 1) {
        font_index = 1;
        CWnd* owner = CTextCtrlBase::owner_window;
        if (owner && owner->m_hWnd) owner->InvalidateRect(nullptr, FALSE);
    }
    // The rectangles are only placeholders left of the client area; LayoutChildren gives the real
    // places.
    if (!first_button.Create(first_caption.c_str(), {-10, 0, 0, 10}, this, 1000) ||
        !second_button.Create(second_caption.c_str(), {-10, 0, 0, 10}, this, 1001))
        return FALSE;
    for (CPushButton* b : {&first_button, &second_button}) {
        RECT client{};
        b->GetClientRect(&client);
        if (b->tooltip.m_hWnd) b->tooltip.AddTool(b, (b == &first_button ? first_tip : second_tip).c_str(), &client, 1);
    }
    return TRUE;
}

void CTwoButtonPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFixedHeightPanel::LayoutChildren(cx, cy, fs);
    // Integer division may leave one pixel at the right: cx = 205 with a gap of 10 gives two
    // buttons of 97, ending at 204.
    const int gap = fs->metrics[5], h = fs->metrics[7], w = (cx - gap) / 2;
    first_button.MoveWindow(0, gap, w, h, TRUE);
    second_button.MoveWindow(w + gap, gap, w, h, TRUE);
}

BOOL CTwoButtonPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case 1000: OnButtonClicked(1); return TRUE;
    case 1001: OnButtonClicked(0); return TRUE;
    default: return CFixedHeightPanel::OnCommand(wParam, lParam);
    }
}

}  // namespace LVCTRL
