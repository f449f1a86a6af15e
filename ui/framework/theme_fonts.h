// The theme's fonts and layout metrics per DPI pair: nine GDI fonts, nine DirectWrite
// text formats and seventeen metrics, all scaled for the DPI. Windows hold a font
// index and read lengths through their font set, so a DPI change swaps them all.
#pragma once

#include <memory>

#include "platform/paint/gdi.h"
#include "platform/paint/text_layout.h"

struct ThemeFontSet {
    int metrics[17] = {};
    int initialised = 0;
    UINT dpi_x = 96;
    UINT dpi_y = 96;
    CFont gdi_fonts[9];
    std::shared_ptr<platform::paint::DWriteTextFormat> text_formats[9];

    // v at 96 DPI; otherwise v x DPI / 96 rounded half away from zero, sign kept.
    int ScaleX(int v) const;
    int ScaleY(int v) const;
};

// The set for the DPI pair, built on first use and kept for the life of the process.
ThemeFontSet* GetThemeFontSet(UINT dpi_x, UINT dpi_y);
// GDI font `index` (0-8) of the set of vertical DPI `dpi_y`, made on its own.
void CreateThemeGdiFont(int index, UINT dpi_y, CFont* font);
