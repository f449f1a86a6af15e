// The left panel's page of the watermark step: the preview of the selected preset, the
// preset list and the watermark history list in its accordion.
#pragma once

#include "ui/controls/dockable_panel.h"
#include "watermark/ui/preset_list_panel.h"
#include "watermark/ui/preset_preview_panel.h"
#include "watermark/ui/preset_title_panel.h"
#include "watermark/ui/wf_history_panel.h"

namespace LVCTRL {

class CLeftPanel_Watermark : public CDockablePanelChild_3Part {
public:
    WatermarkFrame::CHistoryPanel history;
    WatermarkFrame::CWMPreviewPanel preview;
    WatermarkFrame::CPresetsTitlePanel* presets_title = nullptr;  // owned by the accordion
    WatermarkFrame::CPresetsPanel presets;

    // The list is the application's watermark history (not owned).
    explicit CLeftPanel_Watermark(WatermarkFrame::CHistory* wm_history);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
