/*
 * Builds the correction panel and carries values between its controls and the tool. A scroll or an
 * edit is traced to its row by RowOf, then WriteRow scales it and stores it under the tool's lock;
 * UpdateControls goes the other way and sets the sliders from copies of the settings. Both
 * directions rest on the row order of `kSetup`, which the value and pointer arrays repeat. The
 * timer notice reaches WindowProc, which has UpdateGrid compare the pointer with the transform
 * rows.
 */
#include "imageview/tools/lens_panel.h"

#include <cmath>

#include "imageview/tools/tool_support.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

constexpr UINT kCheckId = 1000, kFirstSliderId = 1001;
// Rows below kTransformRows are geometry, then come amount (5) and range (6); layout, writing and
// the grid test split the table here.
constexpr int kScaleRow = 4, kAmountRow = 5, kTransformRows = 5;

struct RowSetup {
    const wchar_t* key;
    float minimum, maximum, step;
    unsigned decimals;
    double factor;  // parameter = slider value x factor
};
constexpr RowSetup kSetup[CLensCorrectorPanel::kRows] = {
    {L"IDS_DISTORTION", -100, 100, 5, 0, 0.01}, {L"IDS_VERTICAL", -100, 100, 5, 0, 0.01},
    {L"IDS_HORIZONTAL", -100, 100, 5, 0, 0.01}, {L"IDS_ROTATE", -10, 10, 0.1f, 1, 1.0},
    {L"IDS_SCALE", 0.5f, 1.5f, 0.01f, 2, 1.0},  {L"IDS_AMOUNT", -100, 100, 5, 0, 0.01},
    {L"IDS_RANGE", 0, 100, 5, 0, 0.01},
};

}  // namespace

CLensCorrectorPanel::CLensCorrectorPanel() {
    button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL};
}

BOOL CLensCorrectorPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    const RECT away{-100, 0, -10, 10};
    if (!transform_label.Create(text(L"IDS_TRANSFORM"), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !vignetting_label.Create(text(L"IDS_VIGNETTING"), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !constrain_button.Create(text(L"IDS_IWT_LENS_CORRECT_CONSTRAIN_SCALE"), away, this, kCheckId))
        return FALSE;
    UINT id = kFirstSliderId;
    for (int i = 0; i < kRows; ++i) {
        Row& r = rows[i];
        if (!CreateSliderRow(&r.label, &r.slider, &r.edit, text(kSetup[i].key), this, &id)) return FALSE;
        SetSliderRowRange(&r.slider, &r.edit, kSetup[i].minimum, kSetup[i].maximum, kSetup[i].step,
                          kSetup[i].decimals);
    }
    for (CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    UpdateControls();
    return TRUE;
}

int CLensCorrectorPanel::CalcHeight(ThemeFontSet* fs) {
    // Has to follow the stacking in LayoutChildren: a row, gap or separator added there needs its
    // share here.
    return 11 * fs->metrics[3] + 8 * fs->metrics[4] + 6 * fs->metrics[5] + 2 * fs->metrics[14];
}

void CLensCorrectorPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // This is the last child CreateChildren makes; without its window the set is incomplete and
    // nothing is placed yet.
    if (!separators[1].m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    const int width = std::max(1, cx - 2 * m);
    int y = m;
    transform_label.MoveWindow(m, y, width, row, TRUE);
    y += row + gap;
    for (int i = 0; i < kTransformRows; ++i) y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
    constrain_button.MoveWindow(m, y, width, row, TRUE);
    FitCtrlToText(&constrain_button, 0, TRUE);
    y = separators[0].LayoutAt(y + row + m) + m;
    vignetting_label.MoveWindow(m, y, width, row, TRUE);
    y += row + gap;
    for (int i = kTransformRows; i < kRows; ++i)
        y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
    // Takes back the gap that follows the last slider row, so that the separator stands a plain
    // margin below it.
    y = separators[1].LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CLensCorrectorPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    const ImageProcess::LENS_CORRECTION_PARAMS p = tool->GetParams();
    float amount = 0, range = 0;
    tool->GetVignetting(&amount, &range);
    const double values[kRows] = {p.distortion, p.vertical, p.horizontal, p.rotation, p.scale, amount, range};
    // Inverts WriteRow: a distortion of 0.25 over factor 0.01 is 25, and times the slider's scale
    // it is the position. Rounding matters, as the quotient may fall just under a whole number and
    // truncation would lose a step.
    for (int i = 0; i < kRows; ++i)
        rows[i].slider.SetPos(int(std::lrint(values[i] / kSetup[i].factor * rows[i].slider.scale)));
    constrain_button.SetCheck(p.constrain_scale ? 1 : 0);
}

int CLensCorrectorPanel::RowOf(const CWnd* control) const {
    // Compares addresses, so the slider and the edit box of a row give the same index, and a null
    // or foreign control gives -1.
    for (int i = 0; i < kRows; ++i)
        if (control == &rows[i].slider || control == &rows[i].edit) return i;
    return -1;
}

void CLensCorrectorPanel::WriteRow(int row, int position) {
    if (!tool || row < 0) return;
    const double value = position / rows[row].slider.scale * kSetup[row].factor;
    {
        life_lock hold(&tool->lock);
        // Same order as the first five rows of kSetup; a row moved in one must move in the other.
        double* geometry[kTransformRows] = {&tool->params.distortion, &tool->params.vertical,
                                            &tool->params.horizontal, &tool->params.rotation, &tool->params.scale};
        if (row < kTransformRows) *geometry[row] = value;
        else if (row == kAmountRow) tool->vignetting_amount = float(value);
        else tool->vignetting_range = float(value);
    }
    // Outside the lock, which the render thread needs to copy the parameters for a frame.
    if (tool->imageWnd) tool->imageWnd->UpdateLivePreview();
}

void CLensCorrectorPanel::OnHScroll(UINT code, UINT, CWnd* scroll_bar) {
    const int row = RowOf(scroll_bar);
    if (!tool || row < 0) return;
    IMGWND_TOOL::PreviewScroll(tool->imageWnd, code, false, [&] { WriteRow(row, rows[row].slider.position); });
}

BOOL CLensCorrectorPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const int row = hdr ? RowOf(GetDlgItem(int(hdr->idFrom))) : -1;
    if (row < 0 || !tool) return CSubPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    // The edit's value goes in as a position, so it has to be in the slider's scaled units, not in
    // the parameter's own.
    return IMGWND_TOOL::PreviewValueEdit(tool->imageWnd, hdr->code, [&] { WriteRow(row, rows[row].edit.value); }) ||
           CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CLensCorrectorPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kCheckId:
        if (tool) {
            {
                life_lock hold(&tool->lock);
                tool->params.constrain_scale = constrain_button.GetCheck() != 0;
            }
            if (tool->imageWnd && tool->imageWnd->display_image) IMGWND_TOOL::RenderOneFrame(tool->imageWnd);
        }
        return TRUE;
    case ID_LV_SUBPANEL_RESET:
        if (tool) tool->Reset();
        UpdateControls();
        return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

void CLensCorrectorPanel::UpdateGrid(POINT p) {
    if (!tool || !m_hWnd) return;
    RECT panel{}, top{}, bottom{};
    GetWindowRect(&panel);
    rows[0].slider.GetWindowRect(&top);
    rows[kScaleRow].slider.GetWindowRect(&bottom);
    RECT first{}, last{};
    rows[0].label.GetWindowRect(&first);
    rows[kScaleRow].label.GetWindowRect(&last);
    // The label and the slider may differ in height, so the band takes the outer edges of both,
    // from the first row to the scale row.
    const LONG from = std::min(top.top, first.top), to = std::max(bottom.bottom, last.bottom);
    const int inside = p.x >= panel.left && p.x < panel.right && p.y >= from && p.y < to ? 1 : 0;
    // Ticks are asked for every 250 ms; repainting only on a change keeps a resting pointer from
    // redrawing the view.
    if (inside == tool->grid_shown) return;
    tool->grid_shown = inside;
    if (tool->imageWnd) tool->imageWnd->Repaint(0, 0);
}

LRESULT CLensCorrectorPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (wParam == IMGWND_TOOL::LENS_NOTICE_TIMER) {
        // Asking for the cursor on each tick also notices the pointer leaving the panel, when the
        // panel gets no mouse messages.
        UpdateGrid(::GetCursorPos());
    }
    return 0;
}

}  // namespace LVCTRL
