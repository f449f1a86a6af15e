/*
 * Builds a page whose histogram and history panels share one host, and reports failure as soon as
 * one step of creating them fails.
 */
#include "app/left_panel_global.h"

#include "utils/dictionary.h"

namespace LVCTRL {

CLeftPanel_Global::CLeftPanel_Global(IEditorHost* host, ISingleSelectList* list)
    : CDockablePanelChild_3Part(1, 0), histogram(host), history(host, list) {}

BOOL CLeftPanel_Global::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors) || !top_part.AddPanel(&histogram)) return FALSE;
    histogram.SetClippingShortcut(L"Z");
    // An index of 0 or more means success.
    return middle_part.accordion.AddPanel(&history, localization::dictionary::LookupText(L"IDS_HISTORY"), 0) >= 0;
}

}  // namespace LVCTRL
