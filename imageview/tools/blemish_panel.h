// LVCTRL::CBlemishPanel: the blemish tool's size and opacity rows and Apply, Reset and
// Cancel; Cancel puts back the spots the tool had when it was attached.
#pragma once

#include "imageview/tools/blemish_tool.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CBlemishPanel : public CSubPanel {
public:
    CLabel size_label, opacity_label;
    CSlider size_slider, opacity_slider;  // 1000, 1002
    CValueEdit size_edit, opacity_edit;   // 1001, 1003
    CSplitLine separator;
    int updating = 0;
    IMGWND_TOOL::CBlemishTool* tool = nullptr;

    CBlemishPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    void OnCancelPanel() override;
    IMGWND_TOOL::CBlemishTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    void Apply(bool size_row, int value);
};

}  // namespace LVCTRL
