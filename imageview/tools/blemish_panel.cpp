/*
 * Shows the tool's size and opacity as two slider rows with edit boxes and writes user changes
 * back to it. Scroll and edit notifications pass through preview helpers to Apply, which changes
 * the tool and refreshes the live preview. In the other direction, the tool's notices arrive in
 * WindowProc and move the sliders. The updating flag is set while code moves them, so that
 * OnHScroll can tell its helper the change did not come from the user.
 */
#include "imageview/tools/blemish_panel.h"

#include <cmath>

#include "imageview/tools/tool_support.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
// CreateChildren numbers the controls from kSizeSliderId upward, and OnNotify picks the row by
// these edit ids, so they must follow the order in which the rows are created.
constexpr UINT kSizeSliderId = 1000, kSizeEditId = 1001, kOpacityEditId = 1003;
}

CBlemishPanel::CBlemishPanel() { button_list = {ID_LV_SUBPANEL_APPLY, ID_LV_SUBPANEL_RESET, ID_LV_SUBPANEL_CANCEL}; }

BOOL CBlemishPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    UINT id = kSizeSliderId;
    if (!CreateSliderRow(&size_label, &size_slider, &size_edit, text(L"IDS_SIZE"), this, &id) ||
        !CreateSliderRow(&opacity_label, &opacity_slider, &opacity_edit, text(L"IDS_OPACITY"), this, &id) ||
        !separator.Create(0, this))
        return FALSE;
    SetSliderRowRange(&size_slider, &size_edit, 1, 100, 5, 0);
    SetSliderRowRange(&opacity_slider, &opacity_edit, 1, 100, 5, 0);
    UpdateControls();
    return TRUE;
}

// This sum has to agree with the rows, margins and buttons that LayoutChildren places; change the
// two together.
int CBlemishPanel::CalcHeight(ThemeFontSet* fs) {
    return 3 * fs->metrics[3] + fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CBlemishPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so its handle shows that both slider rows exist too.
    if (!separator.m_hWnd) return;
    const int gap = fs->metrics[4], m = fs->metrics[5];
    int y = LayoutSliderRow(&size_label, &size_slider, &size_edit, m, cx);
    y = LayoutSliderRow(&opacity_label, &opacity_slider, &opacity_edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CBlemishPanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    updating = 1;
    size_slider.SetPos(tool->size);
    opacity_slider.SetPos(tool->opacity);
    updating = 0;
}

void CBlemishPanel::Apply(bool size_row, int value) {
    if (!tool) return;
    if (size_row) tool->SetSpotSize(value);
    else tool->SetOpacity(value);
    if (tool->imageWnd) tool->imageWnd->UpdateLivePreview();
}

void CBlemishPanel::OnHScroll(UINT code, UINT, CWnd* scroll_bar) {
    if (!tool || (scroll_bar != &size_slider && scroll_bar != &opacity_slider)) return;
    IMGWND_TOOL::PreviewScroll(tool->imageWnd, code, updating != 0, [&] {
        Apply(scroll_bar == &size_slider, static_cast<CSlider*>(scroll_bar)->position);
    });
}

BOOL CBlemishPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || !tool || (hdr->idFrom != kSizeEditId && hdr->idFrom != kOpacityEditId))
        return CSubPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    const bool size_row = hdr->idFrom == kSizeEditId;
    return IMGWND_TOOL::PreviewValueEdit(tool->imageWnd, hdr->code, [&] {
               Apply(size_row, size_row ? size_edit.value : opacity_edit.value);
           }) || CSubPanel::OnNotify(wParam, lParam, result);
}

// With saved spots, the list goes back to them and infos is resized to match before OnScaleChanged
// recomputes the records: 3 saved and 2 added means 5 records shrink to 3. With none saved, Reset
// empties the list.
void CBlemishPanel::OnCancelPanel() {
    if (tool) {
        if (!tool->saved_spots.empty()) {
            tool->spots = tool->saved_spots;
            tool->infos.resize(tool->spots.size());
            if (tool->imageWnd) tool->OnScaleChanged();
        } else {
            tool->Reset();
        }
    }
    CSubPanel::OnCancelPanel();
}

BOOL CBlemishPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_LV_SUBPANEL_RESET) {
        if (tool) tool->Reset();
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

LRESULT CBlemishPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (!tool || !m_hWnd) return 0;
    updating = 1;
    if (wParam == IMGWND_TOOL::BLEMISH_NOTICE_SIZE) {
        size_slider.SetPos(tool->size);
    } else if (wParam == IMGWND_TOOL::BLEMISH_NOTICE_SELECTION) {
        const int64_t i = tool->selected_index;
        // The index is -1 when nothing is selected; the sliders then show the values the next new
        // spot will get.
        if (i < 0 || size_t(i) >= tool->spots.size()) {
            size_slider.SetPos(tool->size);
            opacity_slider.SetPos(tool->opacity);
        } else {
            const ImageProcess::BLEMISH& s = tool->spots[size_t(i)];
            size_slider.SetPos(IMGWND_TOOL::BlemishSizeOfRadius(s.radius, tool->maximum_radius));
            // Opacity is stored as a fraction, so 0.35 shows as 35. The clamp matters because
            // LoadState checks only that the number is finite.
            opacity_slider.SetPos(int(std::lrint(std::clamp(s.opacity, 0.0, 1.0) * 100)));
        }
    } else if (wParam == IMGWND_TOOL::BLEMISH_NOTICE_APPLY) {
        // Cleared before the close request, so the flag is not still set while the parent handles
        // it.
        updating = 0;
        NotifyParentClose();
    }
    updating = 0;
    return 0;
}

}  // namespace LVCTRL
