/*
 * Keeps the lasso tool and its option controls in step in both directions. Sliders, value edits
 * and mode buttons write straight to the tool, whose setters clamp the numbers, and UpdateControls
 * reads the values back when the tool reports a wheel or mode change. The tool pointer may be
 * null, and the handlers then leave the settings alone.
 */
#include "imageview/tools/lasso_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
// CreateSliderRow receives a pointer to one running id that starts at the first of these, so the
// order of the two row calls in CreateChildren has to match this numbering.
constexpr UINT kOpacitySliderId = 1003, kOpacityEditId = 1004, kFeatherSliderId = 1005, kFeatherEditId = 1006;
}  // namespace

CLassoPanel::CLassoPanel() { button_list = {ID_LV_SUBPANEL_CLOSE}; }

BOOL CLassoPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    if (!mode_row.Create(this)) return FALSE;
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

// Added up from the same font metrics that LayoutChildren spaces by; a row added there needs its
// share here.
int CLassoPanel::CalcHeight(ThemeFontSet* fs) {
    return 4 * fs->metrics[3] + 2 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CLassoPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is the last child CreateChildren makes, so its window existing means the rows
    // above it exist too.
    if (!separator.m_hWnd) return;
    const int gap = fs->metrics[4], m = fs->metrics[5];
    int y = mode_row.Layout(m, cx, fs) + gap;
    y = LayoutSliderRow(&opacity_label, &opacity_slider, &opacity_edit, y, cx);
    y = LayoutSliderRow(&feather_label, &feather_slider, &feather_edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CLassoPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    mode_row.Show(tool->effective_mode);
    opacity_slider.SetPos(tool->opacity);
    // The slider counts tenths of a pixel: a feather of 2.5 is position 25. OnHScroll and OnNotify
    // divide by 10 on the way back.
    feather_slider.SetPos(int(std::lrint(tool->feather * 10)));
}

void CLassoPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    if (!tool) return;
    if (scroll_bar == &opacity_slider) tool->SetOpacity(opacity_slider.position);
    else if (scroll_bar == &feather_slider) tool->SetFeather(feather_slider.position / 10.0);
}

BOOL CLassoPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Only the two value edits are answered here; other notifications go to the base class.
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
    if (const int mode = CMaskModeRow::ModeOf(LOWORD(wParam)); mode >= 0) {
        // A button press sets both the lasting mode and the one in effect, so the choice applies
        // at once without waiting for the next cursor update.
        if (tool) tool->mode = tool->effective_mode = mode;
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CLassoPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    // Returning 1 leaves other notices, the finished region among them, to the application's
    // callback; 0 marks a notice as answered here.
    if (int(wParam) != IMGWND_TOOL::LASSO_NOTICE_FEATHER && int(wParam) != IMGWND_TOOL::LASSO_NOTICE_MODE) return 1;
    UpdateControls();
    return 0;
}

}  // namespace LVCTRL
