// What text and shape layers share in the layer panels: the fill colour, and the outline
// with its colour and width. Each derived panel lays these rows out last.
#pragma once

#include "ui/controls/split_line.h"
#include "watermark/ui/wf_panel_base.h"

namespace WatermarkFrame {

class CVectorWMPanel : public CBaseWMPanel {
public:
    static constexpr UINT kColorId = 2000, kOutlineId = 2001, kOutlineColorId = 2002, kWidthSliderId = 2003;

    LVCTRL::CSplitLine separator;
    LVCTRL::CLabel color_label;
    LVCTRL::CColorButton color;
    LVCTRL::CTextCheckButton outline;
    LVCTRL::CColorButton outline_color;
    WF_SLIDER_ROW width;

    using CBaseWMPanel::CBaseWMPanel;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateRowVisibility() override;
    void OnValueChanged(CWnd* control) override;
    int WFGetControlOperation(CWnd* control) override;
    // Places the separator and the colour rows from y down; the y below them.
    int LayoutColorRows(int y, ThemeFontSet* font_set);

protected:
    // The selected layer's colour block (text or shape); all null for an image layer.
    struct ColorBlock {
        uint32_t* color = nullptr;
        int* outline = nullptr;
        uint32_t* outline_color = nullptr;
        int* width = nullptr;
    };
    ColorBlock SelectedBlock() const;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A stored 0xAARRGGBB colour as the swatches take it.
inline COLORREF WFSwatchColor(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace WatermarkFrame
