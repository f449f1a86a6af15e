// LVCTRL::IMGWND_TOOL::CStraightenTool ("straighten_tool") levels a photo: a line dragged
// along something that should be level or upright, or the angle set on the panel's
// slider, turns the preview by up to 45 degrees either way, with the largest upright
// rectangle of the photo's proportions inside it (auto crop) and the rest darkened. The
// application applies the rotation when the tool closes without Cancel.
#pragma once

#include <memory>

#include "imageview/image_wnd.h"
#include "platform/paint/d2d_resources.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    STRAIGHTEN_NOTICE_APPLY = 102,  // double click
    STRAIGHTEN_NOTICE_WHEEL_UP = 103,
    STRAIGHTEN_NOTICE_WHEEL_DOWN = 104,
    STRAIGHTEN_NOTICE_LINE_DONE = 105,
};

// The angle (degrees) that makes the line from (x1, y1) to (x2, y2), in client pixels
// with y down, level when it is within 45 degrees of level, else upright; 0 for a line
// that already is.
double LineCorrection(float x1, float y1, float x2, float y2);

// The auto-crop rectangle (x, y, width, height) of a displayed image rectangle turned
// by the angle about its centre.
RECT AutoCropRect(int x, int y, int w, int h, double angle);

class CStraightenTool : public IImageWndTool {
public:
    double angle = 0;   // degrees, -45..45; positive turns clockwise on screen
    int auto_crop = 1;
    int crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;  // client pixels; 0 without auto crop
    D2D1_POINT_2F line_start{}, line_end{};

    CStraightenTool();

    void SetAngle(double new_angle, int new_auto_crop);
    void ComputeAutoCropRect();
    bool HasOutsideGeometry() const { return outside_ != nullptr; }

    void Reset() override;
    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    void OnViewChanged() override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    int BeginDrag(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    std::shared_ptr<platform::paint::D2DPathGeometry> outside_;
};

}  // namespace LVCTRL::IMGWND_TOOL
