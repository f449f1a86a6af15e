// The image layer's panel: another picture for the layer, and a fill colour behind it.
#pragma once

#include "ui/controls/buttons.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

class CImageWMPanel : public CBaseWMPanel {
public:
    static constexpr UINT kChangeId = 1000, kFillId = 1001, kFillColorId = 1002;

    LVCTRL::CPushButton change;
    LVCTRL::CTextCheckButton fill;
    LVCTRL::CColorButton fill_color;

    using CBaseWMPanel::CBaseWMPanel;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace WatermarkFrame
