#include "imageview/tools/lasso_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kModeAddId = 1000, kOpacitySliderId = 1003, kOpacityEditId = 1004, kFeatherSliderId = 1005,
               kFeatherEditId = 1006;

struct ModeButton {
    const wchar_t* image;
    const wchar_t* key;
    const wchar_t* tip;
};
constexpr ModeButton kModes[3] = {{L"mask_mode_add", L"[Shift]", L"IDS_TOOLTIP_MASKMODE_ADD"},
                                  {L"mask_mode_sub", L"[Alt]", L"IDS_TOOLTIP_MASKMODE_SUBSTRACT"},
                                  {L"mask_mode_int", L"[Ctrl]", L"IDS_TOOLTIP_MASKMODE_INTERSECT"}};
}  // namespace

CLassoPanel::CLassoPanel() { button_list = {ID_LV_SUBPANEL_CLOSE}; }

BOOL CLassoPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    const RECT away{-100, 0, -10, 10};
    if (!mode_label.Create((text(L"IDS_MODE") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF))
        return FALSE;
    for (int i = 0; i < 3; ++i) {
        if (!mode_buttons[i].Create(kModes[i].image, away, this, kModeAddId + i)) return FALSE;
        mode_buttons[i].SetToolTipText((std::wstring(kModes[i].key) + text(kModes[i].tip)).c_str());
    }
    UINT id = kOpacitySliderId;
    if (!CreateSliderRow(&opacity_label, &opacity_slider, &opacity_edit, text(L"IDS_OPACITY").c_str(), this, &id) ||
        !CreateSliderRow(&feather_label, &feather_slider, &feather_edit, text(L"IDS_FEATHER").c_str(), this, &id) ||
        !separator.Create(0, this))
        return FALSE;
    SetSliderRowRange(&opacity_slider, &opacity_edit, 1, 100, 5, 0);
    SetSliderRowRange(&feather_slider, &feather_edit, 0, float(IMGWND_TOOL::CLassoTool::kMaxFeather), 1, 1);
    UpdateControls();
    return TRUE;
}

int CLassoPanel::CalcHeight(ThemeFontSet* fs) {
    return 4 * fs->metrics[3] + 2 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CLassoPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    int y = m;
    mode_label.MoveWindow(m, y, std::max(1, cx - 2 * m - 3 * row), row, TRUE);
    for (int i = 0; i < 3; ++i) mode_buttons[i].MoveWindow(cx - m - (3 - i) * row, y, row, row, TRUE);
    y += row + gap;
    y = LayoutSliderRow(&opacity_label, &opacity_slider, &opacity_edit, y, cx);
    y = LayoutSliderRow(&feather_label, &feather_slider, &feather_edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CLassoPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    for (int i = 0; i < 3; ++i)
        if (i == tool->effective_mode) mode_buttons[i].SetCheck(1);
    opacity_slider.SetPos(tool->opacity);
    feather_slider.SetPos(int(std::lrint(tool->feather * 10)));
}

void CLassoPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    if (!tool) return;
    if (scroll_bar == &opacity_slider) tool->SetOpacity(opacity_slider.position);
    else if (scroll_bar == &feather_slider) tool->SetFeather(feather_slider.position / 10.0);
}

BOOL CLassoPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (tool && hdr && hdr->code == NM_LV_VALUE_CHANGED &&
        (hdr->idFrom == kOpacityEditId || hdr->idFrom == kFeatherEditId)) {
        if (hdr->idFrom == kOpacityEditId) tool->SetOpacity(opacity_edit.value);
        else tool->SetFeather(feather_edit.value / 10.0);
        *result = 0;
        return TRUE;
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CLassoPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= kModeAddId && id < kModeAddId + 3) {
        if (tool) tool->mode = tool->effective_mode = int(id - kModeAddId);
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CLassoPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (int(wParam) != IMGWND_TOOL::LASSO_NOTICE_FEATHER && int(wParam) != IMGWND_TOOL::LASSO_NOTICE_MODE) return 1;
    UpdateControls();
    return 0;
}

}  // namespace LVCTRL
