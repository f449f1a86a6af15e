// A panel row of a label, a slider and a value edit that show one setting, created in one
// call with consecutive ids (slider n, value edit n + 1) and linked so that dragging,
// typing, stepping and hovering in any of them reaches the others.
#pragma once

#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/value_edit.h"

// Creates the three (members of the parent, constructed, not created) outside the visible
// area for the panel's layout to place: the label right-aligned, vertically centred and
// trimmed (id 0xFFFF) with the text (null: none), the slider with *next_id and the value
// edit with the id after it; *next_id grows by 2. Ranges are the caller's to set after.
// FALSE when a window cannot be made.
BOOL CreateSliderRow(LVCTRL::CLabel* label, LVCTRL::CSlider* slider, LVCTRL::CValueEdit* value_edit,
                     const wchar_t* text, CWnd* parent, UINT* next_id);
// The same range, step and decimals for the row's slider and value edit.
void SetSliderRowRange(LVCTRL::CSlider* slider, LVCTRL::CValueEdit* value_edit, float minimum, float maximum,
                       float step, unsigned decimals);
// The value edit of a slider's row: the sibling with the slider's id + 1 when it is a
// value edit; null for a slider without one (created alone, or beside another control).
LVCTRL::CValueEdit* GetSliderRowEdit(const LVCTRL::CSlider* slider);
