/*
 * Option panel of the gradient tool: a choice of linear or radial, a switch for the middle
 * opacity, and three slider rows for the start, middle and end opacities. The tool holds the
 * settings. User input is passed to it through the panel's message handlers, and UpdateControls
 * copies its state back into the controls, also when the tool sends its opacity notice. A tool
 * must be attached before input has any effect.
 */
#include "imageview/tools/gradient_panel.h"

#include <algorithm>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kMidCheckId = 1000, kLinearId = 1001, kRadialId = 1002, kFirstSliderId = 1003;
// The order start, middle, end is shared by the labels, sliders and edits arrays and by the
// arguments of SetOpacities.
constexpr const wchar_t* kRowKeys[3] = {L"IDS_IWT_GRADIENT_START", L"IDS_IWT_GRADIENT_MID", L"IDS_IWT_GRADIENT_END"};
}  // namespace

CGradientPanel::CGradientPanel() { button_list = {ID_LV_SUBPANEL_CLOSE}; }

BOOL CGradientPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    // Lies left of the client area, so the children stay out of sight until LayoutChildren places
    // them.
    const RECT away{-100, 0, -10, 10};
    if (!mode_label.Create(text(L"IDS_MODE"), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !linear_button.Create(text(L"IDS_NORMAL"), away, this, kLinearId) ||
        !radial_button.Create(text(L"IDS_IWT_GRADIENT_RADIAL"), away, this, kRadialId) ||
        !mid_button.Create(text(L"IDS_IWT_GRADIENT_USE_MID_OPACITY"), away, this, kMidCheckId))
        return FALSE;
    UINT id = kFirstSliderId;
    for (int i = 0; i < 3; ++i) {
        if (!CreateSliderRow(&labels[i], &sliders[i], &edits[i], text(kRowKeys[i]), this, &id)) return FALSE;
        SetSliderRowRange(&sliders[i], &edits[i], 0, 100, 5, 0);
    }
    // Created last: LayoutChildren takes this window's existence as proof that all the other
    // children exist.
    if (!separator.Create(0, this)) return FALSE;
    UpdateControls();
    return TRUE;
}

int CGradientPanel::CalcHeight(ThemeFontSet* fs) {
    // Must match LayoutChildren: six rows are the mode line, the middle switch, three sliders and
    // the buttons; the four margins are the top, both sides of the separator and the bottom.
    return 6 * fs->metrics[3] + 4 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CGradientPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    int y = m;
    mode_label.MoveWindow(m, y, std::max(1, cx / 3), row, TRUE);
    LayoutCheckPairRight(&linear_button, &radial_button, y, cx - m);
    y += row + gap;
    // The lower bound keeps the width positive in a narrow panel: cx = 10 with m = 8 would
    // otherwise give -6.
    mid_button.MoveWindow(m, y, std::max(1, cx - 2 * m), row, TRUE);
    FitCtrlToText(&mid_button, 0, TRUE);
    y += row + gap;
    for (int i = 0; i < 3; ++i) y = LayoutSliderRow(&labels[i], &sliders[i], &edits[i], y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CGradientPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    (tool->mode == IMGWND_TOOL::GRADIENT_RADIAL ? radial_button : linear_button).SetCheck(1);
    mid_button.SetCheck(tool->use_mid_opacity);
    const BOOL mid = tool->use_mid_opacity ? TRUE : FALSE;
    // Index 1 is the middle row, which is usable only while the middle opacity is on.
    for (CWnd* w : std::initializer_list<CWnd*>{&labels[1], &sliders[1], &edits[1]}) w->EnableWindow(mid);
    const int opacities[3] = {tool->start_opacity, tool->mid_opacity, tool->end_opacity};
    for (int i = 0; i < 3; ++i) sliders[i].SetPos(opacities[i]);
}

void CGradientPanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    if (!tool || !std::any_of(std::begin(sliders), std::end(sliders), [&](CSlider& s) { return &s == scroll_bar; }))
        return;
    tool->SetOpacities(sliders[0].position, sliders[1].position, sliders[2].position);
}

BOOL CGradientPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (tool && hdr && hdr->code == NM_LV_VALUE_CHANGED) {
        // All three values are sent whichever edit changed, so the other two must already agree
        // with the tool or they overwrite its opacities.
        tool->SetOpacities(edits[0].value, edits[1].value, edits[2].value);
        *result = 0;
        return TRUE;
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CGradientPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kLinearId:
    case kRadialId:
        // Both ids read the linear button's check state rather than the id, so the pair must be
        // updated before the command arrives.
        if (tool) tool->SetGradientMode(linear_button.GetCheck() ? IMGWND_TOOL::GRADIENT_LINEAR
                                                                 : IMGWND_TOOL::GRADIENT_RADIAL);
        UpdateControls();
        return TRUE;
    case kMidCheckId:
        if (tool) tool->SetUseMidOpacity(mid_button.GetCheck());
        UpdateControls();
        return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CGradientPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    // wParam carries the notice code; 1 reports a notice left unhandled, 0 one that refreshed the
    // controls.
    if (int(wParam) != IMGWND_TOOL::GRADIENT_NOTICE_OPACITY) return 1;
    UpdateControls();
    return 0;
}

}  // namespace LVCTRL
