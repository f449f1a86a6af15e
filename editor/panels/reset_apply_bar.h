// The bar at the bottom of the global and regional right panels: Reset and Apply, and in
// the global panel the overall amount of the global adjustments, a slider that follows
// the drag protocol of the adjustment sub-panels and writes the working record directly.
#pragma once

#include <string>

#include "editor/panels/editor_host.h"
#include "editor/panels/slider_gesture.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/two_button_panel.h"
#include "ui/controls/value_edit.h"

class CButtonPanel_ResetApply : public LVCTRL::CTwoButtonPanel {
public:
    static constexpr UINT kAmountSliderId = 1002;

    IEditorHost* host;
    LVCTRL::CLabel amount_label;
    LVCTRL::CSlider amount_slider;
    LVCTRL::CValueEdit amount_edit;
    int apply_mode = 1;
    int with_amount;
    CSliderGesture gesture;

    CButtonPanel_ResetApply(IEditorHost* host, int with_amount);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    int GetFixedHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    // The slider from the working record's amount.
    void RefreshState() override;
    void OnButtonClicked(int first) override;

    virtual void BeginAmountDrag(LVCTRL::CSlider* slider);
    virtual void EndAmountDrag(LVCTRL::CSlider* slider, const std::wstring& text);
    virtual void OnAmountDrag(LVCTRL::CSlider* slider);

protected:
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
