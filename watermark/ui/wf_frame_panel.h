// The frame block of the watermark step's right panel: the frame type with the part of
// the chosen type, and the photo's outline and cast shadow. It edits the live design in
// place; the canvas follows every change, and each finished one is a history step.
#pragma once

#include "ui/controls/split_line.h"
#include "watermark/ui/wf_image_frame_panel.h"
#include "watermark/ui/wf_panel_base.h"
#include "watermark/ui/wf_simple_frame_panel.h"

namespace WatermarkFrame {

class CFramePanel : public CBaseFramePanel {
public:
    static constexpr UINT kSimpleId = 1000, kImageId = 1001, kOutlineId = 1002, kOutlineColorId = 1003,
                          kWidthSliderId = 1008;

    LVCTRL::CLabel type_label, effects_label;
    LVCTRL::CTextRadioButton simple_button, image_button;
    LVCTRL::CSplitLine separators[3];
    CSimpleFramePanel simple;
    CImageFramePanel image;
    LVCTRL::CTextCheckButton outline_check;
    LVCTRL::CColorButton outline_color;
    WFShadowControls shadow;
    WF_SLIDER_ROW width;

    // Becomes the application's frame panel until it is destroyed.
    explicit CFramePanel(WF_SETTINGS* model);
    ~CFramePanel() override;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The application's frame panel (null while there is none).
CFramePanel* WFFramePanel();

}  // namespace WatermarkFrame
