// The left panel's page of the global step: the histogram block on top and the history
// list below it.
#pragma once

#include "editor/panels/histogram_info_panel.h"
#include "editor/panels/history_panel.h"
#include "ui/controls/dockable_panel.h"

namespace LVCTRL {

class CLeftPanel_Global : public CDockablePanelChild_3Part {
public:
    CHistogramInfoPanel histogram;
    CHistoryPanel history;

    // The list is the application's edit history (not owned).
    CLeftPanel_Global(IEditorHost* host, ISingleSelectList* list);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
