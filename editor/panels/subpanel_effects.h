// The Effects block of the global right panel: a vignette (amount, radius, roundness,
// feather and, for a darkening vignette, highlights) in one of two modes, and film grain.
#pragma once

#include "editor/panels/field_slider_panel.h"
#include "ui/controls/menu_combo.h"
#include "ui/controls/split_line.h"

class CSubPanel_Effects : public CFieldSliderPanel {
public:
    static constexpr int kRowCount = 8;
    static constexpr UINT kModeId = 1000, kFirstSliderId = 1001;
    static constexpr int kAmountRow = 0, kHighlightRow = 4, kFirstGrainRow = 5;

    LVCTRL::CLabel vignetting_title, grain_title, mode_label;
    LVCTRL::CMenuComboBox mode_combo;  // exposure, paint
    LVCTRL::CSplitLine separator;
    int reloading = 0;  // the panel itself sets the combo: its notice is no choice

    explicit CSubPanel_Effects(IEditorHost* host);

    // The mode from the record, the highlight row's enabling from the amount's sign, and
    // the sliders from their fields.
    void ReloadControls() override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnVignettingModeChanged();
};
