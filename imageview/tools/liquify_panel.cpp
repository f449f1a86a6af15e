/*
 * Lets the user steer the liquify tool and keeps the controls in step with it. Input travels
 * through OnCommand, OnHScroll and OnNotify into the tool's mode and brush settings; changes made
 * in the tool itself come back as WM_LV_TOOL_NOTICE messages, on which UpdateControls reloads the
 * controls. The updating flag is raised during a reload, and those handlers then leave the tool
 * alone, so a reload is not mistaken for input. Buttons, rows, tables and control ids are tied
 * together by index.
 */
#include "imageview/tools/liquify_panel.h"

#include <algorithm>
#include <string>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

// Mode i has id 1000 + i; row r has its slider at 1006 + 2r and its edit at 1007 + 2r, so the
// pressure edit (r = 2) is 1011. OnNotify counts on this numbering.
constexpr UINT kFirstModeId = 1000, kFirstSliderId = 1006;

struct ModeButton {
    const wchar_t* image;
    const wchar_t* tip;
};
// The index is the mode number that OnCommand hands to SetMode, so the order must follow the
// tool's mode constants.
constexpr ModeButton kModeButtons[IMGWND_TOOL::kLiquifyModes] = {
    {L"liquify_forward_warp", L"IDS_TOOLTIP_LIQUIFY_FORWARD_WARP"},
    {L"liquify_push_left", L"IDS_TOOLTIP_LIQUIFY_PUSH_LEFT"},
    {L"liquify_bloat", L"IDS_TOOLTIP_LIQUIFY_BLOAT"},
    {L"liquify_pucker", L"IDS_TOOLTIP_LIQUIFY_PUCKER"},
    {L"liquify_twirl", L"IDS_TOOLTIP_LIQUIFY_TWIRL"},
    {L"liquify_reconstruct", L"IDS_TOOLTIP_LIQUIFY_RECONSTRUCT"},
};

struct RowSpec {
    const wchar_t* text;
    int minimum, initial;
};
// In the order of enum Row, as is the field list in FieldOf. The upper end is 100 for all four
// rows and stands in the code below.
constexpr RowSpec kRows[CLiquifyPanel::ROWS] = {
    {L"IDS_SIZE", 1, 20}, {L"IDS_DENSITY", 0, 50}, {L"IDS_PRESSURE", 1, 50}, {L"IDS_RATE", 0, 50}};

int32_t* FieldOf(IMGWND_TOOL::LIQUIFY_BRUSH_SETTINGS& s, int row) {
    int32_t* fields[CLiquifyPanel::ROWS] = {&s.size, &s.density, &s.pressure, &s.rate};
    return fields[row];
}

}  // namespace

CLiquifyPanel::CLiquifyPanel() { button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL}; }

BOOL CLiquifyPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    const RECT outside{-100, 0, -10, 10};
    if (!title.Create((text(L"IDS_TOOL") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, outside, this, 0xFFFF)) return FALSE;
    for (int i = 0; i < IMGWND_TOOL::kLiquifyModes; ++i) {
        if (!mode_buttons[i].Create(kModeButtons[i].image, outside, this, kFirstModeId + UINT(i))) return FALSE;
        if (i == 0) mode_buttons[i].ModifyStyle(0, WS_GROUP);
        const std::wstring tip = L"[" + std::to_wstring(i + 1) + L"]" + text(kModeButtons[i].tip);
        mode_buttons[i].SetToolTipText(tip.c_str());
    }
    UINT id = kFirstSliderId;
    for (int r = 0; r < ROWS; ++r) {
        SliderRow& row = rows[r];
        if (!CreateSliderRow(&row.label, &row.slider, &row.edit, text(kRows[r].text).c_str(), this, &id)) return FALSE;
        SetSliderRowRange(&row.slider, &row.edit, float(kRows[r].minimum), 100, 5, 0);
        row.slider.SetPos(std::clamp(kRows[r].initial, kRows[r].minimum, 100));
    }
    if (!separator.Create(0, this)) return FALSE;
    // With no tool set yet UpdateControls returns at once, and this check and the table's initial
    // values are what shows.
    mode_buttons[0].SetCheck(1);
    UpdateControls();
    return TRUE;
}

int CLiquifyPanel::CalcHeight(ThemeFontSet* fs) {
    return fs->ScaleY(22) + 5 * fs->metrics[3] + 5 * fs->metrics[5] + 3 * fs->metrics[4] + fs->metrics[14];
}

void CLiquifyPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so its window stands for all the others having been made.
    if (!separator.m_hWnd) return;
    const int gap = fs->metrics[4], m = fs->metrics[5], side = fs->ScaleY(22);
    int y = m;
    int x = cx - m;
    // Placed from the right edge: with cx 300, m 5, side 22 and gap 4 the last button lands at
    // 273, the first at 143, and x ends at 139, the title's right end.
    for (int i = IMGWND_TOOL::kLiquifyModes - 1; i >= 0; --i) {
        x -= side;
        mode_buttons[i].MoveWindow(x, y, side, side, TRUE);
        x -= gap;
    }
    // The title ends where the buttons begin: a label over them would hide them.
    title.MoveWindow(m, y, std::max(1, x - m), side, TRUE);
    y += side + gap;
    for (SliderRow& row : rows) y = LayoutSliderRow(&row.label, &row.slider, &row.edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CLiquifyPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    // Must drop back to 0 on each way out, or sliders, edits and mode buttons would stop reaching
    // the tool.
    updating = 1;
    for (int i = 0; i < IMGWND_TOOL::kLiquifyModes; ++i) mode_buttons[i].SetCheck(i == tool->mode ? 1 : 0);
    IMGWND_TOOL::LIQUIFY_BRUSH_SETTINGS& s = tool->GetBrushSettings();
    for (int r = 0; r < ROWS; ++r) rows[r].slider.SetPos(*FieldOf(s, r));
    // Depends on the order of the constants: the two modes before LIQUIFY_BLOAT act on movement
    // alone, so a rate means nothing to them.
    const BOOL timed = tool->mode >= IMGWND_TOOL::LIQUIFY_BLOAT;
    SliderRow& rate = rows[ROW_RATE];
    for (CWnd* w : {static_cast<CWnd*>(&rate.label), static_cast<CWnd*>(&rate.slider), static_cast<CWnd*>(&rate.edit)})
        w->EnableWindow(timed);
    updating = 0;
}

void CLiquifyPanel::Apply(int row, int value) {
    if (!tool) return;
    *FieldOf(tool->GetBrushSettings(), row) = std::clamp(value, kRows[row].minimum, 100);
    tool->UpdateBrush();
}

void CLiquifyPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    if (!tool || updating) return;
    for (int r = 0; r < ROWS; ++r)
        if (scroll_bar == &rows[r].slider) Apply(r, rows[r].slider.position);
}

BOOL CLiquifyPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Edit ids are the odd ones: 1009 gives r = 1. The edit's fraction is cut off before Apply
    // clamps the value.
    if (hdr && tool && hdr->code == NM_LV_VALUE_CHANGED && !updating)
        for (int r = 0; r < ROWS; ++r)
            if (hdr->idFrom == kFirstSliderId + 2 * UINT(r) + 1) {
                Apply(r, int(rows[r].edit.value));
                *result = 0;
                return TRUE;
            }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

void CLiquifyPanel::OnCancelPanel() {
    if (tool) tool->Reset();
    CSubPanel::OnCancelPanel();
}

BOOL CLiquifyPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= kFirstModeId && id < kFirstModeId + UINT(IMGWND_TOOL::kLiquifyModes)) {
        // The checked button decides, not the id; the message counts as handled even with no tool
        // or during a reload.
        if (tool && !updating)
            for (int i = 0; i < IMGWND_TOOL::kLiquifyModes; ++i)
                if (mode_buttons[i].GetCheck()) {
                    tool->SetMode(i);
                    break;
                }
        return TRUE;
    }
    if (id == ID_LV_SUBPANEL_RESET) {
        if (tool) tool->Reset();
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CLiquifyPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    switch (wParam) {
    case IMGWND_TOOL::LIQUIFY_NOTICE_SIZE:
    case IMGWND_TOOL::LIQUIFY_NOTICE_MODE: UpdateControls(); return 0;
    case IMGWND_TOOL::LIQUIFY_NOTICE_CLOSE: NotifyParentClose(); return 1;
    default: return 1;
    }
}

}  // namespace LVCTRL
