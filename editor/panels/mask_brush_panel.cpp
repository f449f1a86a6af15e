/*
 * Keeps the option controls and the tool's current settings set in step, in both directions.
 * UpdateControls loads the set into the controls, while slider and edit changes go back through
 * WriteSettings, which stores all four numbers at once. Switching between brush and eraser changes
 * which set is current, so the controls have to be reloaded after it. The tool reports by window
 * message: a settings notice reloads the controls, and a stroke-end notice sends the painted
 * region to the host as a mask modification.
 */
#include "editor/panels/mask_brush_panel.h"

#include "editor/history_operations.h"
#include "editor/panels/panel_tips.h"
#include "ui/controls/control_messages.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

using localization::dictionary;

// The member pointer lets one loop read or write each number without naming its field.
struct BrushRow {
    const wchar_t* key;
    int minimum;
    int32_t LVCTRL::IMGWND_TOOL::CBrushTool::BRUSHINFO::*field;
};
using B = LVCTRL::IMGWND_TOOL::CBrushTool::BRUSHINFO;
// The order must match kSize to kOpacity, because the same index picks the entry here and the
// control row in rows.
constexpr BrushRow kRows[4] = {
    {L"IDS_SIZE", 1, &B::size}, {L"IDS_FEATHER", 0, &B::feather}, {L"IDS_FLOW", 1, &B::flow}, {L"IDS_OPACITY", 1, &B::opacity}};

std::wstring Text(const wchar_t* key) {
    const wchar_t* text = dictionary::LookupText(key);
    return text ? text : L"";
}

}  // namespace

CMaskBrushPanel::CMaskBrushPanel(IEditorHost* host) : host(host) {
    button_list = {LVCTRL::ID_LV_SUBPANEL_CLOSE};
    help_corner = LVCTRL::HELP_CORNER_BOTTOM_LEFT;
}

BOOL CMaskBrushPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    // The buttons start left of the visible area and stay there until LayoutChildren places them.
    const RECT away{-100, 0, -10, 10};
    if (!brush_radio.Create(Text(L"IDS_BRUSH").c_str(), away, this, kBrushId) ||
        !eraser_radio.Create(Text(L"IDS_ERASER").c_str(), away, this, kEraserId))
        return FALSE;
    // CreateRow advances id, so the slider rows take consecutive ids from kFirstSliderId on.
    UINT id = kFirstSliderId;
    for (int i = 0; i < 4; ++i)
        if (!CreateRow(rows[i], kRows[i].key, this, &id, static_cast<float>(kRows[i].minimum), 100, 5, 0)) return FALSE;
    // The separator is created last; LayoutChildren and UpdateControls take its window as the sign
    // that the other controls exist.
    if (!auto_mask_check.Create(Text(L"IDS_AUTOMASK").c_str(), away, this, kAutoMaskId) || !separator.Create(0, this))
        return FALSE;
    SetControlTip(&auto_mask_check, dictionary::LookupFormat(L"IDS_TOOLTIP_BRUSH_AUTOMASK",
                                                             {GetKeyDisplayName(VK_SHIFT), Text(L"IDS_AUTOMASK")}));
    UpdateControls();
    return TRUE;
}

// Must agree with what LayoutChildren stacks: the seven metrics[3] heights are the radio pair,
// four slider rows, the check and the command buttons.
int CMaskBrushPanel::CalcHeight(ThemeFontSet* fs) {
    return 7 * fs->metrics[3] + 5 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CMaskBrushPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    if (!separator.m_hWnd) return;
    const int R = fs->metrics[3], g4 = fs->metrics[4], g6 = fs->metrics[5];
    const int x0 = fs->metrics[8] + 2 * g4 + g6;
    int y = g6;
    LayoutCheckPairLeft(&brush_radio, &eraser_radio, y, x0);
    y += R + g4;
    for (SliderRow& r : rows) y = LayoutSliderRow(&r.label, &r.slider, &r.edit, y, cx);
    auto_mask_check.MoveWindow(cx - g6 - 1, y, 1, R, TRUE);
    FitCtrlToText(&auto_mask_check, 0, FALSE);
    y = separator.LayoutAt(y + R + g6) + g6;
    LayoutCommandButtons(y, cx - g6, FALSE);
}

void CMaskBrushPanel::UpdateControls() {
    if (!m_hWnd || !separator.m_hWnd || !HasSettings()) return;
    const B& s = *tool->current;
    const BOOL erasing = s.erase != 0;
    brush_radio.SetCheck(erasing ? 0 : 1);
    eraser_radio.SetCheck(erasing ? 1 : 0);
    // Opacity applies to painting only, so its whole row is disabled while erasing.
    rows[kOpacity].label.EnableWindow(!erasing);
    rows[kOpacity].slider.EnableWindow(!erasing);
    rows[kOpacity].edit.EnableWindow(!erasing);
    for (int i = 0; i < 4; ++i) rows[i].slider.SetPos(s.*kRows[i].field);
    // Holding Shift shows the check as set even when the stored flag is 0; the flag itself is not
    // changed here.
    auto_mask_check.SetCheck(s.auto_mask || tool->shift_held ? 1 : 0);
}

void CMaskBrushPanel::WriteSettings() {
    if (!HasSettings()) return;
    for (int i = 0; i < 4; ++i) tool->current->*kRows[i].field = rows[i].edit.value;
    tool->UpdateBrushSize();
}

void CMaskBrushPanel::OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) {
    // The base class handles the scroll first, since WriteSettings reads the edits and not the
    // sliders.
    CSubPanel::OnHScroll(code, pos, scroll_bar);
    WriteSettings();
}

BOOL CMaskBrushPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->code == NM_LV_VALUE_CHANGED || hdr->code == NM_LV_VALUE_KILLFOCUS)) {
        WriteSettings();
        *result = 0;
        return TRUE;
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CMaskBrushPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kBrushId:
    case kEraserId:
        // The tool tells of the switch (notice 102), which updates the panel.
        if (HasSettings()) LOWORD(wParam) == kBrushId ? tool->SelectBrush() : tool->SelectEraser();
        // WriteSettings stores all four edits together, so controls still showing the other set
        // would overwrite the newly chosen one.
        UpdateControls();
        return TRUE;
    case kAutoMaskId:
        if (HasSettings()) tool->current->auto_mask = auto_mask_check.GetCheck() ? 1 : 0;
        return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CMaskBrushPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != LVCTRL::WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (wParam == LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_SETTINGS) UpdateControls();
    if (wParam == LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) OnStrokeEnded();
    // Answered here: the tool's own callback does not run.
    return 0;
}

void CMaskBrushPanel::OnStrokeEnded() {
    if (!tool) return;
    // The region is a copy, so the history step can own it while the tool goes on with its canvas;
    // a null copy records nothing.
    std::shared_ptr<CSelectedRegion> region = tool->CopyCanvasContent();
    if (!region) return;
    host->UpdateRegionMask(HISTORY_MASK_MODIFY, std::move(region), Text(L"IDS_BRUSH"));
}
