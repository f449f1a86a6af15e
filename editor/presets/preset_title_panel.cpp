/*
 * Creates four image buttons from one table, places them from the right edge of the title and
 * turns their clicks into host calls. Other commands go on to the accordion base class.
 */
#include "editor/presets/preset_title_panel.h"

#include "editor/panels/editor_host.h"
#include "editor/panels/panel_tips.h"
#include "utils/dictionary.h"

namespace {

struct TitleButton {
    UINT id;
    const wchar_t* image;
    const wchar_t* tip;
};
// Entry i belongs to buttons[i], and LayoutChildren places that array from right to left, so the
// order here is the order on screen.
const TitleButton kButtons[4] = {
    {CPresetTitlePanel::kAddId, L"preset_add", L"IDS_TOOLTIP_PRESET_CREATE"},
    {CPresetTitlePanel::kNewFolderId, L"preset_newfolder", L"IDS_TOOLTIP_PRESET_NEWFOLDER"},
    {CPresetTitlePanel::kReloadId, L"preset_reload", L"IDS_TOOLTIP_PRESET_RELOAD"},
    {CPresetTitlePanel::kDownloadId, L"preset_download", L"IDS_TOOLTIP_PRESET_DOWNLOAD"},
};

}  // namespace

CPresetTitlePanel::CPresetTitlePanel(int left_side, IEditorHost* editor_host)
    : CAccordionTitlePanel(left_side, 0), host(editor_host) {}

BOOL CPresetTitlePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CAccordionTitlePanel::CreateChildren(fs, colors)) return FALSE;
    // Left of the panel's visible area, so no button shows in a wrong place before LayoutChildren
    // moves it.
    const RECT away{-100, 0, -80, 20};
    for (int i = 0; i < 4; ++i) {
        if (!buttons[i].Create(kButtons[i].image, away, this, kButtons[i].id)) return FALSE;
        SetControlTip(&buttons[i], localization::dictionary::LookupText(kButtons[i].tip));
    }
    return TRUE;
}

void CPresetTitlePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CAccordionTitlePanel::LayoutChildren(cx, cy, fs);
    const int b = fs->ScaleX(20), g = fs->metrics[1];
    const int top = (fs->metrics[10] - b) / 2 + fs->ScaleY(1);
    // With title_rect.right 300, b 20 and g 4, the left edges become 280, 256, 232 and 208.
    int right = title_rect.right;
    for (LVCTRL::CImagePushButton& button : buttons) {
        button.MoveWindow(right - b, top, b, b, TRUE);
        right -= b + g;
    }
}

BOOL CPresetTitlePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Indexed by id - kAddId, so 1002 gives entry 1, ID_LV_PRESET_NEWFOLDER; the first three
    // button ids must stay consecutive and in this order.
    static constexpr UINT kCommands[3] = {ID_LV_PRESET_CREATE, ID_LV_PRESET_NEWFOLDER, ID_LV_PRESET_RELOAD};
    const UINT id = LOWORD(wParam);
    if (host && id >= kAddId && id <= kReloadId) {
        host->SendCommand(kCommands[id - kAddId]);
        return TRUE;
    }
    if (host && id == kDownloadId) {
        host->OpenWebPage(L"effect_presets");
        return TRUE;
    }
    return CAccordionTitlePanel::OnCommand(wParam, lParam);
}
