/*
 * Creates the rows and later finds the edit that belongs to a slider. The lookup relies on nothing
 * but the consecutive ids, so a slider and its edit must keep adjacent ids under one parent.
 */
#include "ui/controls/slider_row.h"

#include "platform/window/control_constants.h"
#include "ui/framework/dpi_context.h"

BOOL CreateSliderRow(LVCTRL::CLabel* label, LVCTRL::CSlider* slider, LVCTRL::CValueEdit* value_edit,
                     const wchar_t* text, CWnd* parent, UINT* next_id) {
    const RECT outside{-100, 0, 0, GetWndDpiContext(parent)->font_set->metrics[3]};
    if (!label->Create(text ? text : L"", SS_RIGHT | SS_CENTERIMAGE | SS_ENDELLIPSIS, outside, parent, 0xFFFF))
        return FALSE;
    // *next_id advances before Create reports its result: starting at 1200, a value edit that
    // fails still leaves 1202.
    if (!slider->Create(-100, 0, 100, parent, (*next_id)++)) return FALSE;
    if (!value_edit->Create(-100, 0, 100, parent, (*next_id)++)) return FALSE;
    slider->ConnectControls(label, value_edit);
    return TRUE;
}

void SetSliderRowRange(LVCTRL::CSlider* slider, LVCTRL::CValueEdit* value_edit, float minimum, float maximum,
                       float step, unsigned decimals) {
    slider->SetRange(minimum, maximum, step, decimals);
    value_edit->SetRange(minimum, maximum, step, decimals);
}

LVCTRL::CValueEdit* GetSliderRowEdit(const LVCTRL::CSlider* slider) {
    CWnd* parent = slider && slider->m_hWnd ? slider->GetParent() : nullptr;
    if (!parent) return nullptr;
    // No sibling with that id, or one of another class, ends as null.
    return dynamic_cast<LVCTRL::CValueEdit*>(parent->GetDlgItem(slider->GetDlgCtrlID() + 1));
}
