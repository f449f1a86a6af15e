// LVCTRL::CQuickSelectPanel, the quick-selection tool's option panel and owner: the mask
// mode (the lasso's row), what the selection compares, contiguity, the size, tolerance
// and opacity rows, and Close. It answers the tool's size and mode notices itself and
// passes the stroke notices on to the application's callback.
#pragma once

#include "imageview/tools/mask_mode_row.h"
#include "imageview/tools/quick_select_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CQuickSelectPanel : public CSubPanel {
public:
    CMaskModeRow mode_row;       // 1000 add, 1001 subtract, 1002 intersect
    CLabel target_label;
    CMenuComboBox target_combo;  // 1003: luminance and colour, luminance, colour
    CTextCheckButton contiguous_check;  // 1004
    // Size, tolerance, opacity: sliders 1005, 1007, 1009, value edits one above each.
    CLabel labels[3];
    CSlider sliders[3];
    CValueEdit edits[3];
    CSplitLine separator;
    IMGWND_TOOL::CQuickSelectTool* tool = nullptr;

    CQuickSelectPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CQuickSelectTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    // Writes row `row`'s value into the tool.
    void SetValue(int row, int value);
};

}  // namespace LVCTRL
