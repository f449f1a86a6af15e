// LVCTRL::IMGWND_TOOL::CPixelInfoTool: reports the colour under the pointer (and, in
// pick mode, the colour clicked) to a receiver such as the histogram's readout. Every
// repaint refreshes the report, so it follows live-preview frames without a move.
#pragma once

#include "imageview/image_wnd_tool.h"

namespace LVCTRL::IMGWND_TOOL {

struct PIXEL_INFO {
    int x = 0, y = 0;                            // image pixel
    double red = 0, green = 0, blue = 0;         // 0..1, as displayed
    double hue = 0, saturation = 0, lightness = 0;  // degrees 0..360; chroma / max; (max + min) / 2
};

class CPixelInfoTool : public IImageWndTool {
public:
    class CReceiver {
    public:
        virtual ~CReceiver() = default;
        // sample is null when the pointer is not over the picture; the size is 0 x 0
        // without a picture.
        virtual void OnPixelInfo(const PIXEL_INFO* sample, int image_width, int image_height, int picked) = 0;
    };

    int enabled = 1;
    int pick = 0;         // left presses, clicks and drags are the tool's; a release reports a pick
    int cursor_flag = 0;  // the cross cursor over the window
    PIXEL_INFO last;
    CReceiver* receiver = nullptr;

    CPixelInfoTool();

    // Samples at the point (null: the pointer) and reports. Nothing while a mouse
    // button is down on the window or the tool is not attached.
    void SampleAndReport(const POINT* point, int picked);

    void OnImageSet() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;
    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnClick(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    int BeginDrag(UINT flags, CPoint point) override;
};

// Hue in degrees (0 <= hue < 360), HSV saturation and HSL lightness of a colour 0..1.
void HueSaturationLightness(double r, double g, double b, double* hue, double* saturation, double* lightness);

}  // namespace LVCTRL::IMGWND_TOOL
