// A fixed-height strip with two equally wide push buttons side by side (copy and paste of
// settings, reset and apply); the derived panel supplies captions and tooltips and hears
// which button was clicked.
#pragma once

#include <string>

#include "ui/controls/buttons.h"
#include "ui/controls/fixed_height_panel.h"

namespace LVCTRL {

class CTwoButtonPanel : public CFixedHeightPanel {
public:
    CPushButton first_button;   // id 1000
    CPushButton second_button;  // id 1001
    std::wstring first_caption, second_caption, first_tip, second_tip;  // set before Create

    CTwoButtonPanel();

    // first is 1 for the button with id 1000, 0 for the one with id 1001.
    virtual void OnButtonClicked(int first) = 0;

    int GetFixedHeight(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

}  // namespace LVCTRL
