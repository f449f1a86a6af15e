// The simple frame's part of the frame panel: the frame colour, the four widths with their
// links, the shape of the photo's opening with its roundness, and the frame outline.
#pragma once

#include "ui/controls/split_line.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

class CSimpleFramePanel : public CBaseFramePanel {
public:
    static constexpr UINT kColorId = 1000, kLinkAllId = 1001, kFirstLinkId = 1002, kFirstShapeId = 1006,
                          kOutlineId = 1010, kOutlineColorId = 1011, kOutlineFrameId = 1012, kOutlinePhotoId = 1013,
                          kFirstRowId = 1014;
    enum { ROW_TOP, ROW_BOTTOM, ROW_LEFT, ROW_RIGHT, ROW_ROUNDNESS, ROW_OUTLINE_WIDTH, ROW_OUTLINE_OFFSET, ROW_COUNT };

    LVCTRL::CLabel color_label, width_label, shape_label, outline_shape_label;
    LVCTRL::CColorButton color, outline_color;
    LVCTRL::CTextCheckButton link_all, links[4], outline_check;
    LVCTRL::CImageRadioButton shapes[4];
    LVCTRL::CTextRadioButton outline_frame, outline_photo;
    WF_SLIDER_ROW rows[ROW_COUNT];
    LVCTRL::CSplitLine separators[2];

    explicit CSimpleFramePanel(WF_SETTINGS* model) : CBaseFramePanel(model) {}

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void LinkCommand(UINT id);
};

}  // namespace WatermarkFrame
