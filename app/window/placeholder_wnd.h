// What the centre of the main window shows while no photo is open: the placeholder
// picture, centred, with the "Open" area whose click asks the main window to open a
// photo (WM_LV_TOOL_NOTICE, notice 102, area 0, as the hot-area tool of an image window
// reports it). The hand cursor shows over the area.
#pragma once

#include "imageview/image_wnd_tool.h"
#include "ui/controls/button_image.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

inline constexpr WPARAM kNoticeHotAreaClicked = 102;

class CPlaceholderWnd : public CImageFaced<CD2DBaseWnd> {
public:
    // In placeholder pixels at 96 DPI.
    static constexpr RECT kHotRect96{9, 222, 214, 270};
    static constexpr int kTextSize96 = 30;

    BOOL Create(CWnd* parent, UINT id);
    // The area in client pixels at the window's DPI (empty before the first layout).
    RECT HotRect();

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    // The placeholder picture, read on first use.
    CDpiAwareImage* Picture();
    // The picture's top-left corner and size in client pixels.
    RECT PictureRect();
};

// A 96-DPI rectangle in device pixels: each side times DPI / 96, rounded half away from zero.
RECT ScaleRectToDpi(const RECT& rect, UINT dpi_x, UINT dpi_y);

}  // namespace LVCTRL
