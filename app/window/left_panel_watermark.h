// The left panel's page of the watermark step: the watermark history list in its
// accordion.
#pragma once

#include "ui/controls/dockable_panel.h"
#include "watermark/ui/wf_history_panel.h"

namespace LVCTRL {

class CLeftPanel_Watermark : public CDockablePanelChild_3Part {
public:
    WatermarkFrame::CHistoryPanel history;

    // The list is the application's watermark history (not owned).
    explicit CLeftPanel_Watermark(WatermarkFrame::CHistory* wm_history);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
