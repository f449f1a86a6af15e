// LVCTRL::CCropPanel, the crop tool's option panel: the aspect ratio as one menu combo
// box (free, original, the built-in ratios, the user ratios and an entry that asks for a
// new one in CRatioInputDlg), kept in step with the tool both ways.
#pragma once

#include <string>

#include "imageview/tools/croper.h"
#include "ui/controls/label.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/framework/base_dialog.h"

namespace LVCTRL {

// A side of a ratio as typed: not a finite number (empty, "nan", "inf", "1e309", "2,5")
// or not positive gives 1, otherwise the value within 0.01..100. When the result is not
// what was typed, *shown receives the text the edit should show instead ("%.2f" with a
// fraction, else "%.0f"); it is left alone otherwise.
float ValidateRatioText(const std::wstring& text, std::wstring* shown);

class CRatioInputDlg : public CBaseDialog {
public:
    CEditEx width_edit;   // id 1000
    CEditEx height_edit;  // id 1001
    CStaticDef sign;
    CButtonDef ok_button;
    float width = 1.0f, height = 1.0f;

    CRatioInputDlg();
    float ValidateRatioEdit(CEditEx& edit);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void LayoutControls(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CCropPanel : public CSubPanel {
public:
    CLabel label;
    CMenuComboBox combo;  // id 1000
    CSplitLine separator;
    IMGWND_TOOL::CCroper* tool = nullptr;
    int last_group = -1, last_item = -1;
    int updating = 0;
    int restoring = 0;

    CCropPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CCroper* GetTool() override { return tool; }
    void SyncSelection();
    // Runs the ratio dialog; IDOK with the ratio's sides.
    virtual INT_PTR AskRatio(float* width, float* height);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnSelectionChanged();
};

}  // namespace LVCTRL
