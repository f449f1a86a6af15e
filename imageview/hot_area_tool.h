// LVCTRL::IMGWND_TOOL::CHotAreaTool: clickable rectangles over the picture (image
// pixels, set by the owner). The one under the pointer is lit and shows the hand; a
// click on it sends notice 102 with a pointer to its index.
#pragma once

#include <vector>

#include "imageview/image_wnd_tool.h"

namespace LVCTRL::IMGWND_TOOL {

class CHotAreaTool : public IImageWndTool {
public:
    enum : int { NOTICE_CLICKED = 102 };

    std::vector<CRect> hot_rects;     // image pixels
    std::vector<CRect> client_rects;  // derived: client pixels
    int64_t hot_index = -1;

    CHotAreaTool();

    void UpdateWindowRects();

    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void OnScaleChanged() override { UpdateWindowRects(); }
    void OnViewChanged() override { UpdateWindowRects(); }
    int OnSetCursor(CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
};

// An image rectangle in a window's client pixels (corners rounded to the nearest).
CRect ImageRectToClient(const CImageWnd& wnd, const RECT& image_rect);

}  // namespace LVCTRL::IMGWND_TOOL
