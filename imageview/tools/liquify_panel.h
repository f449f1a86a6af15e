// LVCTRL::CLiquifyPanel: the liquify tool's six mode buttons in its title row, the size,
// density, pressure and rate rows of the current mode's settings group (rate only for
// the modes that act over time), and Apply, Reset, Cancel.
#pragma once

#include "imageview/tools/liquify_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CLiquifyPanel : public CSubPanel {
public:
    enum Row { ROW_SIZE, ROW_DENSITY, ROW_PRESSURE, ROW_RATE, ROWS };
    struct SliderRow {
        CLabel label;
        CSlider slider;     // 1006, 1008, 1010, 1012
        CValueEdit edit;    // 1007, 1009, 1011, 1013
    };

    CLabel title;
    CImageRadioButton mode_buttons[IMGWND_TOOL::kLiquifyModes];  // 1000-1005
    SliderRow rows[ROWS];
    CSplitLine separator;
    IMGWND_TOOL::CLiquifyTool* tool = nullptr;
    int updating = 0;

    CLiquifyPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    void OnCancelPanel() override;
    IMGWND_TOOL::CLiquifyTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    void Apply(int row, int value);
};

}  // namespace LVCTRL
