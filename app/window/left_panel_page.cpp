/*
 * Builds the page from the top down: the base's parts, the histogram, the step's own panels, then
 * the history list.
 */
#include "app/window/left_panel_page.h"

#include "utils/dictionary.h"

namespace LVCTRL {

CLeftPanelHistoryPage::CLeftPanelHistoryPage(IEditorHost* host, ISingleSelectList* list)
    : CDockablePanelChild_3Part(1, 0), histogram(host), history(host, list) {}

BOOL CLeftPanelHistoryPage::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors) || !top_part.AddPanel(&histogram)) return FALSE;
    histogram.SetClippingShortcut(L"Z");
    // The accordion is filled in call order, so this hook must run before the history is added.
    if (!AddPanelsAboveHistory()) return FALSE;
    return middle_part.accordion.AddPanel(&history, localization::dictionary::LookupText(L"IDS_HISTORY"), 0) >= 0;
}

}  // namespace LVCTRL
