/*
 * Builds the fonts and metrics for a DPI pair once and hands out the same set afterwards. Build
 * scales the fixed lengths first, then makes the fonts, and then replaces some metrics with sizes
 * measured from those fonts, so its steps cannot be reordered. The map owns the sets and erases
 * none, so the returned pointers stay valid.
 */
#include "ui/framework/theme_fonts.h"

#include <QComboBox>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/wnd_internal.h"
#include "ui/framework/app_services.h"

namespace {

// The GDI and DirectWrite sizes are separate because they can differ: index 3 has 9 points in GDI
// and 10 in DirectWrite.
struct ThemeFontSizes {
    int gdi_points;
    int format_points;
    bool bold;
};
// Index 3 is the default of custom windows, 5 the controls' font, 6 the group-box font.
constexpr ThemeFontSizes kFonts[9] = {{14, 14, false}, {13, 13, false}, {12, 12, false}, {9, 10, false}, {8, 8, false},
                                {9, 9, false},   {9, 9, true},    {13, 13, false}, {8, 8, false}};
constexpr wchar_t kFace[] = L"Segoe UI";

// At 120 DPI a 2 becomes 2.5 and then 3, and -2 becomes -3.
int Scale(int v, UINT dpi) {
    if (dpi == 96) return v;
    const double scaled = std::floor(std::fabs(static_cast<double>(v)) * dpi / 96.0 + 0.5);
    return static_cast<int>(v < 0 ? -scaled : scaled);
}

void Build(ThemeFontSet& set, UINT dpi_x, UINT dpi_y) {
    set.dpi_x = dpi_x;
    set.dpi_y = dpi_y;
    // Metrics 0-14 from their 96-DPI values (3, 12 and 15 are measured below).
    const int base[15] = {2, 4, 12, 16, 4, 6, 50, 30, LVCTRL::GetLabelWidth(), 35, 30, 8, 0, 80, 2};
    const bool vertical[15] = {false, false, false, true, false, false, false, true,
                               false, false, true,  false, true, false, true};
    // Metric 4 has to be scaled here already, since metric 16 adds it to a measured height below.
    for (int i = 0; i < 15; ++i) set.metrics[i] = vertical[i] ? set.ScaleY(base[i]) : set.ScaleX(base[i]);
    for (int i = 0; i < 9; ++i) {
        const ThemeFontSizes& f = kFonts[i];
        const int weight = f.bold ? 700 : 400;
        platform::paint::DWriteTextFormat::Create(kFace, weight, DWRITE_FONT_STYLE_NORMAL, 5,
                                                  static_cast<float>(dpi_y) * f.format_points / 72.0f,
                                                  &set.text_formats[i]);
        CreateThemeGdiFont(i, dpi_y, &set.gdi_fonts[i]);
    }
    CDC dc;
    dc.SelectObject(&set.gdi_fonts[3]);
    // The scaled 16 is a lower limit; a taller font raises the row to its text height plus a
    // scaled 2.
    set.metrics[3] = std::max(set.ScaleY(16), set.ScaleY(2) + static_cast<int>(dc.GetTextExtent(L"Pp").cy));
    dc.SelectObject(&set.gdi_fonts[5]);
    set.metrics[15] = static_cast<int>(dc.GetTextExtent(L"Pp").cy);
    set.metrics[16] = set.metrics[15] + set.metrics[4];
    // The height a drop-down list takes with the controls' font.
    platform::window::EnsureUi();
    // This box is measured without being shown. Qt widgets belong to the UI thread, so the first
    // request for a DPI pair has to come from there.
    QComboBox combo;
    combo.setFont(set.gdi_fonts[5].QtFont());
    combo.addItem(QStringLiteral("test"));
    set.metrics[12] = combo.sizeHint().height();
    set.initialised = 1;
}

}  // namespace

int ThemeFontSet::ScaleX(int v) const { return Scale(v, dpi_x); }
int ThemeFontSet::ScaleY(int v) const { return Scale(v, dpi_y); }

void CreateThemeGdiFont(int index, UINT dpi_y, CFont* font) {
    const ThemeFontSizes& f = kFonts[index];
    const double pixels = static_cast<double>(dpi_y) * f.gdi_points / 72.0;
    // A negative height asks GDI for the character height rather than the cell height. 13 points
    // at 96 DPI are 17.33 pixels, so -17 is passed.
    const int height = -static_cast<int>(std::floor(pixels + 0.5));
    font->CreateFont(height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, kFace);
}

ThemeFontSet* GetThemeFontSet(UINT dpi_x, UINT dpi_y) {
    static std::mutex lock;
    static std::map<uint32_t, std::unique_ptr<ThemeFontSet>> sets;
    std::lock_guard<std::mutex> hold(lock);
    // The horizontal DPI fills the low 16 bits and the vertical the high 16, so 96 x 120 and 120 x
    // 96 get separate sets.
    auto& slot = sets[dpi_x | (dpi_y << 16)];
    if (!slot) {
        slot = std::make_unique<ThemeFontSet>();
        Build(*slot, dpi_x, dpi_y);
    }
    // The dictionary sets the label width after the first windows made their sets: a
    // set made before would cut the longer row labels short.
    slot->metrics[8] = slot->ScaleX(LVCTRL::GetLabelWidth());
    return slot.get();
}
