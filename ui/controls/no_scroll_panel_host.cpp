/*
 * Keeps a column of fixed-height panels stacked edge to edge and makes its own height their total.
 * Panels listed before the window exists are created by CreateChildren, later ones by AddPanel;
 * both go through CreatePanel. When a panel reports a new size, OnNotify calls Restack, which
 * moves the panels and resizes the host, while LayoutChildren handles changes of width and DPI.
 */
#include "ui/controls/no_scroll_panel_host.h"

#include <algorithm>

#include "ui/controls/accordion.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"

namespace LVCTRL {

BOOL CNoScrollPanelHost::Create(int x, int y, int width, CWnd* parent, UINT id) {
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, {x, y, x + width, y},
                       L"NoScrollPanelHost", parent, id);
}

BOOL CNoScrollPanelHost::CreatePanel(CFixedHeightPanel* panel) {
    ThemeFontSet* fs = ContextInUse()->font_set;
    RECT client{};
    GetClientRect(&client);
    // The free strip is metrics[2] + metrics[1] wide, on the left when left_side is set, else on
    // the right. With 12 and 1 in a 200 wide client, the panels are 187 wide and start at 13 or 0.
    // LayoutChildren repeats this sum, so the two must change together.
    const int x0 = left_side ? fs->metrics[2] + fs->metrics[1] : 0;
    const int w = client.right - fs->metrics[2] - fs->metrics[1];
    return panel->Create(x0, client.top, w, this, next_id++);
}

BOOL CNoScrollPanelHost::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    placeholder.color_index = 18;
    if (!placeholder.Create(left_side ? 0 : 1, this)) return FALSE;
    next_id = 1000;
    for (CFixedHeightPanel* p : panels) CreatePanel(p);
    return TRUE;
}

BOOL CNoScrollPanelHost::AddPanel(CFixedHeightPanel* panel) {
    if (panel && std::find(panels.begin(), panels.end(), panel) != panels.end()) return TRUE;
    if (!panel || panel->m_hWnd) return FALSE;
    panels.push_back(panel);
    if (m_hWnd) CreatePanel(panel);
    return TRUE;
}

BOOL CNoScrollPanelHost::ReplacePanels(CFixedHeightPanel* panel) {
    for (CFixedHeightPanel* p : panels)
        if (p->m_hWnd) p->DestroyWindow();
    panels.clear();
    const BOOL added = AddPanel(panel);
    Restack();  // the host shrinks to what is left
    return added;
}

void CNoScrollPanelHost::Restack() {
    // Panels 40 and 60 high get the tops 0 and 40 and the host a height of 100; an empty list
    // gives 0.
    if (m_hWnd) SetWindowHeight(this, StackVertically(std::vector<CWnd*>(panels.begin(), panels.end()), 0));
}

BOOL CNoScrollPanelHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == NM_LV_SIZE_CHANGED && hdr->idFrom >= 1000 && hdr->idFrom <= 1100) {
        *result = 0;
        Restack();
        return TRUE;
    }
    return CD2DBaseWnd::OnNotify(wParam, lParam, result);
}

void CNoScrollPanelHost::LayoutChildren(int cx, int, ThemeFontSet* fs) {
    placeholder.DockToParentEdge();
    const int x0 = left_side ? fs->metrics[2] + fs->metrics[1] : 0, w = cx - fs->metrics[2] - fs->metrics[1];
    const bool dpi = IsDpiChanging(this);
    for (CFixedHeightPanel* p : panels) {
        if (!p->m_hWnd) continue;
        const RECT r = RectInParent(p);
        p->SetWindowPos(nullptr, x0, r.top, w, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // At a DPI change the heights are stale too: an accordion title's current sub-panel is
        // asked by a posted message to recompute, any other panel takes its fixed height at once.
        if (!dpi) continue;
        if (auto* title = dynamic_cast<CAccordionTitlePanel*>(p)) {
            if (CSubPanel* sub = title->part.CurrentChild(); sub && sub->m_hWnd) sub->PostMessage(WM_LV_UPDATE_HEIGHT);
        } else {
            ResizeWindow(p, w, p->GetFixedHeight(fs));
        }
    }
}

void CNoScrollPanelHost::DestroyChildren() {
    panels.clear();
    CD2DBaseWnd::DestroyChildren();
}

}  // namespace LVCTRL
