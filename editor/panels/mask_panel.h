// The fixed-height host of the mask sub-panel in the scrolling middle of the regional
// right panel: it follows the sub-panel's height (3 pixels more).
#pragma once

#include "editor/panels/subpanel_mask.h"
#include "ui/controls/fixed_height_panel.h"

class CMaskPanel : public LVCTRL::CFixedHeightPanel {
public:
    static constexpr int kExtraHeight = 3;

    CMaskSubPanel mask;

    explicit CMaskPanel(IEditorHost* host) : mask(host) {}

    int GetFixedHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
