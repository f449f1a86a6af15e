/*
 * Builds the list's title bar and ties its filter combo to the preset list. The list's filter
 * field holds the choice: a user's pick is written there by OnCommand, and ApplyFilter copies it
 * back into the combo. Both paths end in ReloadList, so the rows follow the filter. The create
 * button passes through the manager's prompt first.
 */
#include "watermark/ui/preset_title_panel.h"

#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "watermark/ui/preset_list_panel.h"

namespace WatermarkFrame {

namespace {

using localization::dictionary;

// The order is the filter's numbering, because the combo's index is stored in the list's filter
// unchanged.
const wchar_t* const kFilterKeys[4] = {L"IDS_NONE", L"IDS_FRAME", L"IDS_WATERMARK", L"IDS_FILTER_COMBINED"};

}  // namespace

CPresetsTitlePanel::CPresetsTitlePanel() : CAccordionTitlePanel(1, 0) {}

BOOL CPresetsTitlePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CAccordionTitlePanel::CreateChildren(fs, colors)) return FALSE;
    // The controls are created outside the visible area and stay there until LayoutChildren places
    // them.
    const RECT away{-100, 0, -80, 20};
    if (!create_button.Create(L"preset_add", away, this, kCreateId) || !filter_combo.Create(away, this, kFilterId))
        return FALSE;
    create_button.tooltip_text = dictionary::LookupText(L"IDS_PRESETSPANEL_TOOLTIP_CREATE");
    if (create_button.tooltip.m_hWnd) create_button.tooltip.AddTool(&create_button, create_button.tooltip_text.c_str(), nullptr, 1);
    caption_ = std::wstring(dictionary::LookupText(L"IDS_FILTER")) + L":";
    if (!label.Create(caption_.c_str(), SS_LEFT | SS_CENTERIMAGE, away, this, 0xffff)) return FALSE;
    filter_combo.auto_size = 1;
    filter_combo.silent = 1;
    for (const wchar_t* key : kFilterKeys) filter_combo.AddString(dictionary::LookupText(key), 0, false);
    filter_combo.silent = 0;
    ApplyFilter();
    return TRUE;
}

void CPresetsTitlePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CAccordionTitlePanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3];
    const int top = (fs->metrics[10] - R) / 2 + fs->ScaleY(1);
    // Placed from right to left. With R 20, a title ending at 400, gaps of 6 and 4, a combo of 90
    // and a label of 40, the button starts at 380, the combo at 284 and the label at 240.
    int right = title_rect.right - R;
    create_button.MoveWindow(right, top, R, R, TRUE);
    filter_combo.AutoSizeToText(fs, FALSE, 0xffff);
    RECT combo{};
    filter_combo.GetClientRect(&combo);
    right -= fs->ScaleX(6) + combo.right;
    filter_combo.MoveWindow(right, top, combo.right, R, TRUE);
    const int label_width = label.CalcTextWidth(fs, caption_.c_str());
    right -= fs->ScaleX(4) + label_width;
    label.MoveWindow(right, top, label_width, R, TRUE);
}

void CPresetsTitlePanel::ApplyFilter() {
    const int filter = list ? list->filter : 0;
    if (!filter_combo.groups.empty() && filter_combo.selected_index != filter) {
        filter_combo.silent = 1;
        // The menu counts from one, so filter 2 is chosen as 3.
        filter_combo.ChooseFromMenu(static_cast<UINT>(filter + 1));
        filter_combo.silent = 0;
    }
    // CreateChildren also comes through here, possibly before the list has a window; the reload is
    // then skipped.
    if (list && list->m_hWnd) list->ReloadList(true);
}

BOOL CPresetsTitlePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kCreateId && list && list->manager) {
        const IWFPresetHost* host = list->manager->host;
        // Refused only when the design has neither part; a frame alone or watermarks alone can be
        // saved.
        if (!host || (!WFModelHasFrame(host->CurrentModel()) && !WFModelHasWatermarks(host->CurrentModel()))) {
            ShowMessageBox(dictionary::LookupText(L"IDS_MSG_NO_FRAME_NO_WATERMARK"), MB_ICONINFORMATION, nullptr);
            return TRUE;
        }
        list->manager->NewPresetFromPrompt();
        ApplyFilter();
        return TRUE;
    }
    if (id == kFilterId && HIWORD(wParam) == CBN_SELCHANGE) {
        if (list && filter_combo.selected_index >= 0) list->filter = static_cast<int>(filter_combo.selected_index);
        RECT client{};
        GetClientRect(&client);
        // The combo is as wide as its text, so a new choice also moves the combo and the label.
        LayoutChildren(client.right, client.bottom, ContextInUse()->font_set);
        if (list && list->m_hWnd) list->ReloadList(true);
        return TRUE;
    }
    return CAccordionTitlePanel::OnCommand(wParam, lParam);
}

}  // namespace WatermarkFrame
