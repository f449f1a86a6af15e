// A text layout kept with everything it was made from, re-created only when one of
// those inputs changes, so windows measure and draw their texts on every paint without
// rebuilding layouts. Also the GDI DrawText flags turned into layout settings,
// ampersand mnemonics turned into underlines, and helpers drawing a text in a colour
// or with a one-pixel shadow.
#pragma once

#include <memory>
#include <string>

#include "platform/paint/d2d_target.h"
#include "ui/framework/theme_colors.h"
#include "ui/framework/theme_fonts.h"

namespace LVCTRL {

class CTextLayoutCache {
public:
    std::unique_ptr<platform::paint::DWriteTextLayout> layout;
    std::wstring text;  // as given (with its mnemonics)
    float box[2] = {0, 0};
    int format_index = -1;
    UINT flags = 0;
    UINT dpi = 0;
    int underline_all = 0;
    int prefix = 0;   // set by the owner: ampersands are mnemonics
    int rebuild = 0;  // set by the owner: every update re-creates the layout

    // Makes the layout current for these inputs; S_OK without work when nothing changed.
    HRESULT UpdateLayout(const wchar_t* text, int length, int format_index, UINT flags, const float box[2],
                         ThemeFontSet* font_set, BOOL underline_all);
    void ApplyDrawTextFlags(UINT flags);
    // How many layouts this cache has made (a measure of the caching).
    int created = 0;

private:
    void Reset();
};

}  // namespace LVCTRL

HRESULT CreateDWriteTextLayout(LVCTRL::CTextLayoutCache* cache, const wchar_t* text, UINT length,
                               const platform::paint::DWriteTextFormat* format, const float box[2]);
// Draws the text in the rectangle in a colour. E_INVALIDARG for a null text; S_OK
// (nothing drawn) for an empty one.
HRESULT DrawTextLayoutColor(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                            const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                            const D2D1_COLOR_F* color, ThemeFontSet* font_set, BOOL underline_all);
// The text with a shadow in theme colour 44 one unit (the DPI / 96) right and down.
HRESULT DrawShadowedText(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                         const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                         const platform::paint::D2DBrush* brush, ThemeFontSet* font_set, const ThemeColorTable* colors);
HRESULT DrawShadowedTextColor(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                              const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                              const D2D1_COLOR_F* color, ThemeFontSet* font_set, const ThemeColorTable* colors);
