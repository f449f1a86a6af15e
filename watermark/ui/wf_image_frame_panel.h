// The image frame's part of the frame panel: the frame picture, its background colour,
// aspect and scale, whether the photo lies over it, and the photo's offsets. It owns the
// picture choice the frame panel runs when the user switches to an image frame.
#pragma once

#include "ui/controls/buttons.h"
#include "ui/controls/split_line.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

class CImageFramePanel : public CBaseFramePanel {
public:
    static constexpr UINT kChangeId = 1000, kBackgroundId = 1001, kAspectOriginalId = 1002, kAspectPhotoId = 1003,
                          kPhotoOnTopId = 1004, kFirstRowId = 1005;
    enum { ROW_SCALE, ROW_OFFSET_H, ROW_OFFSET_V, ROW_COUNT };

    LVCTRL::CPushButton change_button;
    LVCTRL::CLabel background_label, aspect_label, layout_label;
    LVCTRL::CColorButton background;
    LVCTRL::CTextRadioButton aspect_original, aspect_photo;
    LVCTRL::CTextCheckButton photo_on_top;
    WF_SLIDER_ROW rows[ROW_COUNT];
    LVCTRL::CSplitLine separators[2];

    explicit CImageFramePanel(WF_SETTINGS* model) : CBaseFramePanel(model) {}

    // Asks for a frame picture until one loads or the user cancels; true when one was
    // loaded and stored. Cancelled with none stored, the frame falls back to simple.
    bool ChooseFrameImage();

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

}  // namespace WatermarkFrame
