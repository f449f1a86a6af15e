// Theme colours and their packed forms, per-DPI font sets and metrics, monitor records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/paint/d2d_resources.h"
#include "platform/window/monitors.h"
#include "ui/framework/app_services.h"
#include "ui/framework/monitor_profile.h"
#include "ui/framework/theme_colors.h"
#include "ui/framework/theme_fonts.h"

namespace {

// Pins down the table's raw floats, the packed integer forms made from them, and what copying
// does. The comparisons are exact on purpose: the values must come from the same single-precision
// arithmetic.
TEST(ThemeColors, SlotsAndPackedForms) {
    const ThemeColorTable& t = GetThemeColorTable();
    EXPECT_EQ(t.count, 49);
    // The table holds more entries than the 49 it counts as colours; those behind them keep their
    // initial opaque black.
    ASSERT_EQ(t.colors.size(), 305u);
    // data is a raw pointer into the table's own vector, so it has to be renewed when a table is
    // copied.
    EXPECT_EQ(t.data, t.colors.data());
    EXPECT_EQ(t.data[2].r, 0.5f);                   // exact values below 11
    // Written as the same float product the table uses, because 20 / 255.0f may differ in the last
    // bit.
    EXPECT_EQ(t.data[18].r, 20 * 0.0039215684f);    // bytes times 1/255 in single precision
    EXPECT_EQ(t.data[42].r, 0.99999994f);           // 255 is not quite 1
    EXPECT_EQ(t.data[29].a, 20 * 0.0039215684f);
    EXPECT_EQ(t.data[100].a, 1.0f);                 // never set: opaque black
    EXPECT_EQ(t.gdi18_22[0], RGB(20, 20, 20));
    // Entry 2 counts from slot 27. The top byte 0x14 is the alpha, 20, over white.
    EXPECT_EQ(t.argb27_37[2], 0x14FFFFFFu);         // slot 29
    // This array does not follow the slots one by one: entry 3 is slot 45, not 41 + 3 = 44.
    EXPECT_EQ(t.gdi41_47[3], RGB(255, 255, 0));     // slot 45
    // A plain memberwise copy would leave data pointing into the source's vector, and it would
    // dangle once the source is gone.
    ThemeColorTable copy = t;
    EXPECT_EQ(copy.data, copy.colors.data());       // a copy points at its own colours
}

TEST(ThemeColors, ConversionsRoundHalfAwayAndClamp) {
    const D2D1_COLOR_F orange{1, 0.5f, 0, 1};
    // 0.5 * 255 = 127.5 rounds up to 128, 0x80. A COLORREF has red in the lowest byte, so orange
    // reads 0x0080FF.
    EXPECT_EQ(ColorFToColorRef(&orange), 0x000080FFu);
    DWORD argb = 0;
    const D2D1_COLOR_F half{0, 0, 1, 0.5f};
    // The result is a pointer to the value passed in. Here alpha is the top byte and blue the
    // lowest, the reverse of the order in a COLORREF.
    EXPECT_EQ(*ColorFToARGB(&half, &argb), 0x800000FFu);
    D2D1_COLOR_F out;
    MakeClampedColorF(&out, -1, 2, 0.25f, NAN);
    EXPECT_EQ(out.r, 0);
    EXPECT_EQ(out.g, 1);
    EXPECT_EQ(out.b, 0.25f);
    D2D1_COLOR_F wild{1.5f, -0.1f, 0.3f, 7};
    // Works in place and limits alpha as well: 7 becomes 1.
    ClampColorF(&wild);
    EXPECT_EQ(wild.r, 1);
    EXPECT_EQ(wild.g, 0);
    EXPECT_EQ(wild.a, 1);
}

// For sRGB there is nothing to convert, so the table must keep the global values bit for bit and
// hold no transform.
TEST(ThemeColors, AnSrgbMonitorKeepsTheGlobalColours) {
    namespace cp = ImageProcess::ColorProfile;
    // The built-in profile, and a profile of its own bytes that carries the same name.
    cp::Profile own;
    const std::vector<uint8_t>& bytes = cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_SRGB);
    // This object is separate from the built-in one, so it can be recognised as sRGB by its
    // content but not by its address.
    ASSERT_TRUE(own.OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // The null entry stands for a monitor with no profile, which is treated as sRGB.
    const cp::Profile* cases[] = {&cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), &own, nullptr};
    for (const cp::Profile* profile : cases) {
        ThemeColorTable t;
        t.ConvertForProfile(profile);
        EXPECT_EQ(t.transform, nullptr);
        for (int i = 0; i < 49; ++i) {
            EXPECT_EQ(t.data[i].r, GetThemeColorTable().data[i].r) << i;
            EXPECT_EQ(t.data[i].g, GetThemeColorTable().data[i].g) << i;
        }
        EXPECT_EQ(t.gdi18_22[0], GetThemeColorTable().gdi18_22[0]);
    }
}

// Runs the conversion for three wide profiles and recomputes every slot through the colour layer,
// so the table may add nothing of its own except the clamp and the kept alpha.
TEST(ThemeColors, AWideGamutMonitorGetsConvertedClampedColours) {
    namespace cp = ImageProcess::ColorProfile;
    const ThemeColorTable& global = GetThemeColorTable();
    struct Case {
        int profile;
    } cases[] = {{cp::BUILTIN_PROFILE_DISPLAYP3}, {cp::BUILTIN_PROFILE_ADOBERGB}, {cp::BUILTIN_PROFILE_WIDEGAMUT}};
    for (const Case& c : cases) {
        const cp::Profile& monitor = cp::GetBuiltinProfile(c.profile);
        ThemeColorTable t;
        t.ConvertForProfile(&monitor);
        ASSERT_NE(t.transform, nullptr) << c.profile;
        // The table holds the very transform that the colour layer hands out for this pair, so the
        // values computed with it below can be compared exactly.
        EXPECT_EQ(t.transform, cp::GetTransformSet(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), monitor));
        // Each converted entry is the colour layer's own conversion of the sRGB one.
        for (int i = 0; i < 49; ++i) {
            float expected[4];
            // A single pixel of four floats, hence a stride of 4 * 4 = 16 bytes.
            cp::TransformPixels(t.transform, cp::COLOR_LAYOUT_RGBAF, &global.data[i], expected, 1, 1, 16);
            // A conversion can land slightly outside 0 to 1, and the table stores clamped values,
            // so the expected ones are clamped the same way.
            for (float& v : expected) v = std::clamp(v, 0.0f, 1.0f);
            EXPECT_EQ(t.data[i].r, expected[0]) << c.profile << " slot " << i;
            EXPECT_EQ(t.data[i].g, expected[1]) << c.profile << " slot " << i;
            EXPECT_EQ(t.data[i].b, expected[2]) << c.profile << " slot " << i;
            EXPECT_EQ(t.data[i].a, global.data[i].a) << "alpha is kept, slot " << i;
        }
        // Pure sRGB red lies inside the wider gamut: less red; pure green takes red.
        EXPECT_LT(t.data[3].r, 0.99f) << c.profile;
        EXPECT_GT(t.data[6].r, 0.2f) << c.profile;
        // Greys stay grey; the packed forms follow the converted colours.
        EXPECT_NEAR(t.data[18].r, t.data[18].g, 1e-3f);
        // The packed values must be made after the conversion, or GDI drawing would show other
        // colours than Direct2D drawing.
        EXPECT_EQ(t.gdi18_22[0], ColorFToColorRef(&t.data[18]));
        EXPECT_EQ(t.gdi41_47[3], ColorFToColorRef(&t.data[45]));
        // Samples slots 49, 113, 177 and 241 of the part behind the 49 colours.
        for (int i = 49; i < 305; i += 64) EXPECT_EQ(t.data[i].r, 0.0f);  // never set, never converted
    }
}

// Qt's controls and menus, and the system colour slots, take the theme's look and
// not the desktop's: a palette of the theme's colours, the controls' font for all.
TEST(ThemeLook, PaletteAndFontComeFromTheTheme) {
    // Compares the running application's palette and font with the theme's tables, so it relies on
    // the start-up code having applied the theme before the tests run.
    const ThemeColorTable& t = GetThemeColorTable();
    const QPalette palette = QApplication::palette();
    const auto slot = [&t](int i) { return platform::paint::ToQColor(t.data[i]); };
    struct Case {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        // Index into the theme table. Several roles share a slot: windows and buttons both use 19,
        // and the text roles use 41 unless disabled.
        int slot;
    } cases[] = {
        {QPalette::Active, QPalette::Window, 19},     {QPalette::Active, QPalette::Button, 19},
        {QPalette::Active, QPalette::Base, 18},       {QPalette::Active, QPalette::Text, 41},
        {QPalette::Active, QPalette::WindowText, 41}, {QPalette::Inactive, QPalette::ButtonText, 41},
        {QPalette::Disabled, QPalette::Text, 22},     {QPalette::Active, QPalette::Highlight, 24},
        {QPalette::Active, QPalette::HighlightedText, 47},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette.color(c.group, c.role), slot(c.slot)) << c.group << " " << c.role;
    // The system colours are the palette's.
    const struct {
        // Both numbers index the same table: slot 11 has to hold the same colour as slot 18, slot
        // 17 the same as slot 22.
        int system_slot, theme_slot;
    } system[] = {{11, 18}, {12, 19}, {13, 24}, {15, 41}, {16, 41}, {17, 22}};
    for (const auto& s : system) EXPECT_EQ(slot(s.system_slot), slot(s.theme_slot)) << s.system_slot;
    // Menus and dialogs share the controls' font: font 5 at the system DPI.
    UINT dpi_x = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpi_x, &dpi_y);
    // The vertical DPI serves for both directions, as font heights depend on it.
    const QFont& theme = GetThemeFontSet(dpi_y, dpi_y)->gdi_fonts[5].QtFont();
    // Family, size and weight are compared one by one, as whole QFont objects can differ in
    // attributes that do not matter here.
    EXPECT_EQ(QApplication::font().family().toStdString(), theme.family().toStdString());
    EXPECT_EQ(QApplication::font().pixelSize(), theme.pixelSize());
    EXPECT_EQ(QApplication::font().weight(), theme.weight());
}

// Halves move away from zero on both sides: at 144 DPI, 3 * 1.5 = 4.5 becomes 5 and -3 becomes -5.
// At 120 DPI, 7 * 1.25 = 8.75 becomes 9.
TEST(ThemeFonts, ScalingRoundsHalfAwayFromZero) {
    struct Case {
        UINT dpi;
        int in, out;
    } cases[] = {{96, 0, 0}, {96, 7, 7}, {144, -3, -5}, {144, 3, 5}, {120, 7, 9}, {192, -4, -8}, {144, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetThemeFontSet(c.dpi, c.dpi)->ScaleX(c.in), c.out) << c.dpi << " " << c.in;
}

// Checks the nine fonts at 96 DPI against literal values, then the metrics at four DPIs against
// the formulas they follow.
TEST(ThemeFonts, SetsPerDpiWithTheirSizesAndMetrics) {
    ThemeFontSet* at96 = GetThemeFontSet(96, 96);
    // The same DPI gives the same object, so callers can compare sets by pointer.
    EXPECT_EQ(at96, GetThemeFontSet(96, 96));
    // Points times 96 / 72: 14 pt gives 18.67, 10 pt gives 13.33 and 9 pt gives 12.
    const float sizes[9] = {18.67f, 17.33f, 16, 13.33f, 10.67f, 12, 12, 17.33f, 10.67f};
    // A negative lfHeight asks for the character height without the internal leading. These are
    // the sizes above rounded, except at index 3, where the GDI font is 12 high beside a 13.33
    // text format.
    const int heights[9] = {-19, -17, -16, -12, -11, -12, -12, -17, -11};
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(at96->text_formats[i]);
        EXPECT_NEAR(at96->text_formats[i]->FontSize(), sizes[i], 0.01) << i;
        LOGFONTW lf{};
        at96->gdi_fonts[i].GetLogFont(&lf);
        EXPECT_EQ(lf.lfHeight, heights[i]) << i;
        // Fonts 5 and 6 have the same size and differ in weight alone.
        EXPECT_EQ(lf.lfWeight, i == 6 ? FW_BOLD : FW_NORMAL);
    }
    struct Case {
        UINT dpi;
    } dpis[] = {{96}, {120}, {144}, {192}};
    for (const Case& c : dpis) {
        ThemeFontSet* fs = GetThemeFontSet(c.dpi, c.dpi);
        const double f = c.dpi / 96.0;
        // 80 units at 96 DPI, so 100 at 120 DPI and 120 at 144. The 8 units of metrics[11] become
        // 10 and 12.
        EXPECT_EQ(fs->metrics[13], static_cast<int>(std::floor(80 * f + 0.5))) << c.dpi;
        EXPECT_EQ(fs->metrics[11], static_cast<int>(std::floor(8 * f + 0.5)));
        EXPECT_EQ(fs->metrics[8], static_cast<int>(std::floor(LVCTRL::GetLabelWidth() * f + 0.5)));
        // Has a lower limit of 16 scaled units and can be larger.
        EXPECT_GE(fs->metrics[3], fs->ScaleY(16));
        EXPECT_EQ(fs->metrics[16], fs->metrics[15] + fs->metrics[4]);
        EXPECT_GT(fs->metrics[12], fs->metrics[15]);  // a combo's height holds a line of its font
        // Text format 3 is 10 pt: 20 pixels at 144 DPI.
        EXPECT_NEAR(fs->text_formats[3]->FontSize(), c.dpi * 10 / 72.0, 0.01);
        // GDI font 5 is 9 pt in whole pixels: 12 at 96 DPI and 15 at 120.
        EXPECT_EQ(fs->gdi_fonts[5].QtFont().pixelSize(), static_cast<int>(std::floor(c.dpi * 9 / 72.0 + 0.5)));
    }
    EXPECT_GT(GetThemeFontSet(192, 192)->metrics[15], GetThemeFontSet(96, 96)->metrics[15]);
}

// A set made before the dictionary set the label width follows the new width.
TEST(ThemeFonts, LabelWidthFollowsALaterSetting) {
    // The label width is a global setting, so the old value is kept and put back for the other
    // tests.
    const int before = LVCTRL::GetLabelWidth();
    ThemeFontSet* at120 = GetThemeFontSet(120, 120);
    // Picks a width that differs from the current one, or the check would pass without any change.
    LVCTRL::SetLabelWidth(before == 100 ? 60 : 100);
    // Still the same object, so pointers to the set held elsewhere stay valid and see the new
    // width.
    EXPECT_EQ(GetThemeFontSet(120, 120), at120);
    EXPECT_EQ(at120->metrics[8], at120->ScaleX(LVCTRL::GetLabelWidth()));
    LVCTRL::SetLabelWidth(before);
    EXPECT_EQ(GetThemeFontSet(120, 120)->metrics[8], at120->ScaleX(before));
}

// Two simulated monitors cover both ways a record is filled: the first has no profile and falls
// back, the second has its own profile and DPI.
TEST(MonitorRecords, FallBackToSrgbAndFollowTheMonitor) {
    namespace cp = ImageProcess::ColorProfile;
    const std::vector<uint8_t>& p3 = cp::GetBuiltinProfileBytes(cp::BUILTIN_PROFILE_DISPLAYP3);
    // Each monitor has its full area, then its work area, DPI, name, profile bytes and whether it
    // is the primary one.
    platform::window::SetSimulatedMonitors({{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, L"one", {}, true},
                                            {{1000, 0, 2000, 800}, {1000, 0, 2000, 800}, 144, L"two", p3, false}});
    const auto monitors = EnumDisplayMonitors();
    LVCTRL::MONITOR_PROFILE_INFO* one = LVCTRL::GetMonitorProfileInfo(monitors[0], FALSE);
    EXPECT_EQ(one->device_name, L"one");
    EXPECT_EQ(one->profile_path, L"<sRGB>");
    EXPECT_TRUE(one->profile.IsSameAs(cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB)));
    EXPECT_EQ(one->colors.transform, nullptr);
    // Taken from the work area, 40 less than the monitor's height of 800.
    EXPECT_EQ(one->work_area.bottom, 760);
    EXPECT_EQ(one->primary, 1);
    EXPECT_NE(one->color_context.Get(), nullptr);
    LVCTRL::MONITOR_PROFILE_INFO* two = LVCTRL::GetMonitorProfileInfo(monitors[1], FALSE);
    EXPECT_EQ(two->dpi_x, 144);
    // Named after the X11 property: the first monitor's has no suffix and the second one's ends in
    // _1.
    EXPECT_EQ(two->profile_path, L"_ICC_PROFILE_1");
    EXPECT_STREQ(two->profile.Name(), "Display P3");
    EXPECT_NE(two->colors.transform, nullptr);  // its colours are converted
    // Slot 3 is pure red in sRGB, which needs less red on a Display P3 monitor, so the two records
    // must differ here.
    EXPECT_NE(two->colors.data[3].r, one->colors.data[3].r);
    EXPECT_EQ(two->color_context.type, platform::imaging::kColorContextProfile);
    EXPECT_EQ(LVCTRL::GetMonitorProfileInfo(monitors[1], FALSE), two);  // cached
    EXPECT_EQ(LVCTRL::GetMonitorProfileInfo(reinterpret_cast<HMONITOR>(0x4), TRUE)->device_name, L"<PSEUDO>");
    int x = 0, y = 0;
    EXPECT_EQ(GetMonitorDpi(monitors[1], &x, &y), S_OK);
    EXPECT_EQ(x, 144);
    // Both outputs are required; a missing one is refused with an error and not skipped.
    EXPECT_EQ(GetMonitorDpi(monitors[1], nullptr, &y), E_INVALIDARG);
    // Takes the simulated monitors away again, since they hold for the whole process.
    platform::window::SetSimulatedMonitors({});
}

}  // namespace
