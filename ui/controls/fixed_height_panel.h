// A child window whose height comes from the panel itself (a title bar, a button strip,
// a tool strip); the stacking hosts only make it wider or narrower, and it takes its own
// height again when the DPI changes.
#pragma once

#include "ui/framework/d2d_window.h"

namespace LVCTRL {

class CFixedHeightPanel : public CD2DBaseWnd {
public:
    int left_side = 0;  // its meaning belongs to the derived panel

    // Visible child "FixedHeightPanel" at x, y, width wide and GetFixedHeight high at the
    // parent's DPI.
    virtual BOOL Create(int x, int y, int width, CWnd* parent, UINT id);
    // At least 3 wide; no move. Returns the width asked for.
    virtual int SetPanelWidth(int width);
    virtual int GetFixedHeight(ThemeFontSet* font_set);

    // While a DPI change is applied: the height for the new DPI.
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
};

}  // namespace LVCTRL
