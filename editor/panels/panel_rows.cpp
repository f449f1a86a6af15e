/*
 * Helpers for panels: building slider rows, finding a row by its slider, and keeping a tool button
 * lit while its tool is on.
 */
#include "editor/panels/panel_rows.h"

#include "ui/controls/slider_row.h"
#include "utils/dictionary.h"

BOOL CreateRow(SliderRow& row, const wchar_t* key, CWnd* parent, UINT* next_id, float minimum, float maximum,
               float step, unsigned decimals) {
    if (!CreateSliderRow(&row.label, &row.slider, &row.edit, localization::dictionary::LookupText(key), parent,
                         next_id))
        return FALSE;
    SetSliderRowRange(&row.slider, &row.edit, minimum, maximum, step, decimals);
    return TRUE;
}

// Compares addresses, so the slider must be the very object inside rows; otherwise the result is
// -1.
int RowOfSlider(const SliderRow* rows, int count, const LVCTRL::CSlider* slider) {
    for (int i = 0; i < count; ++i)
        if (slider == &rows[i].slider) return i;
    return -1;
}

// Call this before the images are swapped, since Restore puts back what was stored here.
void CToolButtonLight::Remember(LVCTRL::CImagePushButton* button) {
    button_ = button;
    images_[0] = button->normal_image;
    images_[1] = button->hot_image;
}

void CToolButtonLight::Light() {
    on = 1;
    if (!button_) return;
    button_->forced_hot = 1;
    button_->InvalidateRect(nullptr, FALSE);
}

// Undoes both the forced hot state and image changes made meanwhile.
void CToolButtonLight::Restore() {
    on = 0;
    if (!button_) return;
    button_->forced_hot = 0;
    button_->normal_image = images_[0];
    button_->hot_image = images_[1];
    if (button_->m_hWnd) button_->InvalidateRect(nullptr, FALSE);
}
