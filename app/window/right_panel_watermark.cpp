/*
 * Fills the right-hand page of the watermark step. CRightPanel_Watermark lets its base class
 * create the page's parts, then puts the frame and watermark panels, which work on one shared
 * design and canvas, into the middle accordion and the button bar into the bottom part. A click on
 * the bar's visible button goes to the host as a save-as command.
 */
#include "app/window/right_panel_watermark.h"

#include "app/window/command_ids.h"
#include "ui/framework/language_files.h"
#include "utils/dictionary.h"
#include "watermark/ui/wf_canvas.h"

namespace LVCTRL {

BOOL CButtonPanel_Watermark::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    const std::wstring save_as = localization::dictionary::LookupText(L"IDS_SAVEAS");
    second_caption = AppendEllipsis(save_as);
    second_tip = save_as;
    if (!CTwoButtonPanel::CreateChildren(fs, colors)) return FALSE;
    first_button.ShowWindow(SW_HIDE);
    return TRUE;
}

void CButtonPanel_Watermark::OnButtonClicked(int first) {
    // `first` is zero for the second button, the one left visible, so a nonzero value has nothing
    // to do.
    if (!first) host_->SendCommand(ID_LV_FILE_SAVE_AS);
}

CRightPanel_Watermark::CRightPanel_Watermark(IEditorHost* host, WatermarkFrame::WF_SETTINGS* model,
                                             WatermarkFrame::CWFCanvas* canvas)
    : CDockablePanelChild_3Part(0, 0), button_bar(host), frame_panel(model), watermark_panel(&model->layers), canvas_(canvas) {}

BOOL CRightPanel_Watermark::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanelChild_3Part::CreateChildren(fs, colors)) return FALSE;
    // Each panel gets its canvas before it joins the accordion.
    frame_panel.canvas = canvas_;
    if (middle_part.accordion.AddPanel(&frame_panel, localization::dictionary::LookupText(L"IDS_FRAME"), 0) < 0)
        return FALSE;
    watermark_panel.SetCanvas(canvas_);
    if (middle_part.accordion.AddPanel(&watermark_panel, localization::dictionary::LookupText(L"IDS_WATERMARK"), 0) < 0)
        return FALSE;
    return bottom_part.ReplacePanels(&button_bar);
}

void CRightPanel_Watermark::RefreshPanels() {
    frame_panel.RefreshState();
    watermark_panel.RefreshState();
}

}  // namespace LVCTRL
