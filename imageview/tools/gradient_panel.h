// LVCTRL::CGradientPanel, the gradient tool's option panel and owner: linear or radial,
// the middle opacity on or off, the start, middle and end opacity rows, and Close. It
// answers the tool's wheel notice itself and passes the others on to the application's
// callback.
#pragma once

#include "imageview/tools/gradient_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CGradientPanel : public CSubPanel {
public:
    CLabel mode_label;
    CTextRadioButton linear_button, radial_button;  // 1001, 1002
    CTextCheckButton mid_button;                    // 1000
    // Start, middle, end: sliders 1003, 1005, 1007, value edits one above each.
    CLabel labels[3];
    CSlider sliders[3];
    CValueEdit edits[3];
    CSplitLine separator;
    IMGWND_TOOL::CGradientTool* tool = nullptr;

    CGradientPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CGradientTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;
};

}  // namespace LVCTRL
