// The theme's colours: one process-wide table in sRGB, and copies converted to each
// monitor's ICC profile. Windows hold an index into the table, never a colour.
#pragma once

#include <memory>
#include <vector>

#include "platform/paint/d2d_types.h"

namespace ImageProcess::ColorProfile {
class Profile;
struct TransformSet;
}  // namespace ImageProcess::ColorProfile

struct ThemeColorTable {
    // Packed forms of the colours GDI and GDI+ code needs, in this order.
    COLORREF gdi18_22[5];   // slots 18-22
    COLORREF gdi24;         // slot 24
    DWORD argb27_37[11];    // slots 27-37, 0xAARRGGBB
    COLORREF gdi38_39[2];   // slots 38, 39
    DWORD argb40;           // slot 40
    COLORREF gdi41_47[6];   // slots 41, 42, 43, 45, 46, 47
    std::vector<D2D1_COLOR_F> colors;  // 305 entries, opaque black unless set
    D2D1_COLOR_F* data = nullptr;      // what windows index: &colors[0]
    int count = 0;                     // 49: the entries that are set and converted
    // The cached set from sRGB to the monitor's profile; null in the global table and
    // when none is needed.
    const ImageProcess::ColorProfile::TransformSet* transform = nullptr;

    ThemeColorTable();
    ThemeColorTable(const ThemeColorTable& other);
    ThemeColorTable& operator=(const ThemeColorTable& other);

    // This table becomes a copy of the global one converted to the profile (relative
    // colorimetric; unchanged for a null or invalid profile or sRGB itself); after a
    // conversion every entry is clamped to 0-1.
    void ConvertForProfile(const ImageProcess::ColorProfile::Profile* profile);
    // Recomputes the packed forms from the colour data.
    void UpdateGdiColors();
};

// The global table, built on first use (any thread). Built on the UI thread, it first
// gives Qt's controls the theme's look (theme_look.h), whose palette the system
// colour slots (11-17) then read.
const ThemeColorTable& GetThemeColorTable();

// The slot of disabled text on the background: 43, or 22 where 43 is the background's own
// colour (on the panel faces of slot 19 the text would vanish).
int DisabledTextSlot(const ThemeColorTable& colors, const D2D1_COLOR_F& background);

// Each of red, green, blue times 255 rounded half away from zero, the low byte of each
// packed as red | green << 8 | blue << 16 (no clamping).
COLORREF ColorFToColorRef(const D2D1_COLOR_F* color);
// Each component below 0 becomes 0, else the smaller of it and 1.
D2D1_COLOR_F* MakeClampedColorF(D2D1_COLOR_F* out, float r, float g, float b, float a);
// 0xAARRGGBB from the four components times 255 rounded half away from zero.
DWORD* ColorFToARGB(const D2D1_COLOR_F* color, DWORD* out);
void ClampColorF(D2D1_COLOR_F* color);
