/*
 * Ties the pupil and darken rows to the red-eye tool, in both directions. A slider move or an
 * edited value goes through Apply, which stores it in the tool and in the selected eye, then
 * refreshes the live preview. The other way, a change notice from the tool reaches WindowProc,
 * which puts the selected eye's values on the sliders. The updating flag is raised around those
 * moves, and OnHScroll passes it on so that they can be told from the user's. The tool pointer may
 * be null, so the handlers test it first.
 */
#include "imageview/tools/redeye_panel.h"

#include <algorithm>

#include "imageview/tools/tool_support.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kPupilSliderId = 1001, kPupilEditId = 1002, kDarkenSliderId = 1003, kDarkenEditId = 1004;
}

CRedeyePanel::CRedeyePanel() { button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL}; }

BOOL CRedeyePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    // One id variable is passed by address through both rows, so their order here decides which
    // row gets which ids; OnNotify relies on 1002 and 1004 for the edits.
    UINT id = kPupilSliderId;
    if (!tip.Create(text(L"IDS_IWT_REDEYE_TIP"), SS_LEFT | SS_CENTERIMAGE, {-100, 0, -10, 10}, this, 0xFFFF) ||
        !CreateSliderRow(&pupil_label, &pupil_slider, &pupil_edit, text(L"IDS_IWT_REDEYE_PUPIL_SIZE"), this, &id) ||
        !CreateSliderRow(&darken_label, &darken_slider, &darken_edit, text(L"IDS_IWT_REDEYE_DARKEN"), this, &id) ||
        !separator.Create(0, this))
        return FALSE;
    SetSliderRowRange(&pupil_slider, &pupil_edit, 1, 100, 5, 0);
    SetSliderRowRange(&darken_slider, &darken_edit, 1, 100, 5, 0);
    UpdateControls();
    return TRUE;
}

int CRedeyePanel::CalcHeight(ThemeFontSet* fs) {
    // Metrics 3, 4 and 5 are the row, gap and margin of LayoutChildren, so a row added there needs
    // its height added here.
    return 4 * fs->metrics[3] + 2 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CRedeyePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so a layout that arrives while the children are still being
    // made stops here.
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    int y = m;
    tip.MoveWindow(m, y, std::max(1, cx - 2 * m), row, TRUE);
    y += row + gap;
    y = LayoutSliderRow(&pupil_label, &pupil_slider, &pupil_edit, y, cx);
    y = LayoutSliderRow(&darken_label, &darken_slider, &darken_edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

// Shows the remembered values; the selected eye's own values are shown by the change notice in
// WindowProc.
void CRedeyePanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    updating = 1;
    pupil_slider.SetPos(tool->current_pupil);
    darken_slider.SetPos(tool->current_darken);
    updating = 0;
}

// The value is remembered even with no eye selected. A pupil value is held to 1..100, so 0 is
// stored as 1.
void CRedeyePanel::Apply(bool pupil, int value) {
    if (!tool) return;
    const int64_t i = tool->selected_index;
    const bool selected = i >= 0 && size_t(i) < tool->eyes.size();
    if (pupil) {
        tool->current_pupil = std::clamp(value, 1, 100);
        if (selected) tool->eyes[size_t(i)].pupil = tool->current_pupil;
    } else {
        tool->current_darken = value;
        if (selected) {
            tool->eyes[size_t(i)].darken = value;
            // infos can be shorter than eyes, as after LoadState and before OnImageSet, so the
            // index is checked against it separately.
            if (size_t(i) < tool->infos.size()) tool->infos[size_t(i)].darken = value;
        }
    }
    if (tool->imageWnd) tool->imageWnd->UpdateLivePreview();
}

void CRedeyePanel::OnHScroll(UINT code, UINT, CWnd* scroll_bar) {
    if (!tool || (scroll_bar != &pupil_slider && scroll_bar != &darken_slider)) return;
    IMGWND_TOOL::PreviewScroll(tool->imageWnd, code, updating != 0, [&] {
        Apply(scroll_bar == &pupil_slider, static_cast<CSlider*>(scroll_bar)->position);
    });
}

BOOL CRedeyePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || !tool || (hdr->idFrom != kPupilEditId && hdr->idFrom != kDarkenEditId))
        return CSubPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    const bool pupil = hdr->idFrom == kPupilEditId;
    return IMGWND_TOOL::PreviewValueEdit(tool->imageWnd, hdr->code, [&] {
               Apply(pupil, pupil ? pupil_edit.value : darken_edit.value);
           }) || CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CRedeyePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_LV_SUBPANEL_RESET) {
        // Drops the marked eyes but keeps the remembered pupil and darken values, which the tool's
        // Reset leaves alone.
        if (tool) tool->Reset();
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CRedeyePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (wParam == IMGWND_TOOL::REDEYE_NOTICE_CHANGED && tool && m_hWnd) {
        updating = 1;
        const int64_t i = tool->selected_index;
        const bool selected = i >= 0 && size_t(i) < tool->eyes.size();
        // With no eye selected, as after a reset, the sliders fall back to the remembered values.
        pupil_slider.SetPos(selected ? tool->eyes[size_t(i)].pupil : tool->current_pupil);
        darken_slider.SetPos(selected ? tool->eyes[size_t(i)].darken : tool->current_darken);
        updating = 0;
    } else if (wParam == IMGWND_TOOL::REDEYE_NOTICE_APPLY) {
        NotifyParentClose();
    }
    return 0;
}

}  // namespace LVCTRL
