// LVCTRL::CMaskModeRow, the mode row of the lasso and quick-selection panels: a "Mode:"
// label and three image radio buttons (add, subtract, intersect) with the modifier key
// that picks each one in their tooltips.
#pragma once

#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/framework/theme_fonts.h"

namespace LVCTRL {

class CMaskModeRow {
public:
    // The buttons' ids: first_id add, + 1 subtract, + 2 intersect.
    static constexpr UINT kFirstId = 1000;

    CLabel label;
    CImageRadioButton buttons[3];

    // Creates the label and the buttons in `parent`, outside its visible area.
    BOOL Create(CWnd* parent);
    // The label at the left of the row at y, the buttons right-aligned; the row's bottom.
    int Layout(int y, int cx, ThemeFontSet* font_set);
    // Checks the mode's button.
    void Show(int mode);
    // The mode a button id stands for, or -1 for another id.
    static int ModeOf(UINT id);
};

}  // namespace LVCTRL
