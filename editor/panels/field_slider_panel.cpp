#include "editor/panels/field_slider_panel.h"

CFieldSliderPanel::CFieldSliderPanel(IEditorHost* host, int group_bit, std::span<const FIELD_SLIDER_ROW> specs)
    : CSliderSubPanel(host, group_bit, 0), specs(specs), rows(std::make_unique<Row[]>(specs.size())) {}

BOOL CFieldSliderPanel::CreateRows(UINT first_id, size_t first_row, size_t row_count) {
    static const GlobalAdjustments reset;
    UINT id = first_id;
    for (size_t i = first_row; i < first_row + row_count && i < specs.size(); ++i) {
        const FIELD_SLIDER_ROW& spec = specs[i];
        Row& r = rows[i];
        if (!CreateRow(r, spec.key, this, &id, spec.minimum, spec.maximum, spec.step, 0)) return FALSE;
        r.slider.default_value = reset.*spec.field;
        if (spec.ramp) r.slider.SetTrackGradient(spec.ramp);
    }
    return TRUE;
}

int CFieldSliderPanel::RowOf(const LVCTRL::CSlider* slider) const {
    return RowOfSlider(rows.get(), static_cast<int>(specs.size()), slider);
}

void CFieldSliderPanel::ReloadControls() {
    if (specs.empty() || !rows[0].slider.m_hWnd) return;
    for (size_t i = 0; i < specs.size(); ++i) rows[i].slider.SetPos(settings->*specs[i].field);
}

void CFieldSliderPanel::WriteSliderValue(LVCTRL::CSlider* slider) {
    if (const int row = RowOf(slider); row >= 0) settings->*specs[row].field = slider->position;
}

int CFieldSliderPanel::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOf(slider);
    return row < 0 ? -1 : specs[row].operation;
}
