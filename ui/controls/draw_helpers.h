// Drawing helpers the Direct2D controls and panels share (a transform scope, direction
// triangles, a sunken frame, a panel background, shadowed GDI text) and the lookups on
// the per-DPI image caches that image buttons and lists use.
#pragma once

#include <memory>
#include <string>

#include "platform/paint/d2d_target.h"
#include "platform/paint/gdi.h"
#include "ui/framework/dpi_images.h"
#include "ui/framework/theme_colors.h"

class CWnd;

// Sets the target's transform to the saved one followed by the matrix for a scope, and
// puts the saved one back once at its end.
class D2DTransformGuard {
public:
    D2DTransformGuard(platform::paint::D2DRenderTarget* target, const D2D1_MATRIX_3X2_F& matrix);
    ~D2DTransformGuard();
    D2DTransformGuard(const D2DTransformGuard&) = delete;
    D2DTransformGuard& operator=(const D2DTransformGuard&) = delete;

private:
    platform::paint::D2DRenderTarget* target_;
    D2D1_MATRIX_3X2_F saved_;
};

// A triangle inscribed in rect pointing left (0), right (1), up (2) or down (3), filled
// antialiased; any other direction or an empty rectangle draws nothing visible.
void FillArrowTriangle(platform::paint::D2DRenderTarget* target, const platform::paint::D2DBrush* brush,
                       const D2D1_RECT_F& rect, int direction);
void FillArrowTriangleColor(platform::paint::D2DRenderTarget* target, const D2D1_COLOR_F& color,
                            const D2D1_RECT_F& rect, int direction);
// A one-unit outline (theme colour 28) with a one-unit shadow (29) on the right and bottom
// of rect, in the window's DPI and colours; returns the area inside them.
RECT DrawSunkenFrame(CWnd* window, platform::paint::D2DRenderTarget* target, const RECT& rect);
// A panel's client area 0, 0, cx, cy: the fill colour with an inset box of the inner
// colour, a highlight line (29) on its top, a dark line (31) at its bottom and an outline (28).
void DrawPanelBackground(CWnd* window, platform::paint::D2DRenderTarget* target, int cx, int cy,
                         const D2D1_COLOR_F& fill, const D2D1_COLOR_F& inner);
// Single-line, vertically centred GDI text with a shadow in theme colour 44 one unit
// (dpi / 96 rounded) right and down; the drawn height + 1, or 0 when nothing was drawn.
int DrawShadowedTextGdi(CDC* dc, const std::wstring& text, const RECT& rect, COLORREF text_color,
                        const ThemeColorTable* colors, int dpi);

// The state fills of a button's face (cx x cy, unit pixels a line): while on (pressed or
// checked) theme colour 41, or an outline in 43 when disabled; then while hovered 35.
void DrawButtonFills(platform::paint::D2DRenderTarget* target, platform::paint::D2DSolidColorBrush* brush,
                     const ThemeColorTable* colors, int cx, int cy, int unit, bool on, bool disabled, bool hovered);

// A brush repeating a 2 cell x 2 cell checker tile (first colour at the top left and the
// bottom right), drawn with the target. Throws the HRESULT when it cannot be made.
std::shared_ptr<platform::paint::D2DBitmapBrush> CreateCheckerBrush(platform::paint::D2DRenderTarget* target, int cell,
                                                                    const D2D1_COLOR_F& first, const D2D1_COLOR_F& second);

namespace LVCTRL {

// The size of the image's smallest-DPI bitmap scaled by dpi / 96, rounded half away from
// zero (the stored size at 96); 0 x 0 for an image without bitmaps.
SIZE GetSizeForDpi(const CDpiAwareImage* image, int dpi);
// Deletes every image of the map and empties it (the application's end).
void ClearDpiImageMap(DpiImageMap& map);

}  // namespace LVCTRL
