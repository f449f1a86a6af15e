#include "app/window/left_panel_watermark.h"

#include "utils/dictionary.h"

namespace LVCTRL {

CLeftPanel_Watermark::CLeftPanel_Watermark(WatermarkFrame::CHistory* wm_history)
    : CDockablePanelChild_3Part(1, 0), history(wm_history) {}

BOOL CLeftPanel_Watermark::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
    return middle_part.accordion.AddPanel(&history, localization::dictionary::LookupText(L"IDS_HISTORY"), 0) >= 0;
}

}  // namespace LVCTRL
