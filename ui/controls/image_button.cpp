/*
 * Loads a normal and a hot image before the button window is made, then paints the base button
 * and, over it, the image that GetCurrentImage picks.
 */
#include "ui/controls/image_button.h"

#include "ui/controls/control_support.h"

namespace LVCTRL {

BOOL CImageButton::Create(const wchar_t* image_name, const RECT& rect, CWnd* parent, UINT id) {
    LoadButtonImages(image_name, &normal_image, &hot_image);
    return CBaseButton::Create(image_name, rect, parent, id);
}

void CImageButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                            ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CBaseButton::OnRender(dc, cx, cy, update, font_set, colors);
    // The last argument is 1 only while the button is pressed and press_shift is set.
    image_renderer.Draw(dc, GetCurrentImage(), static_cast<int>(ContextInUse()->dpi_x), cx, cy,
                        press_shift && pressed ? 1 : 0);
}

CImagePushButton::CImagePushButton(int shift) {
    press_shift = shift;
    veil = 1;
}

CDpiAwareImage* CImagePushButton::GetCurrentImage() {
    // forced_hot wins even on a disabled button.
    const bool hot = forced_hot || (!IsDisabledInTree(this) && mouse_inside);
    return hot ? hot_image : normal_image;
}

}  // namespace LVCTRL
