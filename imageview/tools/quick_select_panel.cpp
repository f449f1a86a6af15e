/*
 * Ties a column of controls to the settings of a selection tool. User input arrives through
 * OnCommand, OnHScroll and OnNotify and is written straight into the tool, the slider rows by way
 * of SetValue. In the other direction, the tool's notices reach WindowProc, which has
 * UpdateControls copy the tool's values back into the controls. `tool` may be null: the controls
 * then still exist and answer, but nothing is stored.
 */
#include "imageview/tools/quick_select_panel.h"

#include <algorithm>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kTargetId = 1003, kContiguousId = 1004, kFirstSliderId = 1005;
enum { kSize, kTolerance, kOpacity };
struct Row {
    const wchar_t* key;
    float minimum, maximum, step;
};
// The rows stand in the order of the enum above, and SetValue clamps to the same limits, so a
// changed range has to be changed in both places.
constexpr Row kRows[3] = {{L"IDS_SIZE", 1, 20, 1}, {L"IDS_IWT_QUICKSELECT_TOLERANCE", 0, 100, 5}, {L"IDS_OPACITY", 1, 100, 5}};
}  // namespace

CQuickSelectPanel::CQuickSelectPanel() { button_list = {ID_LV_SUBPANEL_CLOSE}; }

BOOL CQuickSelectPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    const RECT away{-100, 0, -10, 10};
    if (!mode_row.Create(this) ||
        !target_label.Create((text(L"IDS_IWT_QUICKSELECT_TARGET") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, away,
                             this, 0xFFFF) ||
        !target_combo.Create(away, this, kTargetId) ||
        !contiguous_check.Create(text(L"IDS_IWT_QUICKSELECT_CONTIGUOUS").c_str(), away, this, kContiguousId))
        return FALSE;
    target_combo.silent = 1;  // filling it is no choice of the user's
    // The entries' order is a contract: the chosen index is stored unchanged as the tool's
    // compare_mode, 0 for both, 1 for luminance, 2 for colour.
    target_combo.AddString(text(L"IDS_LUMINANCE") + L" & " + text(L"IDS_COLOR"), 0, false);
    target_combo.AddString(text(L"IDS_LUMINANCE"), 0, false);
    target_combo.AddString(text(L"IDS_COLOR"), 0, false);
    target_combo.silent = 0;
    // CreateSliderRow gets the id by address and moves it on; OnNotify counts on two ids per row,
    // the slider's first.
    UINT id = kFirstSliderId;
    for (int i = 0; i < 3; ++i) {
        if (!CreateSliderRow(&labels[i], &sliders[i], &edits[i], text(kRows[i].key).c_str(), this, &id)) return FALSE;
        SetSliderRowRange(&sliders[i], &edits[i], kRows[i].minimum, kRows[i].maximum, kRows[i].step, 0);
    }
    if (!separator.Create(0, this)) return FALSE;
    // These two settings are what shows while no tool is set, because UpdateControls then returns
    // at once.
    mode_row.Show(IMGWND_TOOL::QUICKSELECT_ADD);
    contiguous_check.SetCheck(1);
    UpdateControls();
    return TRUE;
}

int CQuickSelectPanel::CalcHeight(ThemeFontSet* fs) {
    // Has to agree with what LayoutChildren stacks up: mode, target, contiguity, three slider
    // rows, the separator and the command buttons. A row added there needs its height here.
    return 7 * fs->metrics[3] + 5 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CQuickSelectPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so its window proves that the other controls exist. A layout
    // that comes earlier stops here.
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    int y = mode_row.Layout(m, cx, fs) + gap;
    // The label takes a third of the inner width and the combo the rest: with cx 316 and m 8 that
    // is 100 and 200 pixels.
    const int label_width = std::max(1, (cx - 2 * m) / 3);
    target_label.MoveWindow(m, y, label_width, row, TRUE);
    target_combo.MoveWindow(m + label_width, y, std::max(1, cx - 2 * m - label_width), row, TRUE);
    y += row + gap;
    contiguous_check.MoveWindow(m, y, std::max(1, cx - 2 * m), row, TRUE);
    FitCtrlToText(&contiguous_check, 0, TRUE);
    y += row + gap;
    for (int i = 0; i < 3; ++i) y = LayoutSliderRow(&labels[i], &sliders[i], &edits[i], y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CQuickSelectPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    // Shows the effective mode, not the chosen one, so a held modifier key is reflected in the row
    // while `mode` keeps the user's choice.
    mode_row.Show(tool->effective_mode);
    contiguous_check.SetCheck(tool->contiguous ? 1 : 0);
    // Selects again only on a difference, and silently, so that the tool's own value does not come
    // back as a user's choice.
    if (target_combo.selected_index != tool->compare_mode) {
        target_combo.silent = 1;
        target_combo.selected_index = tool->compare_mode;
        target_combo.ApplySelection();
        target_combo.silent = 0;
    }
    const int values[3] = {tool->settings.size, tool->tolerance, tool->opacity};
    for (int i = 0; i < 3; ++i) sliders[i].SetPos(values[i]);
}

void CQuickSelectPanel::SetValue(int row, int value) {
    if (!tool) return;
    switch (row) {
    case kSize:
        // The tool's constructor points `current` at `settings`, which is where UpdateControls
        // reads the size back.
        tool->current->size = std::clamp(value, 1, 20);
        // With no image window attached the size is only stored.
        if (tool->imageWnd) tool->UpdateBrushSize();
        break;
    case kTolerance: tool->tolerance = std::clamp(value, 0, 100); break;
    case kOpacity: tool->opacity = std::clamp(value, 1, 100); break;
    default: break;
    }
}

void CQuickSelectPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    for (int i = 0; i < 3; ++i)
        if (scroll_bar == &sliders[i]) SetValue(i, sliders[i].position);
}

BOOL CQuickSelectPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // A value edit's id is one above its slider's, so row 1 answers to 1005 + 2 + 1 = 1008. Other
    // notices go on to the base class.
    if (hdr && hdr->code == NM_LV_VALUE_CHANGED)
        for (int i = 0; i < 3; ++i)
            if (hdr->idFrom == kFirstSliderId + 2 * i + 1) {
                SetValue(i, int(edits[i].value));
                *result = 0;
                return TRUE;
            }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CQuickSelectPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (const int mode = CMaskModeRow::ModeOf(id); mode >= 0) {
        if (tool && tool->mode != mode) {
            // Setting both means that, with no modifier key held, the refresh below finds the
            // effective mode already right and sends no notice back, yet still rebuilds the
            // cursor.
            tool->mode = tool->effective_mode = mode;
            if (tool->imageWnd) tool->RefreshCursorNow();
        }
        return TRUE;
    }
    switch (id) {
    case kTargetId:
        // The range check keeps an index without an entry, such as a negative one, out of
        // compare_mode.
        if (tool && target_combo.selected_index >= 0 && target_combo.selected_index < 3)
            tool->compare_mode = int(target_combo.selected_index);
        return TRUE;
    case kContiguousId:
        if (tool) tool->contiguous = contiguous_check.GetCheck() ? 1 : 0;
        return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CQuickSelectPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    // Only these two notices change what the controls show; 1 tells the sender that the notice was
    // not handled here.
    if (int(wParam) != IMGWND_TOOL::BRUSH_NOTICE_SETTINGS && int(wParam) != IMGWND_TOOL::QUICKSELECT_NOTICE_MODE)
        return 1;
    UpdateControls();
    return 0;
}

}  // namespace LVCTRL
