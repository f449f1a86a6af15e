// The two-tone separator lines between groups of controls: a horizontal one that lays
// itself out across its parent's width, and a vertical one.
#pragma once

#include <optional>

#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CSplitLine : public CD2DBaseWnd {
public:
    int style = 0;  // colours: 1 darker (32 over 29), 2 lighter (33 over 30), else 31 over 29
    int left_margin = 0;
    int right_margin = 0;

    // At y across the parent (window name "SplitLine", control id 0xFFFFFFFF).
    virtual BOOL Create(int y, CWnd* parent);
    // Places the line across the parent's client width less the margins at y (the current
    // top when none is given), metric 14 of the font set thick; returns y + thickness, the
    // top of what may follow, or 0 without a window. An unchanged place moves nothing.
    int LayoutAt(std::optional<int> y = std::nullopt);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

class CSplitVLine : public CD2DBaseWnd {
public:
    int style = 2;   // kept; the drawing does not depend on it
    int height = 0;  // set by Create

    // x, y, one pixel wide (the owner's layout sets the width), height 0 meaning the font
    // set's row height (metric 3); window name "SplitVLine", control id 0xFFFFFFFF.
    virtual BOOL Create(CWnd* parent, int height, int x, int y);

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

}  // namespace LVCTRL
