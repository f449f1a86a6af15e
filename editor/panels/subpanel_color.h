// The Color block of the global right panel: hue, saturation and luminance of eight
// colour ranges (one page of eight sliders shown at a time), or black and white with the
// grey level each range turns into. Its targeted adjustment lets the user press on the
// photo and drag up or down: the one or two ranges nearest to the pressed colour move
// with the drag, as one history step.
#pragma once

#include "editor/panels/slider_subpanel.h"
#include "editor/panels/targeted_color.h"
#include "editor/panels/panel_rows.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "ui/controls/split_line.h"
#include "ui/controls/value_edit.h"

class CSubPanel_Color : public CSliderSubPanel {
public:
    static constexpr int kPageCount = 4;  // hue, saturation, luminance, black and white
    static constexpr int kBlackWhite = 3;
    static constexpr UINT kFirstRadioId = 1000, kTargetedId = 1004, kFirstSliderId = 1005;
    // The develop stages a targeted press samples through: those below the tone curves,
    // without saturation and vibrance on the black-and-white page.
    static constexpr uint32_t kSampleStages = 0x7F, kSampleStagesBlackWhite = 0x3F;

    using Row = SliderRow;
    LVCTRL::CTextRadioButton radios[kPageCount];
    LVCTRL::CSplitLine separator;
    LVCTRL::CImagePushButton targeted_button;
    CToolButtonLight targeted_light;  // lit while the targeted-adjustment tools are attached
    Row rows[kColorRangeCount];  // red, orange, yellow, green, cyan, blue, purple, magenta
    TARGETED_COLOR_WEIGHTS weights{};
    int start_values[kColorRangeCount] = {};  // the shown page's values at the press
    int targeting = 0;                        // a targeted press began a drag

    explicit CSubPanel_Color(IEditorHost* host);

    // The page of the selected radio (0..3), -1 when none is selected.
    int SelectedPage() const;
    // Track ramps of the shown page and the targeted button's tooltip.
    void UpdateModeRamps();

    void RefreshState() override;
    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;
    void EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void StoreColorType(int type);
    void OnModeChanged();
    void OnTargetedAdjust();
    void OnToolNotice(WPARAM code, LPARAM lParam);
    // Notice 102: the weights of the pressed colour, and the drag begins.
    void BeginTargetedDrag(LPARAM tool);
};
