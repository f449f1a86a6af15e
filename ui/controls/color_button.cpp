/*
 * Paints a colour swatch inside a thin frame and keeps its colour in step with the colour dialog.
 * A click reflected from the parent can open the dialog, whose messages come back to WindowProc,
 * which stores the colour, repaints and then tells the parent. In split mode 0 SetColor and
 * WindowProc keep color and previous_color equal, since painting looks at both when it decides on
 * the checkerboard.
 */
#include "ui/controls/color_button.h"

#include <cmath>

#include "imageprocess/color_transform.h"
#include "ui/controls/color_dlg.h"
#include "ui/controls/control_support.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/graph_messages.h"

namespace LVCTRL {

CColorButton::CColorButton() {
    hand_cursor = 0;
    veil = 1;
}

BOOL CColorButton::Create(const RECT& rect, CWnd* parent, UINT id, const ImageProcess::ColorProfile::Profile* source) {
    // The button's own profile is closed before the copy, so source must not point to it. A null
    // source leaves no profile, even after an earlier Create.
    profile.Close();
    if (source) profile.CopyFrom(*source);
    return CBaseButton::Create(L"ColorButton", rect, parent, id);
}

void CColorButton::SetColor(COLORREF rgb) {
    // COLORREF has red in its low byte, color has it in bits 16 to 23: RGB(255, 128, 0) is
    // 0x000080FF and becomes 0xFFFF8000.
    color = 0xFF000000u | (static_cast<DWORD>(GetRValue(rgb)) << 16) | (static_cast<DWORD>(GetGValue(rgb)) << 8) |
            GetBValue(rgb);
    if (split_mode == 0) previous_color = color;
    RepaintNow(this);
}

BOOL CColorButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Our own click, reflected from the parent: with the dialog the parent hears nothing.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && opens_dialog && m_hWnd) {
        ColorSelection::OpenColorDlgForButton(this);
        if (result) *result = 0;
        return TRUE;
    }
    return CBaseButton::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CColorButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Cancel carries the colour to restore, so it shares the path of a change. The colour is
    // stored before the parent is notified, because the parent reads it from the button.
    if (message == WM_LV_COLORDLG_CHANGED || message == WM_LV_COLORDLG_CANCEL || message == WM_LV_COLORDLG_OK) {
        color = static_cast<DWORD>(wParam);
        if (!alpha_allowed) color |= 0xFF000000u;
        if (split_mode == 0) previous_color = color;
        RepaintNow(this);
        NotifyParentHeader(this, NM_LV_COLOR_CHANGED);
        if (message == WM_LV_COLORDLG_OK) NotifyParentHeader(this, NM_LV_COLOR_COMMITTED);
        return 0;
    }
    return CBaseButton::WindowProc(message, wParam, lParam);
}

void CColorButton::DiscardDeviceResources() {
    checker_brush.reset();
    checker_cell_ = 0;
    CBaseButton::DiscardDeviceResources();
}

D2D1_COLOR_F CColorButton::Shown(DWORD argb) {
    unsigned char bgr[3] = {static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 8),
                            static_cast<unsigned char>(argb >> 16)};
    // The conversion works in place on the three samples in blue, green, red order. Alpha is no
    // colour sample and goes round it unchanged.
    if (profile.IsValid())
        ImageProcess::ColorProfile::TransformColor(bgr, profile, ContextInUse()->monitor_info->profile);
    return {bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, (argb >> 24) / 255.0f};
}

void CColorButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CBaseButton::OnRender(dc, cx, cy, update, font_set, colors);
    const auto* parent = dynamic_cast<const CBaseWnd*>(GetParent());
    const D2D1_COLOR_F back = parent ? ParentColor(colors) : colors->data[12];
    // The inverse of the background fills the whole client area; the swatch painted over it leaves
    // one unit as the frame. A button too small for an inside stays all frame.
    brush->SetColor({1 - back.r, 1 - back.g, 1 - back.b, back.a});
    dc->FillRectangle({0, 0, static_cast<float>(cx), static_cast<float>(cy)}, *brush);

    const int d = Unit();
    const RECT inner{d, d, cx - d, cy - d};
    if (inner.right <= inner.left || inner.bottom <= inner.top) return;
    const D2D1_RECT_F inner_f{float(inner.left), float(inner.top), float(inner.right), float(inner.bottom)};
    if ((color >> 24) != 0xFF || (previous_color >> 24) != 0xFF) {
        const int s = font_set->ScaleX(4);
        if (!checker_brush || checker_cell_ != s) {
            checker_brush = CreateCheckerBrush(dc, s, colors->data[1], colors->data[2]);
            checker_cell_ = s;
        }
        dc->FillRectangle(inner_f, *checker_brush);
    }
    // The two parts of the split: halves rounded down for the first, the rest for the second.
    D2D1_RECT_F first = inner_f, second = inner_f;
    // With cx 23 and a unit of 1 the inside runs from 1 to 22, so mid_x is 1 + 21 / 2 = 11: 10
    // wide, then 11. The shared edge keeps translucent parts from overlapping.
    const float mid_x = float(inner.left + (inner.right - inner.left) / 2), mid_y = float(inner.top + (inner.bottom - inner.top) / 2);
    DWORD first_color = color, second_color = color;
    switch (split_mode) {
    case 1: case 2: first.right = second.left = mid_x; break;
    case 3: case 4: first.bottom = second.top = mid_y; break;
    default: break;
    }
    if (split_mode == 1 || split_mode == 3) second_color = previous_color;
    if (split_mode == 2 || split_mode == 4) first_color = previous_color;
    brush->SetColor(Shown(first_color));
    dc->FillRectangle(split_mode ? first : inner_f, *brush);
    if (split_mode >= 1 && split_mode <= 4) {
        brush->SetColor(Shown(second_color));
        dc->FillRectangle(second, *brush);
    }
}

}  // namespace LVCTRL
