// Fixed-height panels stacked without scrolling (the top and bottom parts of a docked
// panel's page), as high as all of them, leaving free the strip the scroll bar takes in
// the scrolling middle part so that the panels of all three parts line up.
#pragma once

#include <vector>

#include "ui/controls/fixed_height_panel.h"
#include "ui/controls/scroll_bar.h"

namespace LVCTRL {

class CNoScrollPanelHost : public CD2DBaseWnd {
public:
    int left_side = 0;
    UINT next_id = 1000;
    std::vector<CFixedHeightPanel*> panels;  // in stacking order, not owned
    CScrollBarPlaceHolder placeholder;

    explicit CNoScrollPanelHost(int left_side = 0) : left_side(left_side) {}

    // Visible child "NoScrollPanelHost" at x, y, width wide and zero high.
    virtual BOOL Create(int x, int y, int width, CWnd* parent, UINT id);
    // Appends the panel (created here when the host has a window; one already in the list:
    // 1, nothing done; null or one that has a window of its own: 0).
    BOOL AddPanel(CFixedHeightPanel* panel);
    // Destroys every listed panel's window; the panel becomes the only one.
    BOOL ReplacePanels(CFixedHeightPanel* panel);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void DestroyChildren() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    BOOL CreatePanel(CFixedHeightPanel* panel);
    void Restack();
};

}  // namespace LVCTRL
