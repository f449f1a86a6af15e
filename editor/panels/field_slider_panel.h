// The base of the plain slider blocks (effects, split toning, colour correction): each
// row shows one integer field of the settings record as the slider's position, records
// its own history operation, and restores the field's reset value on a double-click.
#pragma once

#include <memory>
#include <span>

#include "editor/panels/panel_rows.h"
#include "editor/panels/slider_subpanel.h"

struct FIELD_SLIDER_ROW {
    const wchar_t* key;  // the label's dictionary key
    int minimum, maximum, step;
    int GlobalAdjustments::*field;
    int operation;  // HISTORY_OPERATION
    int ramp;       // the track's colour ramp, 0 plain
};

class CFieldSliderPanel : public CSliderSubPanel {
public:
    using Row = SliderRow;
    const std::span<const FIELD_SLIDER_ROW> row_defs;
    const std::unique_ptr<Row[]> rows;

    CFieldSliderPanel(IEditorHost* host, int group_bit, std::span<const FIELD_SLIDER_ROW> row_defs);

    // The row of a slider, -1 for any other control.
    int RowOf(const LVCTRL::CSlider* slider) const;
    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;

protected:
    // Rows first_row .. first_row + row_count - 1 with their ranges, ramps and defaults,
    // slider ids from first_id (each value edit one more).
    BOOL CreateRows(UINT first_id, size_t first_row, size_t row_count);
};
