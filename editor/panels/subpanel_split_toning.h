// The Split Toning block of the global right panel: a hue and a saturation that tint the
// highlights, another pair for the shadows, and the balance between them. Each tint is
// shown on a swatch that follows its sliders while they move.
#pragma once

#include "editor/panels/field_slider_panel.h"
#include "ui/controls/color_button.h"
#include "ui/controls/split_line.h"

class CSubPanel_SplitTone : public CFieldSliderPanel {
public:
    static constexpr int kRowCount = 5;  // highlight hue and saturation, balance, shadow hue and saturation
    static constexpr UINT kHighlightSwatchId = 1000, kShadowSwatchId = 1001, kFirstSliderId = 1002;
    static constexpr int kBalanceRow = 2;

    LVCTRL::CColorButton highlight_swatch, shadow_swatch;  // show only, no colour dialog
    LVCTRL::CLabel highlight_title, shadow_title;
    LVCTRL::CSplitLine separators[2];

    explicit CSubPanel_SplitTone(IEditorHost* host);

    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    // Each swatch from its hue and saturation sliders: the highlights' at value 0.75, the
    // shadows' at 0.5.
    void UpdateSwatches();
    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
};

// The swatch colour of a tint (hue in degrees, 360 taken as 0; saturation 0..100) at the
// value, as COLORREF (red in the low byte).
COLORREF SplitToneSwatchColor(int hue, int saturation, double value);
