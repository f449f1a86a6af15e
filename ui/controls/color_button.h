// A colour swatch button: the colour (0xAARRGGBB) over a checkerboard where it is not
// opaque, optionally beside the previous colour, converted from the swatch's colour
// profile to the monitor's. Clicked, it sends WM_COMMAND like any button.
#pragma once

#include <memory>

#include "imageprocess/color_profile.h"
#include "ui/controls/buttons.h"

namespace LVCTRL {

class CColorButton : public CBaseButton {
public:
    // 0 the whole swatch in the colour; 1 colour left, previous right; 2 previous left,
    // colour right; 3 colour top, previous bottom; 4 previous top, colour bottom.
    int split_mode = 0;
    DWORD color = 0xFF7F7F7F;           // owners read it
    DWORD previous_color = 0xFF7F7F7F;  // follows the colour while the split mode is 0
    ImageProcess::ColorProfile::Profile profile;  // of the colours; none: shown as they are
    std::shared_ptr<platform::paint::D2DBitmapBrush> checker_brush;

    CColorButton();

    using CBaseButton::Create;
    // Window name "ColorButton"; the swatch's colours are in the profile (a copy is kept;
    // null: none).
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id, const ImageProcess::ColorProfile::Profile* profile);
    // The colour, always opaque; the previous colour follows in split mode 0. Repaints.
    void SetColor(COLORREF rgb);

    void DiscardDeviceResources() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

private:
    // The colour in the monitor's colours, its alpha kept.
    D2D1_COLOR_F Shown(DWORD argb);
    int checker_cell_ = 0;  // the cell size the checker brush was made for
};

}  // namespace LVCTRL
