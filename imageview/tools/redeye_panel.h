// LVCTRL::CRedeyePanel: a tip, the pupil-size and darken rows that act on the selected
// eye (or set the values the tool remembers), and Apply, Reset, Cancel.
#pragma once

#include "imageview/tools/redeye_tool.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CRedeyePanel : public CSubPanel {
public:
    CLabel tip;
    CLabel pupil_label, darken_label;
    CSlider pupil_slider, darken_slider;  // 1001, 1003
    CValueEdit pupil_edit, darken_edit;   // 1002, 1004
    CSplitLine separator;
    IMGWND_TOOL::CRedeyeTool* tool = nullptr;
    int updating = 0;

    CRedeyePanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CRedeyeTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    void Apply(bool pupil, int value);
};

}  // namespace LVCTRL
