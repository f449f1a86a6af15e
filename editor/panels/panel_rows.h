// What the adjustment blocks share besides the drag protocol: a labelled slider row and
// the lookup of a slider's row, and the lit state of a button that switches one of the
// application's image-window tools (a picker) on and off.
#pragma once

#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/value_edit.h"

struct SliderRow {
    LVCTRL::CLabel label;
    LVCTRL::CSlider slider;
    LVCTRL::CValueEdit edit;
};

// Creates the row with the dictionary text of key as its label, the slider's id from
// *next_id (which grows by 2), and the range for slider and edit alike.
BOOL CreateRow(SliderRow& row, const wchar_t* key, CWnd* parent, UINT* next_id, float minimum, float maximum,
               float step, unsigned decimals);
// The index of the row whose slider it is; -1 for none.
int RowOfSlider(const SliderRow* rows, int count, const LVCTRL::CSlider* slider);

// A tool button lit while its tool is attached: the hot image in both states; restoring
// puts back the images it had when it was remembered.
class CToolButtonLight {
public:
    int on = 0;

    // After the button is created.
    void Remember(LVCTRL::CImagePushButton* button);
    void Light();
    void Restore();

private:
    LVCTRL::CImagePushButton* button_ = nullptr;
    LVCTRL::CDpiAwareImage* images_[2] = {nullptr, nullptr};  // normal and hot
};
