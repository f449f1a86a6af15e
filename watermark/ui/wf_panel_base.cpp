/*
 * Carries changes from the property panels to the canvas and the history, and runs the cast-shadow
 * controls that panels can embed. While a value moves, OnAdjusted redraws the canvas; when the
 * adjustment ends on another value, OnEndAdjust asks the panel's WFGetControlOperation which step
 * to record. The bound settings and the watermark panel pointer are shared by the whole process,
 * so they have to be set before code that reads them runs. The shadow group has no model of its
 * own: its owner passes in the record to show or fill.
 */
#include "watermark/ui/wf_panel_base.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wm_panel_link.h"

namespace WatermarkFrame {

namespace {

WF_PANEL_SETTINGS g_settings;
// Not owned: nothing here deletes it, so whoever sets it must also clear it before the panel goes
// away.
IWatermarkPanel* g_watermark_panel = nullptr;

// The order opacity, offset, radius, angle is repeated in SetValues and GetValue and must change
// in all three. Ranges are in stored units: with one decimal, an angle of -1800 to 1800 reads as
// -180.0 to 180.0.
constexpr WF_ROW_RANGE kShadowRows[4] = {
    {L"IDS_OPACITY", 1, 100, 5, 0},
    {L"IDS_OFFSET", 0, 200, 10, 1},
    {L"IDS_RADIUS", 0, 200, 10, 1},
    {L"IDS_ANGLE", -1800, 1800, 50, 1},
};

}  // namespace

IWatermarkPanel* TheWatermarkPanel() { return g_watermark_panel; }
void SetTheWatermarkPanel(IWatermarkPanel* panel) { g_watermark_panel = panel; }

// The record is copied but its pointers are not followed, so the strings and values they point at
// must outlive the panels.
void WFBindPanelSettings(const WF_PANEL_SETTINGS& settings) { g_settings = settings; }

const wchar_t* WFText(const wchar_t* key) { return localization::dictionary::LookupText(key); }

void WFSetToolTip(LVCTRL::CD2DBaseWnd& button, const wchar_t* key) {
    // The text is kept in the button first, because the tooltip is given a pointer into that
    // string. Without a tooltip window yet, only the text is stored.
    button.tooltip_text = WFText(key);
    if (button.tooltip.m_hWnd) button.tooltip.AddTool(&button, button.tooltip_text.c_str(), nullptr, 1);
}

int WF_SLIDER_ROW::Layout(int y, int width) { return LayoutSliderRow(&label, &slider, &edit, y, width); }

void WF_SLIDER_ROW::Enable(bool on) {
    for (CWnd* w : {static_cast<CWnd*>(&label), static_cast<CWnd*>(&slider), static_cast<CWnd*>(&edit)})
        w->EnableWindow(on);
}

void WF_SLIDER_ROW::Show(bool on) {
    ShowSliderRow(&label, &slider, &edit, on ? 1 : 0);
    Enable(on);
}

BOOL WFCreateSliderRows(WF_SLIDER_ROW* rows, const WF_ROW_RANGE* ranges, int count, CWnd* parent, UINT* next_id) {
    for (int i = 0; i < count; ++i) {
        WF_SLIDER_ROW& row = rows[i];
        const WF_ROW_RANGE& r = ranges[i];
        if (!CreateSliderRow(&row.label, &row.slider, &row.edit, WFText(r.key), parent, next_id)) return FALSE;
        row.slider.SetRangeUnits(r.minimum, r.maximum, unsigned(r.step), unsigned(r.decimals));
        row.edit.SetRangeUnits(r.minimum, r.maximum, unsigned(r.step), unsigned(r.decimals));
    }
    return TRUE;
}

const WF_PANEL_SETTINGS& WFPanelSettings() { return g_settings; }

void CBaseFramePanel::OnAdjusted() {
    // The parent's canvas is taken anew at each change, so a nested panel follows a canvas set on
    // its parent later. Under any other parent the panel keeps its own pointer.
    if (auto* parent = dynamic_cast<CBaseFramePanel*>(GetParent())) canvas = parent->canvas;
    if (canvas && canvas->m_hWnd) canvas->OnFrameChanged();
}

namespace {

// One step of the control's operation, described by its edit's text.
void RecordAdjustment(CWnd* control, int operation) {
    // A panel that does not name an operation for the control gets no step. A control that is not
    // a value edit still records one, with an empty text.
    if (operation < 0) return;
    std::wstring text;
    if (auto* edit = dynamic_cast<LVCTRL::CValueEdit*>(control)) text = edit->ValueText(edit->value);
    WFRecordChange(operation, text);
}

}  // namespace

void CBaseFramePanel::OnEndAdjust(CWnd* control, int changed) {
    if (changed) RecordAdjustment(control, WFGetControlOperation(control));
}

void CBaseWMPanel::OnAdjusted() {
    if (auto* parent = dynamic_cast<CBaseWMPanel*>(GetParent())) canvas = parent->canvas;
    if (canvas && canvas->m_hWnd) canvas->OnWatermarksChanged();
}

// The result points into the list's items, so fetch it again after anything that may change the
// list or the selection.
WATERMARK_SETTINGS* CBaseWMPanel::SelectedLayer() const {
    if (!layers || layers->selected < 0 || size_t(layers->selected) >= layers->count()) return nullptr;
    return &layers->items[size_t(layers->selected)];
}

void CBaseWMPanel::OnEndAdjust(CWnd* control, int changed) {
    if (changed) RecordAdjustment(control, WFGetControlOperation(control));
}

BOOL WFShadowControls::Create(CWnd* parent) {
    const RECT away{-100, 0, -10, 10};
    if (!check.Create(WFText(L"IDS_CASTSHADOW"), away, parent, kCheckId) ||
        !color.Create(away, parent, kColorId,
                      &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB)))
        return FALSE;
    color.opens_dialog = 1;
    UINT id = kFirstRowId;
    return WFCreateSliderRows(rows, kShadowRows, 4, parent, &id);
}

void WFShadowControls::ShowRows(bool show) {
    // The colour button's enabled state doubles as the memory of whether the rows are shown.
    // Enabling or disabling it elsewhere would make this return early with the rows in the wrong
    // state.
    if (!color.m_hWnd || bool(color.IsWindowEnabled()) == show) return;
    color.EnableWindow(show);
    for (WF_SLIDER_ROW& row : rows) row.Show(show);
}

int WFShadowControls::Layout(int y, int width, bool rows_shown, ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    check.MoveWindow(margin, y, std::max(1, width - 2 * margin - swatch - gap), R, TRUE);
    color.MoveWindow(width - margin - swatch, y, swatch, R, TRUE);
    if (!rows_shown) return y + R;
    y += R + gap;
    for (WF_SLIDER_ROW& row : rows) y = row.Layout(y, width);
    // Each row returns the next row's top, so the gap after the last one is taken back. With R 20
    // and gap 4 from y 0, the rows start at 24, end at 120 and give 116, the same as Height's 5 *
    // 20 + 4 * 4.
    return y - gap;
}

int WFShadowControls::Height(bool rows_shown, ThemeFontSet* fs) const {
    const int R = fs->metrics[3], gap = fs->metrics[4];
    return rows_shown ? 5 * R + 4 * gap : R;
}

void WFShadowControls::SetValues(bool enabled, const SHADOW_SETTINGS& shadow) {
    if (!color.m_hWnd) return;
    check.SetCheck(enabled ? 1 : 0);
    color.SetColor(RGB((shadow.color >> 16) & 0xFF, (shadow.color >> 8) & 0xFF, shadow.color & 0xFF));
    const int values[4] = {shadow.opacity, shadow.offset, shadow.radius, shadow.angle};
    for (int i = 0; i < 4; ++i) rows[i].slider.SetPos(values[i]);
}

bool WFShadowControls::GetValue(UINT id, SHADOW_SETTINGS& shadow) {
    if (id == kColorId) {
        shadow.color = 0xFF000000u | color.color;
    } else if (id >= kFirstRowId && id < kFirstRowId + 8) {
        // Slider and edit ids alternate, so halving maps both to their row: 2005 gives 3 / 2 = 1,
        // the offset. The value is read from the slider for either id. An id outside the colour
        // and the rows writes nothing and only reports the switch.
        const int i = int(id - kFirstRowId) / 2;
        const int value = rows[i].slider.position;
        int* fields[4] = {&shadow.opacity, &shadow.offset, &shadow.radius, &shadow.angle};
        *fields[i] = value;
    }
    return check.GetCheck() != 0;
}

}  // namespace WatermarkFrame
