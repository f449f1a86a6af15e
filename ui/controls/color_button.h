// A colour swatch button: the colour (0xAARRGGBB) over a checkerboard where it is not
// opaque, optionally beside the previous colour, converted from the swatch's colour
// profile to the monitor's. Clicked, it sends WM_COMMAND like any button, or, when it
// opens the colour dialog, opens it and follows it: NM_LV_COLOR_CHANGED to the parent for
// every live change and for Cancel's restore, NM_LV_COLOR_COMMITTED after OK.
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
    int alpha_allowed = 0;  // the dialog edits opacity; without it every colour is made opaque
    int opens_dialog = 0;   // a click opens the colour dialog instead of telling the parent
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

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DiscardDeviceResources() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The colour in the monitor's colours, its alpha kept.
    D2D1_COLOR_F Shown(DWORD argb);
    int checker_cell_ = 0;  // the cell size the checker brush was made for
};

}  // namespace LVCTRL
