// LVCTRL::CLassoPanel, the lasso tool's option panel and owner: the mask mode (add,
// subtract, intersect) as three image radio buttons, the opacity and feather rows, and
// Close. It answers the tool's feather and mode notices itself and passes the region
// notice on to the application's callback.
#pragma once

#include "imageview/tools/lasso_tool.h"
#include "imageview/tools/mask_mode_row.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CLassoPanel : public CSubPanel {
public:
    CMaskModeRow mode_row;  // 1000 add, 1001 subtract, 1002 intersect
    CLabel opacity_label, feather_label;
    CSlider opacity_slider, feather_slider;  // 1003, 1005 (the feather in tenths)
    CValueEdit opacity_edit, feather_edit;   // 1004, 1006
    CSplitLine separator;
    IMGWND_TOOL::CLassoTool* tool = nullptr;

    CLassoPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CLassoTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;
};

}  // namespace LVCTRL
