/*
 * Drives five record fields from two inputs: the sliders, and the tone zones of the histogram
 * above them. The histogram reports hover and drag as window messages, which WindowProc hands to
 * the OnZone methods; these map the zone to a row and then make the same begin, drag and end calls
 * as a slider's own gesture. zone_slider_ is set from a zone's press to its release and tells the
 * drag handlers whether there is a gesture to serve.
 */
#include "editor/panels/subpanel_levels.h"

#include <algorithm>

#include "ui/controls/graph_messages.h"
#include "ui/framework/layout_helpers.h"

namespace {

struct RowSetup {
    const wchar_t* key;
    int operation;
};
// Rows follow the order of Field's array, and kZoneRows points into the same order, so the three
// change together.
constexpr RowSetup kRows[CSubPanel_Levels::kRowCount] = {
    {L"IDS_HIGHLIGHT", 31}, {L"IDS_SHADOW", 32}, {L"IDS_LEVELSPANEL_MIDTONE", 33},
    {L"IDS_LEVELSPANEL_WHITE", 34}, {L"IDS_LEVELSPANEL_BLACK", 35},
};
// Zones from the left: blacks, shadows, midtones, highlights, whites.
constexpr int kZoneRows[5] = {4, 1, 2, 0, 3};

// The row is not checked: callers pass 0 to 4 and sort out -1 beforehand.
int* Field(GlobalAdjustments& s, int row) {
    int* fields[CSubPanel_Levels::kRowCount] = {&s.levels_highlight, &s.levels_shadow, &s.levels_midtone,
                                                &s.levels_white, &s.levels_black};
    return fields[row];
}

}  // namespace

CSubPanel_Levels::CSubPanel_Levels(IEditorHost* host) : CSliderSubPanel(host, ADJUST_GROUP_LEVELS, 0) {}

// Zones run from dark to light while rows do not: zone 0 is row 4, blacks, and zone 3 is row 0,
// highlights.
int CSubPanel_Levels::RowOfZone(int zone) { return zone >= 0 && zone < 5 ? kZoneRows[zone] : -1; }

BOOL CSubPanel_Levels::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    histogram.ToneZonesEnabled = true;
    if (!histogram.Create({-100, 0, -10, 10}, this, kHistogramId)) return FALSE;
    UINT id = kFirstSliderId;
    for (int i = 0; i < kRowCount; ++i) {
        if (!CreateRow(rows[i], kRows[i].key, this, &id, -100, 100, 5, 0)) return FALSE;
        rows[i].slider.SetTrackGradient(1);
    }
    ReloadControls();
    return TRUE;
}

int CSubPanel_Levels::CalcHeight(ThemeFontSet* fs) {
    // Five rows with four gaps between them, the histogram, and margins above it, below it and at
    // the bottom.
    return 5 * fs->metrics[3] + fs->ScaleY(kHistogramHeight) + 3 * fs->metrics[5] + 4 * fs->metrics[4];
}

void CSubPanel_Levels::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    const int margin = fs->metrics[5], height = fs->ScaleY(kHistogramHeight);
    histogram.MoveWindow(margin, margin, std::max(cx - 2 * margin, 1), height, TRUE);
    int y = margin + height + margin;
    for (SliderRow& r : rows) y = LayoutSliderRow(&r.label, &r.slider, &r.edit, y, cx);
}

void CSubPanel_Levels::ReloadControls() {
    if (!rows[0].slider.m_hWnd) return;
    for (int i = 0; i < kRowCount; ++i) rows[i].slider.SetPos(*Field(*settings, i));
}

void CSubPanel_Levels::WriteSliderValue(LVCTRL::CSlider* slider) {
    if (const int row = RowOfSlider(rows, kRowCount, slider); row >= 0) *Field(*settings, row) = slider->position;
}

int CSubPanel_Levels::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    return row < 0 ? -1 : kRows[row].operation;
}

void CSubPanel_Levels::OnZoneHover() {
    // All rows are cleared first, so leaving the zones, which gives row -1, ends with none lit.
    for (SliderRow& r : rows) r.slider.SetLinksHot(0);
    if (const int row = RowOfZone(histogram.hovered_zone); row >= 0) rows[row].slider.SetLinksHot(1);
}

void CSubPanel_Levels::OnZoneDragStart() {
    const int row = RowOfZone(histogram.dragged_zone);
    if (row < 0) return;
    host->DetachPickerTools();
    // A focused value edit holds a gesture of its own open: taking the focus ends it, so
    // that this drag starts from its own slider and records its own step.
    if (gesture.dragging) SetFocus();
    zone_slider_ = &rows[row].slider;
    // Read after the focus has moved, so that the drag counts from the position the ended edit
    // leaves behind.
    zone_start = zone_slider_->position;
    BeginSliderDrag(zone_slider_);
}

void CSubPanel_Levels::OnZoneDrag() {
    if (!zone_slider_) return;
    // Each move is measured from the press, not from the move before, so errors cannot add up: a
    // start of 20 and an offset of -35 give -15.
    zone_slider_->SetPos(zone_start + histogram.drag_offset);
    OnSliderDrag(zone_slider_);
}

void CSubPanel_Levels::OnZoneDragEnd() {
    if (!zone_slider_) return;
    LVCTRL::CSlider* slider = zone_slider_;
    // Cleared before the gesture ends, so a zone message that arrives during EndSliderDrag finds
    // no drag to continue.
    zone_slider_ = nullptr;
    EndSliderDrag(slider, {});
}

LRESULT CSubPanel_Levels::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LV_HIST_ZONE_HOVER: OnZoneHover(); return 0;
    case WM_LV_HIST_ZONE_DRAGSTART: OnZoneDragStart(); return 0;
    case WM_LV_HIST_ZONE_DRAG: OnZoneDrag(); return 0;
    case WM_LV_HIST_ZONE_DRAGEND: OnZoneDragEnd(); return 0;
    default: return CSliderSubPanel::WindowProc(message, wParam, lParam);
    }
}
