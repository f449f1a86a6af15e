/*
 * Edits the masks of a photo: the list, the overlay switch, the foreground or background effect of
 * the current mask, its regional preset and twenty sliders. The sliders work on regional_values;
 * choosing a mask or an effect first copies that effect's values there through LoadChosenEffect
 * and then shows them through ReloadControls. Each mask remembers a preset name for each effect,
 * and RefreshPresetCombo rebuilds the preset box from that name and from whether the values still
 * match the preset. The refilling flag keeps such a rebuild from being taken for a choice.
 */
#include "editor/panels/subpanel_mask.h"

#include <algorithm>
#include <cmath>

#include "editor/edit_state.h"
#include "editor/history_operations.h"
#include "editor/panels/panel_tips.h"
#include "editor/panels/subpanel_split_toning.h"
#include "editor/presets/regional_presets.h"
#include "imageview/tools/pair_brush_tool.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

namespace {

using localization::dictionary;

// Limits and step are slider positions. For exposure, -500 to 500 in steps of 10 therefore means
// -5.00 to 5.00 in steps of 0.10.
struct RegionalRow {
    const wchar_t* key;
    int RegionalAdjustments::*field;  // null: exposure, a float shown in hundredths
    int minimum, maximum, step;
    int ramp;
    int operation;
};
using R = RegionalAdjustments;
// The order is the order on screen, and kAmountRow, kSaturationRow, kVibranceRow, kHueRow and
// kGroupEnds index into it. Rows 10 to 14 use the operations 31 to 35, the same as the Levels
// sliders.
constexpr RegionalRow kRows[CMaskSubPanel::kRowCount] = {
    {L"IDS_AMOUNT", &R::amount, 0, 100, 5, 0, 19},
    {L"IDS_TEMP", &R::temp, -100, 100, 5, 5, 22},
    {L"IDS_TINT", &R::tint, -100, 100, 5, 6, 23},
    {L"IDS_EXPOSURE", nullptr, -500, 500, 10, 1, 24},
    {L"IDS_CONTRAST", &R::contrast, -100, 100, 5, 1, 25},
    {L"IDS_OPERATION_CLARITY", &R::clarity, -100, 100, 5, 0, 26},
    {L"IDS_TEXTURE", &R::texture, -100, 100, 5, 0, 27},
    {L"IDS_OPERATION_DEHAZE", &R::dehaze, -100, 100, 5, 2, 28},
    {L"IDS_SATURATION", &R::saturation, -100, 100, 5, 3, 29},
    {L"IDS_VIBRANCE", &R::vibrance, -100, 100, 5, 3, 30},
    {L"IDS_HIGHLIGHT", &R::highlight, -100, 100, 5, 1, 31},
    {L"IDS_SHADOW", &R::shadow, -100, 100, 5, 1, 32},
    {L"IDS_LEVELSPANEL_MIDTONE", &R::midtone, -100, 100, 5, 1, 33},
    {L"IDS_LEVELSPANEL_WHITE", &R::white, -100, 100, 5, 1, 34},
    {L"IDS_LEVELSPANEL_BLACK", &R::black, -100, 100, 5, 1, 35},
    {L"IDS_OPERATION_SHARPNESS", &R::sharpen, -100, 100, 5, 0, 71},
    {L"IDS_DENOISING", &R::denoise, -100, 100, 5, 0, 72},
    {L"IDS_DEFRINGE", &R::defringe, -100, 100, 5, 0, 73},
    {L"IDS_HUE", &R::color_hue, 0, 360, 18, 4, 69},
    {L"IDS_OPACITY", &R::color_opacity, 0, 100, 5, 1, 70},
};
// The last row before each of separators 2 to 5.
constexpr int kGroupEnds[4] = {0, 9, 14, 17};
constexpr UINT kNewMaskCommand = 242;   // ID_LV_MASK_NEW
constexpr UINT kMaskBrushCommand = 223;  // ID_LV_TOOL_BRUSH

// Callers append to the result or take its c_str(), so a key without a text becomes an empty
// string instead of a null pointer.
std::wstring Text(const wchar_t* key) {
    const wchar_t* text = dictionary::LookupText(key);
    return text ? text : L"";
}

std::wstring Quoted(const std::wstring& command, const std::wstring& name) { return command + L" \"" + name + L"\""; }

}  // namespace

CMaskSubPanel::CMaskSubPanel(IEditorHost* host) : CSliderSubPanel(host, 0, 1), mask_list(host) {
    button_list = {LVCTRL::ID_LV_SUBPANEL_RESET};
    help_corner = LVCTRL::HELP_CORNER_BOTTOM_LEFT;
}

BOOL CMaskSubPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    color_index = 20;
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    // The check box draws '&' as it is: the shortcut stands in brackets.
    if (!overlay_check.Create((Text(L"IDS_MENU_SHOW_MASK_OVERLAY") + L" (X)").c_str(), away, this, kOverlayId) ||
        !title_label.Create((Text(L"IDS_MASKPANEL_LABEL_MASKS") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this,
                            0xFFFF) ||
        !new_button.Create(Text(L"IDS_MASKPANEL_BUTTON_NEW").c_str(), away, this, kNewId) ||
        !remove_all_button.Create(Text(L"IDS_REMOVE_ALL").c_str(), away, this, kRemoveAllId) ||
        !mask_list.Create(this) ||
        !effect_label.Create((Text(L"IDS_EFFECT") + L":").c_str(), SS_RIGHT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !foreground_radio.Create(Text(L"IDS_MASKPANEL_RADIO_FOREGROUND").c_str(), away, this, kForegroundId) ||
        !background_radio.Create(Text(L"IDS_MASKPANEL_RADIO_BACKGROUND").c_str(), away, this, kBackgroundId) ||
        !preset_label.Create((Text(L"IDS_PRESET") + L":").c_str(), SS_RIGHT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !preset_combo.Create(away, this, kPresetId) ||
        !color_label.Create(Text(L"IDS_COLOR").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !color_swatch.Create(away, this, kSwatchId, nullptr))
        return FALSE;
    SetControlTip(&new_button, ShortcutTip(L"Ctrl+N", L"IDS_TOOLTIP_ADD_MASK"));
    preset_combo.auto_size = 1;
    color_swatch.EnableWindow(FALSE);  // shows the hue; no colour dialog
    UINT id = kFirstSliderId;
    for (int i = 0; i < kRowCount; ++i) {
        const RegionalRow& def = kRows[i];
        SliderRow& r = rows[i];
        // The range 0 to 1 is a placeholder; SetSliderRowRange gives the real one just below, with
        // two decimals for exposure and none for the other rows.
        if (!CreateRow(r, def.key, this, &id, 0, 1, 1, 0)) return FALSE;
        if (def.field)
            SetSliderRowRange(&r.slider, &r.edit, static_cast<float>(def.minimum), static_cast<float>(def.maximum),
                              static_cast<float>(def.step), 0);
        else
            SetSliderRowRange(&r.slider, &r.edit, def.minimum / 100.0f, def.maximum / 100.0f, def.step / 100.0f, 2);
        // Amount alone rests at 100; the other rows rest at 0.
        r.slider.default_value = i == kAmountRow ? 100 : 0;
        if (def.ramp) r.slider.SetTrackGradient(def.ramp);
    }
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    // Starting states only: UpdateHeight later sets the check box and both radio buttons from the
    // host and the edit state.
    overlay_check.SetCheck(1);
    foreground_radio.SetCheck(1);
    mask_list.Refresh();
    RefreshPresetCombo();
    ShowWindow(SW_SHOW);
    return TRUE;
}

// 26 lines: title, overlay, effect, preset, colour, buttons and twenty rows. The gaps are 2 below
// the title, 3 below the effect, preset and colour lines and 20 below the rows, less the 5 taken
// back before separators 2 to 6, which leaves 20. LayoutChildren must keep to the same sums.
int CMaskSubPanel::CalcHeight(ThemeFontSet* fs) {
    return 26 * fs->metrics[3] + 20 * fs->metrics[4] + 7 * fs->metrics[14] + 14 * fs->metrics[5] +
           mask_list.GetHeight(fs);
}

void CMaskSubPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    // The last edit is created after the other rows, so its window stands for all of them; a
    // layout that comes earlier stops here.
    if (!rows[kRowCount - 1].edit.m_hWnd) return;
    const int R = fs->metrics[3], g4 = fs->metrics[4], g6 = fs->metrics[5], L = fs->metrics[8];
    const int p = fs->ScaleX(1), m = g6 + p, W = fs->ScaleX(50), E = fs->ScaleX(35);
    const int x0 = L + 2 * g4 + g6;  // the slider column
    int y = m;
    // Title, New and Remove all.
    title_label.MoveWindow(m, y, cx / 2, R, TRUE);
    FitCtrlToText(&title_label, 0, TRUE);
    remove_all_button.MoveWindow(cx - m - 1, y, 1, R, TRUE);
    const int button_width = FitCtrlToText(&remove_all_button, 2 * g6, FALSE);
    // New gets the width of Remove all and sits one gap to its left. With cx 300, m 7, a gap of 4
    // and a width of 80, New spans 129 to 209 and Remove all 213 to 293.
    new_button.MoveWindow(cx - m - 2 * button_width - g4, y, button_width, R, TRUE);
    y += R + 2 * g4;
    overlay_check.MoveWindow(m, y, cx - 2 * m, R, TRUE);
    FitCtrlToText(&overlay_check, 0, TRUE);
    y += R + g6;
    y = separators[0].LayoutAt(y);
    const int list_height = mask_list.GetHeight(fs);
    mask_list.MoveWindow(m, y, std::max(cx - 2 * m, 1), list_height, TRUE);
    y = separators[1].LayoutAt(y + list_height) + g6;
    effect_label.MoveWindow(m, y, L, R, TRUE);
    LayoutCheckPairLeft(&foreground_radio, &background_radio, y, x0);
    y += R + g4;
    preset_label.MoveWindow(m, y, L, R, TRUE);
    const int combo_width = std::max(cx - m - x0, 1);
    preset_combo.MoveWindow(x0, y, combo_width, R, TRUE);
    preset_combo.AutoSizeToText(fs, TRUE, combo_width);
    y += R + g4;
    int separator = 2;
    for (int i = 0; i < kRowCount; ++i) {
        if (i == kHueRow) {
            // The colour line before the hue and opacity rows.
            color_label.MoveWindow(x0, y, W, R, TRUE);
            const int label_width = FitCtrlToText(&color_label, 0, TRUE);
            // The swatch keeps to the right, clear of the edit column, but in a narrow panel it
            // stops short of covering the label.
            const int swatch_left = std::max(x0 + label_width + g4, cx - E - g4 - W - g6);
            color_swatch.MoveWindow(swatch_left, y, W, R, TRUE);
            y += R + g4;
        }
        y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
        // The bound on separator is tested first, since kGroupEnds has entries for separators 2 to
        // 5 only. The gap below the row is swapped for a margin, as it is before the last
        // separator.
        if (separator < 6 && i == kGroupEnds[separator - 2]) y = separators[separator++].LayoutAt(y - g4 + g6) + g6;
    }
    y = separators[6].LayoutAt(y - g4 + g6) + g6;
    LayoutCommandButtons(y, cx - m, FALSE);
}

void CMaskSubPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                             ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSliderSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    DrawPanelBackground(this, dc, cx, cy, colors->data[19], BackgroundColor());
}

// Null when no edit state exists or when its current mask is not found. The mask belongs to the
// state, so the pointer is fetched anew for each use and not kept.
MASK_ITEM* CMaskSubPanel::CurrentMask() {
    EDIT_STATE* state = host->CurrentEditState();
    return state ? state->FindMask(state->current_mask) : nullptr;
}

// Returns the place where the mask keeps the name, so that it can be replaced. There are three
// cases to tell apart: no mask gives null, a mask may hold a null pointer, and a held name may be
// empty. The edit state needs no test of its own, as a mask was found in it.
std::shared_ptr<std::wstring>* CMaskSubPanel::ChosenPresetName() {
    MASK_ITEM* mask = CurrentMask();
    if (!mask) return nullptr;
    return host->CurrentEditState()->effect_flag ? &mask->foreground_preset : &mask->background_preset;
}

// A new string is stored instead of changing the old one, because a copy of the mask may share the
// old string and must keep its name. Without a mask nothing happens.
void CMaskSubPanel::SetChosenPresetName(const std::wstring& name) {
    if (std::shared_ptr<std::wstring>* stored = ChosenPresetName()) *stored = std::make_shared<std::wstring>(name);
}

// An effect without a name, or with the name of a preset that is gone, does not count as edited.
bool CMaskSubPanel::PresetEdited() {
    std::shared_ptr<std::wstring>* stored = ChosenPresetName();
    if (!stored || !*stored || (*stored)->empty()) return false;
    const auto it = host->RegionalPresets().find(**stored);
    return it != host->RegionalPresets().end() && *regional_values != it->second.values;
}

void CMaskSubPanel::UpdateHeight() {
    // The list is refreshed before the base class works out the height, which depends on the
    // list's own.
    mask_list.Refresh();
    CSliderSubPanel::UpdateHeight();
    if (!created) return;
    ShowOverlaySwitch();
    const EDIT_STATE* state = host->CurrentEditState();
    // Without an edit state the foreground is shown as chosen.
    const bool foreground = !state || state->effect_flag == 1;
    foreground_radio.SetCheck(foreground ? 1 : 0);
    background_radio.SetCheck(foreground ? 0 : 1);
    ReloadControls();
}

void CMaskSubPanel::ShowOverlaySwitch() {
    if (overlay_check.m_hWnd) overlay_check.SetCheck(host->MaskOverlayShown() ? 1 : 0);
}

void CMaskSubPanel::ReloadControls() {
    // The last slider's window shows that all rows exist.
    if (!rows[kRowCount - 1].slider.m_hWnd) return;
    RefreshPresetCombo();
    for (int i = 0; i < kRowCount; ++i) {
        const int* field = kRows[i].field ? &(regional_values->*kRows[i].field) : nullptr;
        // Exposure is rounded to the nearest hundredth, not cut off, so that a float just below
        // 1.25 still gives 125.
        rows[i].slider.SetPos(field ? *field : static_cast<int>(std::lround(regional_values->exposure * 100.0f)));
    }
    UpdateColorSwatch();
    // Taken from the global record, not from the mask: color_type 3 greys saturation and vibrance
    // whichever mask is chosen.
    const BOOL colour = settings->color_type != 3;
    for (int i : {kSaturationRow, kVibranceRow}) {
        rows[i].label.EnableWindow(colour);
        rows[i].slider.EnableWindow(colour);
        rows[i].edit.EnableWindow(colour);
    }
}

// Reads the slider, not the record, so the hue slider must hold its new position before the call.
// The opacity row has no part in the colour shown.
void CMaskSubPanel::UpdateColorSwatch() {
    if (color_swatch.m_hWnd) color_swatch.SetColor(SplitToneSwatchColor(rows[kHueRow].slider.position, 100, 0.75));
}

void CMaskSubPanel::WriteSliderValue(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    if (row < 0) return;
    // The lock spans the write alone; the swatch is updated after it is released.
    regional_values->Lock();
    if (kRows[row].field)
        regional_values->*kRows[row].field = slider->position;
    else
        regional_values->exposure = static_cast<float>(slider->position) / 100.0f;
    regional_values->Unlock();
    if (row == kHueRow) UpdateColorSwatch();
}

int CMaskSubPanel::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    return row < 0 ? -1 : kRows[row].operation;
}

// With the overlay on, the main view is rendered once more after the base class has closed the
// gesture.
void CMaskSubPanel::EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    CSliderSubPanel::EndSliderDrag(slider, text);
    if (host->MaskOverlayShown()) host->RenderMainView();
}

int CMaskSubPanel::OnPanelCommand() {
    host->ResetAllAdjustments();
    return 1;
}

BOOL CMaskSubPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const WORD code = HIWORD(wParam);
    switch (LOWORD(wParam)) {
    case kOverlayId: OnOverlayToggled(); return TRUE;
    case kNewId: OnNewMask(); return TRUE;
    case kRemoveAllId: OnRemoveAllMasks(); return TRUE;
    // Other notices of the list, and of the preset box below, are taken as handled without any
    // action.
    case CMaskListPanel::kId:
        if (code == CMaskListPanel::kMaskSelected) OnMaskSelected();
        return TRUE;
    case kForegroundId:
    case kBackgroundId: OnEffectChanged(LOWORD(wParam) == kForegroundId); return TRUE;
    case kPresetId:
        if (code == CBN_SELCHANGE) OnPresetSelected();
        return TRUE;
    default: return CSliderSubPanel::OnCommand(wParam, lParam);
    }
}

void CMaskSubPanel::RerenderWithOverlay() {
    if (host->MaskOverlayShown()) host->RenderMainView();
}

void CMaskSubPanel::OnOverlayToggled() {
    host->SetMaskOverlayShown(overlay_check.GetCheck() ? 1 : 0);
    host->RenderMainView();
}

// The panel changes nothing itself: the host carries out the command, and the list shows the
// result at its next refresh.
void CMaskSubPanel::OnNewMask() { host->SendCommand(kNewMaskCommand); }

void CMaskSubPanel::OnRemoveAllMasks() {
    // Anything but Yes, closing the box included, leaves the masks as they are.
    if (ShowMessageBox(Text(L"IDS_MSG_CLEAR_MASK").c_str(), MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES)
        host->UpdateRegionMask(HISTORY_MASK_REMOVE_ALL, nullptr, {});
}

void CMaskSubPanel::LoadChosenEffect() {
    const MASK_ITEM* mask = CurrentMask();
    if (!mask) return;
    const std::shared_ptr<RegionalAdjustments>& values =
        host->CurrentEditState()->effect_flag ? mask->foreground : mask->background;
    // The values are copied, so sliders change regional_values and not the mask's own object. An
    // effect that has no values yet leaves the earlier ones standing.
    if (values) *regional_values = *values;
}

void CMaskSubPanel::OnMaskSelected() {
    // Loading comes first, because ReloadControls shows whatever regional_values holds.
    LoadChosenEffect();
    ReloadControls();
    // The brush paints into the mask just chosen.
    LVCTRL::IMGWND_TOOL::CPairBrushTool* brush = host->MaskBrushTool();
    // The brush is pointed at the new region just when it is on, has a canvas and still edits
    // another region; choosing the same mask again leaves its canvas alone.
    MASK_ITEM* mask = CurrentMask();
    if (brush && mask && host->IsToolOn(kMaskBrushCommand) && brush->GetCanvasData() &&
        brush->GetCanvasData()->edit_region != mask->region.get())
        brush->SetEditRegion(mask->region.get(), 0);
    RerenderWithOverlay();
}

void CMaskSubPanel::OnEffectChanged(bool foreground) {
    EDIT_STATE* state = host->CurrentEditState();
    if (!state) return;
    foreground_radio.SetCheck(foreground ? 1 : 0);
    background_radio.SetCheck(foreground ? 0 : 1);
    // Must be set before LoadChosenEffect, which picks the foreground or background values by this
    // flag.
    state->effect_flag = foreground ? 1 : 0;
    LoadChosenEffect();
    ReloadControls();
}

void CMaskSubPanel::RefreshPresetCombo() {
    if (!preset_combo.m_hWnd || host->CurrentStep() < 0) return;
    RegionalPresetMap& map = host->RegionalPresets();
    std::wstring name;
    if (std::shared_ptr<std::wstring>* stored = ChosenPresetName(); stored && *stored) {
        name = **stored;
        // The preset has been deleted or renamed elsewhere: the mask forgets the name, and the box
        // falls back to the custom entry.
        if (!name.empty() && map.find(name) == map.end()) {
            SetChosenPresetName({});
            name.clear();
        }
    }
    // Asked after the clearing above, so a forgotten name is never reported as edited.
    const bool edited = PresetEdited();
    // The group of presets exists even when no preset does, so that the commands stay group 2.
    std::vector<LVCTRL::CComboBoxStringGroup> groups(3);
    std::wstring state_text = Text(L"IDS_REGIONALPRESET_CUSTOM");
    // A chosen preset Sky reads as Sky while its values match, and as Sky with the edited mark in
    // angle brackets once a slider has moved away from them.
    if (!name.empty()) state_text = edited ? name + L" <" + Text(L"IDS_REGIONALPRESET_EDITED") + L">" : name;
    groups[kStateGroup].push_back(state_text);
    int64_t selected = -1;
    for (const auto& [key, preset] : map) {
        if (key == name) selected = static_cast<int64_t>(groups[kPresetGroup].size());
        groups[kPresetGroup].push_back(key);
    }
    groups[kCommandGroup].push_back(Text(L"IDS_REGIONALPRESET_SAVE") + L"\u2026");
    groups[kCommandGroup].push_back(Text(L"IDS_PRESET_RESTORE_DEFAULT"));
    // The third command depends on the state: update for an edited preset, delete for an unchanged
    // one, which also gets rename as a fourth. RunPresetCommand goes by position, so order and
    // conditions must agree with its switch.
    if (!name.empty()) {
        if (edited) {
            groups[kCommandGroup].push_back(Quoted(Text(L"IDS_REGIONALPRESET_UPDATE"), name));
        } else {
            groups[kCommandGroup].push_back(Quoted(Text(L"IDS_REGIONALPRESET_DELETE") + L"\u2026", name));
            groups[kCommandGroup].push_back(Quoted(Text(L"IDS_REGIONALPRESET_RENAME") + L"\u2026", name));
        }
    }
    // The preset's own entry is selected only while the values match it. If the map yields Dawn
    // and then Sky, an unchanged Sky selects index 1 of the presets; after an edit the state entry
    // is selected instead.
    const bool on_state = name.empty() || edited || selected < 0;
    const int64_t group = on_state ? kStateGroup : kPresetGroup, index = on_state ? 0 : selected;
    // Every slider move refreshes the panel: an unchanged box is left as it is.
    if (groups == preset_combo.groups && preset_combo.selected_group == group && preset_combo.selected_index == index)
        return;
    // Setting the selection can send the same notice as a user's choice; OnPresetSelected ignores
    // it while this flag is up.
    refilling = 1;
    preset_combo.BeginUpdate();
    preset_combo.groups = std::move(groups);
    preset_combo.selected_group = group;
    preset_combo.selected_index = index;
    preset_combo.ApplySelection();
    preset_combo.EndUpdate();
    refilling = 0;
    if (ThemeFontSet* fs = ContextInUse()->font_set; fs && client_size[0] > 0) {
        // The same left edge and greatest width as in LayoutChildren, needed here because a new
        // text changes the box's width without a layout.
        const int x0 = fs->metrics[8] + 2 * fs->metrics[4] + fs->metrics[5];
        preset_combo.AutoSizeToText(fs, TRUE, std::max(client_size[0] - fs->metrics[5] - fs->ScaleX(1) - x0, 1));
    }
}

void CMaskSubPanel::OnPresetSelected() {
    if (refilling || !created) return;
    const int64_t group = preset_combo.selected_group, index = preset_combo.selected_index;
    if (group == kPresetGroup) {
        // No refresh is needed on this path: ApplyPreset ends in one, either directly or through
        // UpdateHeight.
        if (const std::wstring* text = preset_combo.SelectedString()) ApplyPreset(*text);
        return;
    }
    if (group == kCommandGroup) RunPresetCommand(index);
    // A command is not a lasting choice, so the refresh moves the selection back to the state or
    // preset entry, even when the command was cancelled.
    RefreshPresetCombo();
}

void CMaskSubPanel::ApplyPreset(const std::wstring& name) {
    RegionalPresetMap& map = host->RegionalPresets();
    const auto it = map.find(name);
    // The list may be out of date, or there may be no mask to hold the name; the box is then put
    // back to what is true.
    if (it == map.end() || !CurrentMask()) {
        RefreshPresetCombo();
        return;
    }
    SetChosenPresetName(name);
    *regional_values = it->second.values;
    // Name and values are both in place before the step is added. UpdateHeight comes last and
    // reloads the sliders; the name may be the combo box's own string, which that refill replaces,
    // so nothing reads it afterwards.
    host->AddRegionalHistoryStep(HISTORY_APPLY_REGIONAL_PRESET, name);
    host->RenderMainView();
    UpdateHeight();
}

void CMaskSubPanel::RunPresetCommand(int64_t index) {
    RegionalPresetMap& map = host->RegionalPresets();
    const std::wstring folder = host->RegionalPresetFolder();
    std::shared_ptr<std::wstring>* stored = ChosenPresetName();
    // A copy, since the cases below may replace the stored string while the old name is still in
    // use.
    const std::wstring name = stored && *stored ? **stored : std::wstring();
    switch (index) {
    case kSaveEntry:
        // A null result changes nothing. A preset saved under a name already in the map replaces
        // the one there.
        if (std::unique_ptr<RegionalPreset> created_preset =
                CreateRegionalPresetFromPrompt(*regional_values, folder, map)) {
            SetChosenPresetName(created_preset->name);
            map.insert_or_assign(created_preset->name, *created_preset);
        }
        break;
    case kRestoreEntry:
        RestoreBuiltinRegionalPresets(map, host->BuiltinRegionalPresetFolder(), folder);
        // Checked after the restore, which works on the same map: a name it no longer holds is
        // dropped from the mask.
        if (!name.empty() && map.find(name) == map.end()) SetChosenPresetName({});
        break;
    case kUpdateOrDeleteEntry:
        if (name.empty()) break;
        // The same test that chose the entry's text decides again here between update and delete.
        // The mask loses the name only if the deletion succeeds.
        if (PresetEdited()) {
            UpdateRegionalPreset(map, name, *regional_values, folder);
        } else if (DeleteRegionalPreset(map, name, folder)) {
            SetChosenPresetName({});
        }
        break;
    case kRenameEntry:
        if (name.empty() || PresetEdited()) break;
        // An empty result means that no rename took place, and the mask keeps its old name.
        if (const std::wstring renamed = RenameRegionalPreset(map, name, folder); !renamed.empty())
            SetChosenPresetName(renamed);
        break;
    default: break;
    }
}
