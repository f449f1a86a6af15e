// Buttons drawn from per-DPI images: a normal image and a hot one for the pointer.
#pragma once

#include "ui/controls/button_image.h"
#include "ui/controls/buttons.h"

namespace LVCTRL {

class CImageButton : public CImageFaced<CBaseButton> {
public:
    int forced_hot = 0;  // the hot image whatever the pointer does

    CImageButton() : CImageFaced<CBaseButton>(0) {}

    // The images "btn_<name>" and "btn_<name>_hot" (missing ones stay null and draw
    // nothing), then the window, with the image name as window name.
    BOOL Create(const wchar_t* image_name, const RECT& rect, CWnd* parent, UINT id) override;
    virtual CDpiAwareImage* GetCurrentImage() = 0;

    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

class CImagePushButton : public CImageButton {
public:
    explicit CImagePushButton(int shift = 0);
    // The hot image when forced hot, or when enabled and under the pointer; else the normal one.
    CDpiAwareImage* GetCurrentImage() override;
};

}  // namespace LVCTRL
