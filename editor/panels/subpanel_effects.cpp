/*
 * Shows the vignette mode in a combo box and eight record fields as sliders, which the base class
 * drives from the kRows table. ReloadControls carries the record to the controls, and
 * OnVignettingModeChanged carries a mode choice back to the record, the history and the views.
 * Because filling or setting the combo box can look like a choice by the user, the reloading flag
 * is up whenever the panel does so itself.
 */
#include "editor/panels/subpanel_effects.h"

#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

using localization::dictionary;

constexpr FIELD_SLIDER_ROW kRows[CSubPanel_Effects::kRowCount] = {
    {L"IDS_AMOUNT", -100, 100, 5, &GlobalAdjustments::vignetting, 55, 1},
    {L"IDS_RADIUS", 0, 100, 5, &GlobalAdjustments::vignetting_radius, 56, 0},
    {L"IDS_EFFECTSPANEL_VIGNETTING_ROUNDNESS", -100, 100, 5, &GlobalAdjustments::vignetting_round, 57, 0},
    {L"IDS_FEATHER", 0, 100, 5, &GlobalAdjustments::vignetting_feather, 58, 0},
    {L"IDS_HIGHLIGHT", 0, 100, 5, &GlobalAdjustments::vignetting_highlight, 59, 0},
    {L"IDS_AMOUNT", 0, 100, 5, &GlobalAdjustments::grain, 60, 0},
    {L"IDS_SIZE", 0, 100, 5, &GlobalAdjustments::grain_size, 61, 0},
    {L"IDS_EFFECTSPANEL_GRAIN_ROUGHNESS", 0, 100, 5, &GlobalAdjustments::grain_roughness, 62, 0},
};
// The mode's history operation, directly before the sliders' 55 to 62.
constexpr int kOperationMode = 54;

// A key without a text gives an empty string, since building a std::wstring from a null pointer is
// undefined.
std::wstring Text(const wchar_t* key) {
    const wchar_t* text = dictionary::LookupText(key);
    return text ? text : L"";
}

}  // namespace

CSubPanel_Effects::CSubPanel_Effects(IEditorHost* host) : CFieldSliderPanel(host, ADJUST_GROUP_EFFECTS, kRows) {}

BOOL CSubPanel_Effects::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CFieldSliderPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    if (!vignetting_title.Create(Text(L"IDS_VIGNETTING").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !grain_title.Create(Text(L"IDS_GRAIN").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !mode_label.Create((Text(L"IDS_MODE") + L":").c_str(), SS_RIGHT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !mode_combo.Create(away, this, kModeId))
        return FALSE;
    reloading = 1;
    mode_combo.AddString(Text(L"IDS_EXPOSURE"), 0, false);
    mode_combo.AddString(Text(L"IDS_VIGNETTING_MODE_PAINT"), 0, false);
    reloading = 0;
    separator.style = 2;
    if (!separator.Create(0, this) || !CreateRows(kFirstSliderId, 0, kRowCount)) return FALSE;
    ReloadControls();
    return TRUE;
}

void CSubPanel_Effects::ReloadControls() {
    // Nothing can be loaded until CreateChildren has made the combo box.
    if (!mode_combo.m_hWnd) return;
    reloading = 1;
    // Any stored mode other than 1 shows as the first item.
    const int64_t item = settings->vignetting_mode == 1 ? 1 : 0;
    if (mode_combo.selected_index != item || mode_combo.selected_group != 0) {
        mode_combo.selected_group = 0;
        mode_combo.selected_index = item;
        mode_combo.ApplySelection();
    }
    // Highlights protect the bright parts of a darkening vignette only.
    const BOOL darkening = settings->vignetting < 0;
    Row& highlight = rows[kHighlightRow];
    // The windows are touched just when the state changes, not at every reload.
    if (highlight.slider.IsWindowEnabled() != darkening) {
        highlight.label.EnableWindow(darkening);  // greyed with its row
        highlight.slider.EnableWindow(darkening);
        highlight.edit.EnableWindow(darkening);
    }
    CFieldSliderPanel::ReloadControls();
    reloading = 0;
}

int CSubPanel_Effects::CalcHeight(ThemeFontSet* fs) {
    // Eleven lines: two titles, the mode and eight sliders. They stand in blocks of 7 and 4, which
    // makes 6 + 3 = 9 gaps; the four margins are the top, the bottom and both sides of the
    // separator. A new row must be counted here too.
    return 11 * fs->metrics[3] + 9 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CSubPanel_Effects::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFieldSliderPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], label_width = fs->metrics[8];
    const int x0 = margin + label_width + 2 * gap;  // where the sliders begin
    int y = margin;
    vignetting_title.MoveWindow(x0, y, std::max(cx - x0 - margin, 1), R, TRUE);
    y += R + gap;
    mode_label.MoveWindow(margin, y, label_width, R, TRUE);
    mode_combo.MoveWindow(x0, y, label_width, R, TRUE);
    y += R + gap;
    for (int i = 0; i < kFirstGrainRow; ++i) y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
    // The last row leaves a gap below itself; it is taken back so that a plain margin stands above
    // the separator.
    y = separator.LayoutAt(y - gap + margin) + margin;
    grain_title.MoveWindow(x0, y, std::max(cx - x0 - margin, 1), R, TRUE);
    y += R + gap;
    for (int i = kFirstGrainRow; i < kRowCount; ++i)
        y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
}

BOOL CSubPanel_Effects::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kModeId && HIWORD(wParam) == CBN_SELCHANGE) {
        OnVignettingModeChanged();
        return TRUE;
    }
    return CFieldSliderPanel::OnCommand(wParam, lParam);
}

void CSubPanel_Effects::OnVignettingModeChanged() {
    // Drops notices that arrive during creation or while the panel sets the combo box itself,
    // which would otherwise add history steps nobody made.
    if (!created || reloading) return;
    const int mode = mode_combo.selected_index != 0 ? 1 : 0;
    settings->Lock();
    settings->vignetting_mode = mode;
    settings->Unlock();
    // Reads the mode back from the record, so it has to follow the write: before it, the combo box
    // would jump back to the old mode.
    ReloadControls();
    host->AddGlobalHistoryStep(kOperationMode, L"");
    host->RedrawImageViews();
}
