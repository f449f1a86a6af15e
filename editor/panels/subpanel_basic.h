// The Basic block of the global right panel: white balance (by hand, picked from the
// photo with the eyedropper, or automatic), exposure, contrast, clarity, texture, dehaze,
// saturation and vibrance. Every slider follows the drag protocol of its base and
// records a global step.
#pragma once

#include "editor/panels/panel_rows.h"
#include "editor/panels/slider_subpanel.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "ui/controls/split_line.h"
#include "ui/controls/value_edit.h"

class CSubPanel_Basic : public CSliderSubPanel {
public:
    static constexpr int kRowCount = 9;
    static constexpr UINT kPickerId = 1000, kAutoId = 1001, kFirstSliderId = 1002;
    // Commands and notices of the application it uses.
    static constexpr UINT ID_LV_AUTO_WB = 239;

    using Row = SliderRow;
    LVCTRL::CImagePushButton picker_button;
    LVCTRL::CLabel title_label;
    LVCTRL::CPushButton auto_button;
    Row rows[kRowCount];  // temp, tint, exposure, contrast, clarity, texture, dehaze, saturation, vibrance
    LVCTRL::CSplitLine separators[2];
    int picker_on = 0;
    LVCTRL::CDpiAwareImage* picker_images[2] = {nullptr, nullptr};  // normal and hot, for restoring

    explicit CSubPanel_Basic(IEditorHost* host);

    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void ToggleWhiteBalancePicker();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RestorePickerImages();
    void OnToolNotice(WPARAM code, LPARAM tool);
    int picking_ = 0;  // a picker sample began a live preview
};
