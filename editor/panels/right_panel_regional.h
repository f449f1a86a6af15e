// The content of the main window's right dock panel in the regional step: the navigator
// and the strip of the four mask tools (gradient, brush, lasso, quick selection) at the
// top, the mask panel in the scrolling middle, and Apply at the bottom.
#pragma once

#include "editor/panels/editor_host.h"
#include "editor/panels/mask_brush_panel.h"
#include "editor/panels/mask_panel.h"
#include "editor/panels/reset_apply_bar.h"
#include "imageview/navi_panel.h"
#include "imageview/tools/gradient_panel.h"
#include "imageview/tools/lasso_panel.h"
#include "imageview/tools/quick_select_panel.h"
#include "imageview/tools/tool_buttons.h"
#include "imageview/tools/tools_panel.h"
#include "ui/controls/dockable_panel.h"

class CRightPanel_Regional : public LVCTRL::CDockablePanelChild_3Part {
public:
    // The panel-state index of the navigator's expanded state.
    static constexpr int kNavigatorState = 9;

    IEditorHost* host;
    // Whoever owns the main image window binds it (Bind).
    LVCTRL::CNaviPanel navigator;
    LVCTRL::CToolsPanel tools;
    CMaskPanel mask_panel;
    CButtonPanel_ResetApply apply_bar;
    // The option panels, each shown below the tool strip while its tool is on. Whoever
    // owns the gradient, lasso and quick-selection tools binds them to their panels.
    CMaskBrushPanel brush_panel;
    LVCTRL::CGradientPanel gradient_panel;
    LVCTRL::CLassoPanel lasso_panel;
    LVCTRL::CQuickSelectPanel quickselect_panel;

    explicit CRightPanel_Regional(IEditorHost* host);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // The application's refresh of the regional step.
    virtual void RefreshPanels();
    // Stores the navigator's expanded state (when the window exists).
    void SavePanelStates();
    // The mask brush's notices go to its option panel, which shows its settings.
    void BindMaskBrush();
};
