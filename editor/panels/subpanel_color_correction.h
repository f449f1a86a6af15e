// The Color Correction block of the global right panel: shifts the hue and the
// saturation of the red, the green and the blue primaries, one titled group each.
#pragma once

#include "editor/panels/field_slider_panel.h"
#include "ui/controls/split_line.h"

class CSubPanel_ColorCorrect : public CFieldSliderPanel {
public:
    static constexpr int kGroupCount = 3;  // red, green, blue; a hue row and a saturation row each
    static constexpr UINT kFirstSliderId = 1000;

    LVCTRL::CSplitLine separators[kGroupCount - 1];
    LVCTRL::CLabel titles[kGroupCount];

    explicit CSubPanel_ColorCorrect(IEditorHost* host);

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};
