// LVCTRL::CStraightenPanel, the straighten tool's option panel: a tip, the angle row
// (hundredths of a degree), the auto-crop check button and Apply, Reset, Cancel. It
// turns the tool's wheel and line notices into angles through the slider's range.
#pragma once

#include "imageview/tools/straighten_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CStraightenPanel : public CSubPanel {
public:
    CLabel tip{1};  // two lines
    CLabel angle_label;
    CSlider angle_slider;  // 1001
    CValueEdit angle_edit;  // 1002
    CTextCheckButton auto_crop_button;  // 1000
    CSplitLine separator;
    IMGWND_TOOL::CStraightenTool* tool = nullptr;
    double angle = 0;
    int auto_crop = 1;

    CStraightenPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CStraightenTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    void TakeSliderAngle();
    void ChangeAngleTo(double new_angle);
};

}  // namespace LVCTRL
