// The shape layer's panel: the polygon's number of sides, the stretch, the rectangle's
// corner roundness, over the colour rows shapes share with text. A shape's kind is fixed
// when it is added: the rows follow it.
#pragma once

#include "watermark/ui/wf_vector_panel.h"

namespace WatermarkFrame {

class CGraphicsWMPanel : public CVectorWMPanel {
public:
    static constexpr UINT kFirstSidesId = 1000, kStretchSliderId = 1006, kRoundnessSliderId = 1008;
    static constexpr int kSideCounts = 6;  // 5 to 10

    LVCTRL::CLabel sides_label;
    LVCTRL::CTextRadioButton sides[kSideCounts];
    WF_SLIDER_ROW stretch, roundness;
    int laid_out_kind = -1;  // the kind the rows were last laid out for; -1: none

    using CVectorWMPanel::CVectorWMPanel;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

}  // namespace WatermarkFrame
