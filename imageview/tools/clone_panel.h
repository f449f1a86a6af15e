// LVCTRL::CClonePanel: the clone tool's options: clone or heal, aligned, and the size,
// hardness and opacity rows, with Close. It is the tool's owner window.
#pragma once

#include "imageview/tools/clone_tool.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CClonePanel : public CSubPanel {
public:
    CTextRadioButton clone_radio, heal_radio;  // 1001, 1002
    CTextCheckButton aligned_check;            // 1000
    struct Row {
        CLabel label;
        CSlider slider;
        CValueEdit edit;
    } rows[3];  // size (1003, 1004), hardness (1005, 1006), opacity (1007, 1008)
    CSplitLine separator;
    int updating = 0;
    IMGWND_TOOL::CCloneTool* tool = nullptr;

    CClonePanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CCloneTool* GetTool() override { return tool; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    // Size, 101 - hardness and opacity into the tool's settings.
    void WriteSettings();
};

}  // namespace LVCTRL
