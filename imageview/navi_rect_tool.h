// LVCTRL::IMGWND_TOOL::CNaviRectTool: in the navigator's small preview, the outline
// of the part of the picture the bound window shows. A press or a drag inside the
// preview asks the owner (notice 102, a pointer to two floats: the point as fractions
// of the picture) to centre the bound window there, while that window is zoomed in.
#pragma once

#include "imageview/image_wnd_tool.h"

namespace LVCTRL::IMGWND_TOOL {

class CNaviRectTool : public IImageWndTool {
public:
    enum : int { NOTICE_CENTRE = 102 };

    // The visible part as fractions of the picture.
    float fx = 0, fy = 0, fwidth = 1, fheight = 1;
    // The white inner and the black outer outline, preview client pixels (l, t, r, b).
    float inner[4] = {}, outer[4] = {};

    CNaviRectTool();

    void UpdateRect();
    bool WholeVisible() const { return fwidth >= 1 && fheight >= 1; }

    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void OnScaleChanged() override { UpdateRect(); }
    void OnViewChanged() override { UpdateRect(); }
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;

private:
    void MoveViewTo(CPoint point);
};

}  // namespace LVCTRL::IMGWND_TOOL
