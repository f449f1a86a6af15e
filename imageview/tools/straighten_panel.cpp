/*
 * Sets the straighten tool's angle from a slider that counts hundredths of a degree. Slider moves,
 * typed values, wheel steps and drawn lines all meet in TakeSliderAngle, which reads the slider's
 * position back, so the tool gets the angle as the slider holds it. The auto-crop setting goes
 * along with each angle, and a change of the check button sends the current angle again. The tool
 * pointer may be null, in which case the panel just keeps its own values.
 */
#include "imageview/tools/straighten_panel.h"

#include <cmath>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kCheckId = 1000, kSliderId = 1001, kEditId = 1002;
}

CStraightenPanel::CStraightenPanel() { button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL}; }

BOOL CStraightenPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto LookupText = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    const RECT away{-100, 0, -10, 10};
    // The row's ids start at 1001 because 1000 belongs to the check button.
    UINT id = kSliderId;
    if (!tip.Create(LookupText(L"IDS_IWT_STRAIGHTEN_TIP"), SS_LEFT, away, this, 0xFFFF) ||
        !CreateSliderRow(&angle_label, &angle_slider, &angle_edit, LookupText(L"IDS_ANGLE"), this, &id) ||
        !auto_crop_button.Create(LookupText(L"IDS_IWT_STRAIGHTEN_AUTOCROP"), away, this, kCheckId) ||
        !separator.Create(0, this))
        return FALSE;
    SetSliderRowRange(&angle_slider, &angle_edit, -45, 45, 1, 2);
    UpdateControls();
    return TRUE;
}

int CStraightenPanel::CalcHeight(ThemeFontSet* fs) {
    // Must be kept in step with LayoutChildren, where the tip alone takes two rows.
    return 5 * fs->metrics[3] + 3 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CStraightenPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so this stops a layout that comes before all children exist.
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    int y = m;
    tip.MoveWindow(m, y, std::max(1, cx - 2 * m), 2 * row, TRUE);
    y += 2 * row + gap;
    y = LayoutSliderRow(&angle_label, &angle_slider, &angle_edit, y, cx);
    auto_crop_button.MoveWindow(m, y, std::max(1, cx - 2 * m), row, TRUE);
    FitCtrlToText(&auto_crop_button, 0, TRUE);
    y = separator.LayoutAt(y + row + m);
    LayoutCommandButtons(y + m, cx - m, TRUE);
}

// Returns the panel to zero degrees without telling the tool; the auto-crop choice is kept.
void CStraightenPanel::UpdateControls() {
    angle = 0;
    if (!m_hWnd) return;
    angle_slider.SetPos(0);
    auto_crop_button.SetCheck(auto_crop);
}

void CStraightenPanel::TakeSliderAngle() {
    // Position 1250 is 12.5 degrees.
    angle = angle_slider.position / 100.0;
    if (tool) tool->SetAngle(angle, auto_crop);
}

void CStraightenPanel::ChangeAngleTo(double new_angle) {
    // Rounds to the nearest hundredth. 0.29 * 100 comes out just under 29, and plain truncation
    // would make it 28.
    angle_slider.SetPos(int(std::lrint(double(float(new_angle)) * 100.0)));
    TakeSliderAngle();
}

void CStraightenPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    if (scroll_bar == &angle_slider) TakeSliderAngle();
}

BOOL CStraightenPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == kEditId && hdr->code == NM_LV_VALUE_CHANGED) {
        // The edit counts in the slider's units, so its value is passed on unscaled.
        angle_slider.SetPos(angle_edit.value);
        TakeSliderAngle();
        *result = 0;
        return TRUE;
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CStraightenPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kCheckId:
        // Sends the angle again only when the check state really changed.
        if (auto_crop_button.GetCheck() != auto_crop) {
            auto_crop = auto_crop_button.GetCheck();
            if (tool) tool->SetAngle(angle, auto_crop);
        }
        return TRUE;
    case ID_LV_SUBPANEL_RESET:
        // Sets the angle and slider directly and leaves the tool to its own Reset, so no SetAngle
        // is sent from here; auto-crop stays as it was.
        angle = 0;
        angle_slider.SetPos(0);
        if (tool) tool->Reset();
        return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CStraightenPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    switch (int(wParam)) {
    case IMGWND_TOOL::STRAIGHTEN_NOTICE_APPLY: NotifyParentClose(); break;
    // A wheel step is one whole degree and keeps the fraction: 12.34 becomes 13.34.
    case IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_UP: ChangeAngleTo(angle + 1); break;
    case IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_DOWN: ChangeAngleTo(angle - 1); break;
    // The line's correction is added to the current angle rather than replacing it: at 2 degrees,
    // a correction of -0.5 gives 1.5.
    case IMGWND_TOOL::STRAIGHTEN_NOTICE_LINE_DONE:
        if (tool)
            ChangeAngleTo(angle + IMGWND_TOOL::LineCorrection(tool->line_start.x, tool->line_start.y, tool->line_end.x,
                                                              tool->line_end.y));
        break;
    default: break;
    }
    // Tool notices end here, unknown ones included, and do not reach the base class.
    return 0;
}

}  // namespace LVCTRL
