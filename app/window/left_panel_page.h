// A page of the left panel for an edit step: the histogram block on top and, in the
// accordion below it, the step's own panels followed by its list of the edit history.
#pragma once

#include "editor/panels/histogram_info_panel.h"
#include "editor/panels/history_panel.h"
#include "ui/controls/dockable_panel.h"

namespace LVCTRL {

class CLeftPanelHistoryPage : public CDockablePanelChild_3Part {
public:
    CHistogramInfoPanel histogram;
    CHistoryPanel history;

    // The list is the application's edit history (not owned).
    CLeftPanelHistoryPage(IEditorHost* host, ISingleSelectList* list);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;

protected:
    // Adds the step's own panels to the accordion, above the history; false when one
    // cannot be added.
    virtual bool AddPanelsAboveHistory() { return true; }
};

// The left panel's page of the regional step: its own histogram block and its own list
// of the same edit history.
class CLeftPanel_Regional : public CLeftPanelHistoryPage {
public:
    using CLeftPanelHistoryPage::CLeftPanelHistoryPage;
};

}  // namespace LVCTRL
