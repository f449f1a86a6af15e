// The right panel's page of the watermark step: the frame block and the layers' block
// over the live design, and a bar with the save-as button under them.
#pragma once

#include "editor/panels/editor_host.h"
#include "ui/controls/dockable_panel.h"
#include "ui/controls/two_button_panel.h"
#include "watermark/ui/wf_frame_panel.h"
#include "watermark/ui/wf_watermark_panel.h"

namespace WatermarkFrame {
class CWFCanvas;
}

namespace LVCTRL {

class CButtonPanel_Watermark : public CTwoButtonPanel {
public:
    explicit CButtonPanel_Watermark(IEditorHost* host) : host_(host) {}
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // The save button runs the save-as command.
    void OnButtonClicked(int first) override;

private:
    IEditorHost* host_;
};

class CRightPanel_Watermark : public CDockablePanelChild_3Part {
public:
    CButtonPanel_Watermark button_bar;
    WatermarkFrame::CFramePanel frame_panel;
    WatermarkFrame::CWatermarkPanel watermark_panel;

    // The design is the watermark history's current model; the canvas is the main
    // window's (neither owned).
    CRightPanel_Watermark(IEditorHost* host, WatermarkFrame::WF_SETTINGS* model, WatermarkFrame::CWFCanvas* canvas);
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // The panels follow the design (after a history move, a preset, a closed photo).
    void RefreshPanels();

private:
    WatermarkFrame::CWFCanvas* canvas_;
};

}  // namespace LVCTRL
