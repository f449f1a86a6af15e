/*
 * Shows the white-balance line and nine slider rows of the basic group, and keeps them in step
 * with the global settings record. The row index ties everything together: kRows gives label, ramp
 * and history operation, IntField gives the record's field, and the base class drives the drags
 * through WriteSliderValue and GetHistoryOperation. White balance can also come from a picker on
 * the image, whose notices arrive as window messages and form their own preview and history step
 * beside the slider gesture.
 */
#include "editor/panels/subpanel_basic.h"

#include <algorithm>
#include <cmath>

#include "editor/history_operations.h"
#include "editor/panels/panel_tips.h"
#include "imageview/image_wnd_tool.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

struct RowSetup {
    const wchar_t* key;
    int ramp;  // the track's colour ramp, 0 plain
    int operation;
};
// The entries must stay in the order of IntField and of the row constants below, since all are
// indexed by the same row number.
constexpr RowSetup kRows[CSubPanel_Basic::kRowCount] = {
    {L"IDS_TEMP", 5, 22},       {L"IDS_TINT", 6, 23},     {L"IDS_EXPOSURE", 1, 24},
    {L"IDS_CONTRAST", 1, 25},   {L"IDS_OPERATION_CLARITY", 0, 26}, {L"IDS_TEXTURE", 0, 27},
    {L"IDS_OPERATION_DEHAZE", 2, 28}, {L"IDS_SATURATION", 3, 29}, {L"IDS_VIBRANCE", 3, 30},
};
constexpr int kExposureRow = 2, kSaturationRow = 7, kVibranceRow = 8;
// The rows before each separator.
constexpr int kGroupEnds[2] = {1, 6};

// The integer fields of the rows, exposure (a float) aside.
int* IntField(GlobalAdjustments& s, int row) {
    // Null marks exposure; callers take it as the sign to use the float field instead.
    int* fields[CSubPanel_Basic::kRowCount] = {&s.temp,    &s.tint,   nullptr,       &s.contrast,  &s.clarity,
                                               &s.texture, &s.dehaze, &s.saturation, &s.vibrance};
    return fields[row];
}

}  // namespace

CSubPanel_Basic::CSubPanel_Basic(IEditorHost* host) : CSliderSubPanel(host, ADJUST_GROUP_BASIC, 0) {}

BOOL CSubPanel_Basic::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    // The controls start outside the client area and get their real places in LayoutChildren.
    const RECT away{-100, 0, -10, 10};
    if (!picker_button.Create(L"colorpicker_22", away, this, kPickerId) ||
        !title_label.Create(localization::dictionary::LookupText(L"IDS_WHITEBALANCE"), SS_LEFT | SS_CENTERIMAGE,
                            away, this, 0xFFFF) ||
        !auto_button.Create(localization::dictionary::LookupText(L"IDS_AUTO"), away, this, kAutoId))
        return FALSE;
    // The images are kept so that RestorePickerImages can put them back when the picker goes off.
    picker_images[0] = picker_button.normal_image;
    picker_images[1] = picker_button.hot_image;
    SetControlTip(&picker_button, ShortcutTip(L"W", L"IDS_TOOLTIP_WHITE_BALANCE_SELECTOR"));
    SetControlTip(&auto_button, ShortcutTip(L"Ctrl+W", L"IDS_TOOLTIP_WHITE_BALANCE_AUTO"));
    UINT id = kFirstSliderId;
    for (int i = 0; i < kRowCount; ++i) {
        Row& r = rows[i];
        if (!CreateSliderRow(&r.label, &r.slider, &r.edit, localization::dictionary::LookupText(kRows[i].key), this,
                             &id))
            return FALSE;
        // Exposure has two decimals, so its slider counts hundredths: 1.5 is position 150, and the
        // range is -500 to 500.
        if (i == kExposureRow)
            SetSliderRowRange(&r.slider, &r.edit, -5.0f, 5.0f, 0.1f, 2);
        else
            SetSliderRowRange(&r.slider, &r.edit, -100, 100, 5, 0);
        if (kRows[i].ramp) r.slider.SetTrackGradient(kRows[i].ramp);
    }
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    ReloadControls();
    return TRUE;
}

void CSubPanel_Basic::ReloadControls() {
    // A refresh may come before the rows are created; there is nothing to set then.
    if (!rows[0].slider.m_hWnd) return;
    for (int i = 0; i < kRowCount; ++i) {
        const int* field = IntField(*settings, i);
        // Rounding matters because the float product can fall just short of a whole number, and
        // plain truncation would then lose a hundredth.
        rows[i].slider.SetPos(field ? *field : static_cast<int>(std::nearbyint(settings->exposure * 100.0f)));
    }
    // With color_type 3 the saturation and vibrance rows are disabled, but they still show their
    // recorded values.
    const BOOL colour = settings->color_type != 3;
    for (int i : {kSaturationRow, kVibranceRow}) {
        rows[i].label.EnableWindow(colour);
        rows[i].slider.EnableWindow(colour);
        rows[i].edit.EnableWindow(colour);
    }
}

void CSubPanel_Basic::WriteSliderValue(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    // A slider that is not one of the rows, null included, changes nothing.
    if (row < 0) return;
    if (int* field = IntField(*settings, row))
        *field = slider->position;
    else
        settings->exposure = static_cast<float>(slider->position) / 100.0f;
}

int CSubPanel_Basic::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    return row < 0 ? -1 : kRows[row].operation;
}

int CSubPanel_Basic::CalcHeight(ThemeFontSet* fs) {
    // Must match LayoutChildren: ten rows counting white balance; nine spaces between them, two of
    // which hold separators, leaving seven gaps; six margins, at top and bottom and on both sides
    // of each separator; and two separator heights.
    return 10 * fs->metrics[3] + 7 * fs->metrics[4] + 6 * fs->metrics[5] + 2 * fs->metrics[14];
}

void CSubPanel_Basic::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    // The white-balance row: the square picker, the title, Auto at the right.
    const int square = fs->ScaleX(23);
    int y = margin;
    picker_button.MoveWindow(margin, y + (R - square) / 2, square, square, TRUE);
    const int label_left = margin + square + gap;
    const int label_right =
        label_left + static_cast<int>(std::ceil(title_label.MeasureText(fs, title_label.GetWindowText().c_str())));
    // This width is provisional; the fitted one is known only after the next call.
    auto_button.MoveWindow(margin, y, cx / 3, R, TRUE);
    const int auto_width = FitCtrlToText(&auto_button, 2 * margin, TRUE);
    // Auto sits at the right edge unless the title would run into it. With cx 300, margin 10 and a
    // width of 60 it starts at 230; if the title and gap end at 240, it starts at 240 and the
    // title keeps its full width.
    const int auto_left = std::max(cx - margin - auto_width, label_right + gap);
    auto_button.MoveWindow(auto_left, y, auto_width, R, TRUE);
    title_label.MoveWindow(label_left, y, std::max(auto_left - gap - label_left, 1), R, TRUE);
    y += R + gap;
    for (int i = 0; i < kRowCount; ++i) {
        y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
        // After rows 1 and 6 the gap already added is taken back and replaced by a margin, the
        // line and another margin.
        for (int s = 0; s < 2; ++s)
            if (i == kGroupEnds[s]) y = separators[s].LayoutAt(y - gap + margin) + margin;
    }
}

BOOL CSubPanel_Basic::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kPickerId: ToggleWhiteBalancePicker(); return TRUE;
    case kAutoId: host->SendCommand(ID_LV_AUTO_WB); return TRUE;
    default: return CSliderSubPanel::OnCommand(wParam, lParam);
    }
}

void CSubPanel_Basic::ToggleWhiteBalancePicker() {
    if (!picker_on) {
        picker_on = 1;
        // The other tools are switched off before this panel attaches, so that the pickers
        // attached last are its own.
        host->SwitchOffOtherTools(0);
        host->DetachPickerTools();
        picker_button.forced_hot = 1;
        picker_button.InvalidateRect(nullptr, FALSE);
        host->AttachColorPickers(this);
    } else {
        // The button goes dark first, so a 101 notice during the removal finds picker_on at 0 and
        // does nothing.
        RestorePickerImages();
        host->RemoveColorPickers();
    }
}

void CSubPanel_Basic::RestorePickerImages() {
    picker_on = 0;
    picker_button.forced_hot = 0;
    picker_button.normal_image = picker_images[0];
    picker_button.hot_image = picker_images[1];
    // Also reached through tool notices, so the button's window is checked before repainting.
    if (picker_button.m_hWnd) picker_button.InvalidateRect(nullptr, FALSE);
}

void CSubPanel_Basic::OnToolNotice(WPARAM code, LPARAM tool) {
    switch (code) {
    case 103: {
        int temp = 0, tint = 0;
        // A failed pick leaves before the preview is opened, so no 104 is needed to close it.
        if (!host->PickedWhiteBalance(tool, temp, tint)) return;
        // Many 103 notices can belong to one pick; the flag opens the live preview on the first
        // only.
        if (!picking_) {
            picking_ = 1;
            host->BeginLivePreview();
        }
        rows[0].slider.SetPos(temp);
        rows[1].slider.SetPos(tint);
        settings->Lock();
        // The record takes the positions read back from the sliders, not the picked numbers, so
        // both hold the same values whatever SetPos makes of them.
        settings->temp = rows[0].slider.position;
        settings->tint = rows[1].slider.position;
        settings->Unlock();
        host->UpdateLivePreview();
        break;
    }
    case 104:
        // Without a successful pick before it, 104 neither ends a preview nor records a step.
        // After one, the step is recorded even if the values are unchanged.
        if (!picking_) return;
        picking_ = 0;
        host->EndLivePreview();
        host->AddWhiteBalanceHistoryStep(HISTORY_WHITEBALANCE_CUSTOM);
        break;
    case 101:
        // The tool side reports 101; the button is restored without calling RemoveColorPickers
        // again.
        if (picker_on) RestorePickerImages();
        break;
    default: break;
    }
}

LRESULT CSubPanel_Basic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Tool notices are answered here with 1 and do not reach the base; the other messages, the
    // title switch among them, do.
    if (message == LVCTRL::WM_LV_TOOL_NOTICE) {
        OnToolNotice(wParam, lParam);
        return 1;
    }
    return CSliderSubPanel::WindowProc(message, wParam, lParam);
}
