/*
 * Drives a block of sliders from a table, where row i of the table describes slider i. Member
 * pointers in the table tie each slider to its integer in the settings record, so loading, writing
 * and history lookup share one path.
 */
#include "editor/panels/field_slider_panel.h"

// The span refers to the caller's table without copying it, so the table must outlive the panel.
CFieldSliderPanel::CFieldSliderPanel(IEditorHost* host, int group_bit, std::span<const FIELD_SLIDER_ROW> row_defs)
    : CSliderSubPanel(host, group_bit, 0), row_defs(row_defs), rows(std::make_unique<Row[]>(row_defs.size())) {}

BOOL CFieldSliderPanel::CreateRows(UINT first_id, size_t first_row, size_t row_count) {
    // A default-constructed record supplies each slider's reset value.
    static const GlobalAdjustments reset;
    UINT id = first_id;
    for (size_t i = first_row; i < first_row + row_count && i < row_defs.size(); ++i) {
        const FIELD_SLIDER_ROW& def = row_defs[i];
        Row& r = rows[i];
        if (!CreateRow(r, def.key, this, &id, def.minimum, def.maximum, def.step, 0)) return FALSE;
        r.slider.default_value = reset.*def.field;
        if (def.ramp) r.slider.SetTrackGradient(def.ramp);
    }
    return TRUE;
}

int CFieldSliderPanel::RowOf(const LVCTRL::CSlider* slider) const {
    return RowOfSlider(rows.get(), static_cast<int>(row_defs.size()), slider);
}

void CFieldSliderPanel::ReloadControls() {
    // Before the first slider has a window there is nothing to load.
    if (row_defs.empty() || !rows[0].slider.m_hWnd) return;
    for (size_t i = 0; i < row_defs.size(); ++i) rows[i].slider.SetPos(settings->*row_defs[i].field);
}

void CFieldSliderPanel::WriteSliderValue(LVCTRL::CSlider* slider) {
    // Controls outside the table give -1 and change nothing.
    if (const int row = RowOf(slider); row >= 0) settings->*row_defs[row].field = slider->position;
}

int CFieldSliderPanel::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOf(slider);
    return row < 0 ? -1 : row_defs[row].operation;
}
