// LVCTRL::IMGWND_TOOL::CGradientTool ("gradient_tool") draws a linear or radial gradient
// mask for a regional adjustment: a start point, an optional middle point and an end
// point, each with an opacity 0..100. While it is drawn a red veil follows the gradient
// over the photo, with the line and its handles. At notice 104 the owner reads the
// numbers (start, direction, distances, opacities, mode) and makes the mask with the
// region fill of the mask operations.
#pragma once

#include "imageprocess/geometry.h"
#include "imageview/image_wnd.h"
#include "platform/window/wheel_notches.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int {
    GRADIENT_NOTICE_OPACITY = 102,  // the wheel changed an opacity
    GRADIENT_NOTICE_STEP = 103,     // started, advanced, stepped back or dropped
    GRADIENT_NOTICE_DONE = 104,     // complete: the numbers are ready
};
enum : int { GRADIENT_LINEAR = 0, GRADIENT_RADIAL = 1 };

class CGradientTool : public IImageWndTool {
public:
    float start_x = 0, start_y = 0;  // image coordinates
    CVector direction;                // unit vector from the start; (0, 0) until the first move
    float mid_distance = 0;           // image pixels along the direction; 0 without the middle
    float end_distance = 0;
    POINT start_client{}, mid_client{};
    D2D1_POINT_2F end_client{};
    int start_opacity = 100, mid_opacity = 50, end_opacity = 0;
    unsigned state = 0;  // 0 none, 1 start fixed, 2 start and middle fixed
    int mode = GRADIENT_LINEAR;
    int use_mid_opacity = 0;

    CGradientTool();

    void SetGradientMode(int new_mode);
    void SetUseMidOpacity(int flag);
    void SetOpacities(int start, int middle, int end);
    void ResetGradient();
    // The three opacities as 16-bit mask values (opacity x 65535 / 100).
    void StopValues(unsigned short values[3]) const;

    void Detach() override;
    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void EndDrag(UINT flags, CPoint point, int* release_capture) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;

private:
    void Repaint();
    platform::window::WheelNotches notches_;  // five per notch, touchpads too
};

}  // namespace LVCTRL::IMGWND_TOOL
