/*
 * Connects the preset list, its preview and its title panel, then stacks them with the history in
 * the accordion.
 */
#include "app/window/left_panel_watermark.h"

#include "utils/dictionary.h"

namespace LVCTRL {

CLeftPanel_Watermark::CLeftPanel_Watermark(WatermarkFrame::CHistory* wm_history)
    : CDockablePanelChild_3Part(1, 0), history(wm_history), presets(&WatermarkFrame::WFPresetsManager()) {
    // The two panels point at each other as members of this page, so the page must stay at one
    // address.
    preview.list = &presets;
    presets.preview = &preview;
}

BOOL CLeftPanel_Watermark::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
    using localization::dictionary;
    presets_title = new WatermarkFrame::CPresetsTitlePanel();
    presets_title->list = &presets;
    // The panels are added in display order, and the first failure stops the chain.
    return middle_part.accordion.AddPanel(&preview, dictionary::LookupText(L"IDS_PREVIEW"), 0) >= 0 &&
           middle_part.accordion.AddPanel(&presets, dictionary::LookupText(L"IDS_PRESETS"), 0, presets_title) >= 0 &&
           middle_part.accordion.AddPanel(&history, dictionary::LookupText(L"IDS_HISTORY"), 0) >= 0;
}

}  // namespace LVCTRL
