#include "editor/panels/right_panel_regional.h"

#include "editor/panels/panel_tips.h"
#include "utils/dictionary.h"

CRightPanel_Regional::CRightPanel_Regional(IEditorHost* host)
    : LVCTRL::CDockablePanelChild_3Part(0, 0), host(host), mask_panel(host), apply_bar(host, 0), brush_panel(host) {}

BOOL CRightPanel_Regional::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
    if (!top_part.AddPanel(&navigator)) return FALSE;
    navigator.SetWindowText(localization::dictionary::LookupText(L"IDS_NAVIGATOR_TITLE"));
    if (navigator.part.CurrentChild() != &navigator.body && navigator.part.AddChild(&navigator.body) < 0) return FALSE;
    // The table's commands run on from the gradient's, in the order of these panels.
    LVCTRL::CSubPanel* const panels[4] = {&gradient_panel, &brush_panel, &lasso_panel, &quickselect_panel};
    if (tools.tools.empty())
        LVCTRL::AddToolButtons(
            tools, kMaskToolButtons, 0,
            [&](UINT command) { return panels[command - kMaskToolButtons[0].command]; },
            [](const TOOL_BUTTON& b) { return ShortcutTip(b.shortcut, b.tip_key); });
    if (!top_part.AddPanel(&tools)) return FALSE;
    // The strip measured its rows before it had a window, at 96 DPI: it takes its height
    // again at its own DPI.
    tools.ShowToolPanel(&brush_panel, 0);
    BindMaskBrush();
    if (!middle_part.SetContentWnd(&mask_panel)) return FALSE;
    if (!bottom_part.ReplacePanels(&apply_bar)) return FALSE;
    // Only Apply: the mask sub-panel has its own Reset.
    apply_bar.first_button.ShowWindow(SW_HIDE);
    if (host->PanelState(kNavigatorState))
        navigator.part.Expand();
    else
        navigator.part.Collapse();
    RefreshPanels();
    return TRUE;
}

void CRightPanel_Regional::RefreshPanels() { mask_panel.mask.UpdateHeight(); }

void CRightPanel_Regional::BindMaskBrush() {
    brush_panel.tool = host->MaskBrushTool();
    if (brush_panel.tool) brush_panel.tool->ownerWnd = &brush_panel;
    brush_panel.UpdateControls();
}

void CRightPanel_Regional::SavePanelStates() {
    if (m_hWnd) host->SetPanelState(kNavigatorState, !navigator.part.collapsed);
}
