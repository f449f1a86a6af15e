// Two tools that read colours from the photo for the adjustment panels and only report
// them to their owner. LVCTRL::IMGWND_TOOL::CColorPicker ("colorpicker") is an
// eyedropper: hover, press and drag each report the pixels under the pointer, in a
// set, add or subtract mode that the modifier keys may choose. CColorSlider
// ("colorslider") is a targeted-adjustment handle: a press samples one pixel of the
// source image, a vertical drag then reports how far the pointer moved up.
// The colours are the image's own values under the pointer (the view's inverse),
// never the colour on screen.
#pragma once

#include "imageview/image_wnd.h"

namespace LVCTRL::IMGWND_TOOL {

enum : int { PICKER_MODE_SET = 0, PICKER_MODE_ADD = 1, PICKER_MODE_SUBTRACT = 2 };

// Notices of the picker (lParam: a PICKER_NOTICE valid during the notice, 0 for 105).
enum : int {
    PICKER_NOTICE_HOVER = 102,
    PICKER_NOTICE_PICK = 103,
    PICKER_NOTICE_RELEASE = 104,  // the record holds the modes and a count of 0
    PICKER_NOTICE_LEAVE = 105,
};
// Notices of the colour slider: 102 lParam the tool, 103 lParam an int32* (press y minus
// current y in client pixels, positive upwards), 104 lParam 0.
enum : int { COLOR_SLIDER_NOTICE_PRESS = 102, COLOR_SLIDER_NOTICE_DRAG = 103, COLOR_SLIDER_NOTICE_RELEASE = 104 };

constexpr int kPickerMaxSamples = 121;  // an 11 x 11 square

// The pixels under the pointer in three forms, each an R, G, B triple in 0..1: as stored,
// after the window's raw tone mapping, after its display colour transform.
struct PICKER_NOTICE {
    int default_mode;
    int mode;
    double colors[3][kPickerMaxSamples][3];
    int count;
};

class CColorPicker : public IImageWndTool {
public:
    int default_mode = PICKER_MODE_SET;
    int mode = PICKER_MODE_SET;
    int keys_select_mode = 0;  // Ctrl set, Shift add, Alt subtract
    int sample_source = 0;     // the window's source image instead of the shown one
    int sample_radius = 0;     // 0..5; 0 a single pixel

    CColorPicker();

    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnDrag(UINT flags, CPoint point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnKeyUp(UINT key, UINT repeat, UINT flags) override;

private:
    // Samples at the client point and sends the notice with the record when it worked.
    void SampleAndNotify(CPoint point, int code);
    void OnModifierKey(UINT key);
    // The mode the held keys choose, while the keys choose it and no press is under way.
    void UpdateMode();
    PICKER_NOTICE record_{};
};

class CColorSlider : public IImageWndTool {
public:
    int pressed = 0;
    double color[3] = {};          // as stored, R, G, B in 0..1
    double display_color[3] = {};  // after the display colour transform
    int image_x = 0, image_y = 0;  // the sampled image pixel

    CColorSlider();

    int OnSetCursor(CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    void OnDrag(UINT flags, CPoint point) override;
};

}  // namespace LVCTRL::IMGWND_TOOL
