/*
 * Holds the theme colours as floats with packed integer copies beside them for GDI code. The first
 * GetThemeColorTable call runs BuildGlobal, which fills the fixed slots, installs the Qt look from
 * them and then reads the system colours back. ConvertForProfile starts from that global table
 * each time, so repeated monitor changes do not add up rounding or clamping losses. The packed
 * copies do not follow the floats by themselves: UpdateGdiColors has to run after a change to the
 * data.
 */
#include "ui/framework/theme_colors.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "platform/window/system_colors.h"
#include "ui/framework/monitor_profile.h"
#include "ui/framework/theme_look.h"

namespace {

constexpr int kColorCount = 305;
// The filled slots are 0-10 (exact values), 11-17 (system colours) and 18-48 (byte values): 11 + 7
// + 31 = 49.
constexpr int kThemeCount = 49;
// 1/255 as the single-precision number with the bits 0x3B808080.
constexpr float kByte = 0.0039215684f;

// The sign is handled apart so that halves move away from zero on both sides: 2.5 becomes 3 and
// -2.5 becomes -3.
long RoundHalfAway(double v) { return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

D2D1_COLOR_F FromBytes(int r, int g, int b, int a) {
    return {static_cast<float>(r) * kByte, static_cast<float>(g) * kByte, static_cast<float>(b) * kByte,
            static_cast<float>(a) * kByte};
}

// A COLORREF carries no alpha, so the result is made opaque.
D2D1_COLOR_F FromSystem(int index) {
    const COLORREF c = GetSysColor(index);
    return FromBytes(GetRValue(c), GetGValue(c), GetBValue(c), 255);
}

ThemeColorTable BuildGlobal() {
    ThemeColorTable t;
    D2D1_COLOR_F* c = t.data;
    const D2D1_COLOR_F exact[] = {{0, 0, 0, 1}, {1, 1, 1, 1},     {0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1},
                                  {1, 0.5f, 0, 1}, {0.5f, 1, 0, 1}, {0, 1, 0, 1},          {0, 0.5f, 0, 1},
                                  {0, 0.5f, 1, 1}, {0, 0, 1, 1},     {1, 0, 1, 1}};
    std::copy(std::begin(exact), std::end(exact), c);
    const int bytes[][4] = {
        {20, 20, 20, 255},    {40, 40, 40, 255},    {60, 60, 60, 255},    {60, 60, 60, 255},    {127, 127, 127, 255},
        {240, 240, 240, 255}, {180, 180, 180, 255}, {70, 70, 70, 255},    {87, 15, 15, 255},    {50, 50, 50, 255},
        {20, 20, 20, 255},    {255, 255, 255, 20},  {255, 255, 255, 10},  {0, 0, 0, 50},        {0, 0, 0, 100},
        {0, 0, 0, 20},        {255, 255, 255, 20},  {255, 255, 255, 36},  {0, 0, 0, 36},        {0, 0, 0, 128},
        {70, 70, 70, 255},    {60, 60, 60, 255},    {205, 205, 205, 255}, {160, 160, 160, 255}, {255, 255, 255, 255},
        {40, 40, 40, 255},    {15, 15, 15, 255},    {255, 255, 0, 255},   {230, 230, 230, 255}, {20, 20, 20, 255},
        {200, 200, 200, 255}};
    // Row 0 lands in slot 18, so row 25 is slot 43, the same 40, 40, 40 as slot 19 in row 1.
    for (int i = 0; i < 31; ++i) c[18 + i] = FromBytes(bytes[i][0], bytes[i][1], bytes[i][2], bytes[i][3]);
    // The system colours are the palette's, which the theme's own colours make first,
    // so that neither depends on the desktop.
    InstallThemeLook(c);
    const int system[] = {COLOR_WINDOW,     COLOR_BTNFACE,   COLOR_HIGHLIGHT, COLOR_BTNSHADOW,
                          COLOR_WINDOWTEXT, COLOR_BTNTEXT,   COLOR_GRAYTEXT};
    // The order of the list fixes the slots: COLOR_WINDOW goes to 11 and COLOR_GRAYTEXT to 17.
    for (int i = 0; i < 7; ++i) c[11 + i] = FromSystem(system[i]);
    t.count = kThemeCount;
    t.UpdateGdiColors();
    return t;
}

}  // namespace

ThemeColorTable::ThemeColorTable() : colors(kColorCount, D2D1_COLOR_F{0, 0, 0, 1}) {
    std::fill(std::begin(gdi18_22), std::end(gdi18_22), 0);
    gdi24 = 0;
    std::fill(std::begin(argb27_37), std::end(argb27_37), 0xFF000000u);
    std::fill(std::begin(gdi38_39), std::end(gdi38_39), 0);
    argb40 = 0xFF000000u;
    std::fill(std::begin(gdi41_47), std::end(gdi41_47), 0);
    data = colors.data();
}

ThemeColorTable::ThemeColorTable(const ThemeColorTable& other) { *this = other; }

// A memberwise copy would leave data pointing into the other table's vector. Here data is taken
// again from this table's own vector after the assignment, which may have reallocated it. The
// transform pointer is shared, not owned.
ThemeColorTable& ThemeColorTable::operator=(const ThemeColorTable& other) {
    std::copy(std::begin(other.gdi18_22), std::end(other.gdi18_22), gdi18_22);
    gdi24 = other.gdi24;
    std::copy(std::begin(other.argb27_37), std::end(other.argb27_37), argb27_37);
    std::copy(std::begin(other.gdi38_39), std::end(other.gdi38_39), gdi38_39);
    argb40 = other.argb40;
    std::copy(std::begin(other.gdi41_47), std::end(other.gdi41_47), gdi41_47);
    colors = other.colors;
    data = colors.data();
    count = other.count;
    transform = other.transform;
    return *this;
}

void ThemeColorTable::UpdateGdiColors() {
    for (int i = 0; i < 5; ++i) gdi18_22[i] = ColorFToColorRef(&data[18 + i]);
    gdi24 = ColorFToColorRef(&data[24]);
    for (int i = 0; i < 11; ++i) ColorFToARGB(&data[27 + i], &argb27_37[i]);
    for (int i = 0; i < 2; ++i) gdi38_39[i] = ColorFToColorRef(&data[38 + i]);
    ColorFToARGB(&data[40], &argb40);
    // Slot 44 has no packed form, so positions and slots part ways here: gdi41_47[3] is slot 45,
    // not 44.
    const int gdi_slots[] = {41, 42, 43, 45, 46, 47};
    for (int i = 0; i < 6; ++i) gdi41_47[i] = ColorFToColorRef(&data[gdi_slots[i]]);
}

void ThemeColorTable::ConvertForProfile(const ImageProcess::ColorProfile::Profile* profile) {
    const ThemeColorTable& global = GetThemeColorTable();
    colors = global.colors;
    data = colors.data();
    count = global.count;
    transform = nullptr;
    namespace cp = ImageProcess::ColorProfile;
    const cp::Profile& srgb = cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB);
    if (profile && profile->IsValid() && !profile->IsSameAs(srgb)) {
        transform = cp::GetTransformSet(srgb, *profile);
        if (transform) {
            static_assert(sizeof(D2D1_COLOR_F) == 4 * sizeof(float));
            // The colours are passed as one row of 49 float RGBA pixels, 49 x 16 = 784 bytes, read
            // from the global table and written into this one.
            cp::TransformPixels(transform, cp::COLOR_LAYOUT_RGBAF, global.data, data, count, 1,
                                count * static_cast<int>(sizeof(D2D1_COLOR_F)));
            // Clamping must come before the packing below, which keeps just the low byte: 1.01 x
            // 255 rounds to 258, and 258 & 0xFF is 2, turning a full component almost black.
            for (D2D1_COLOR_F& c : colors) ClampColorF(&c);
        }
    }
    UpdateGdiColors();
}

const ThemeColorTable& GetThemeColorTable() {
    // The language runs this initialiser once, with other threads waiting for it. Nothing called
    // during the build may ask for the table again, which is why InstallThemeLook receives the
    // colour array as an argument.
    static const ThemeColorTable table = BuildGlobal();
    return table;
}

// Compares the packed forms, so alpha and differences too small to change a byte are ignored. On
// slot 19's colour both sides pack to 0x282828 and slot 22 is returned.
int DisabledTextSlot(const ThemeColorTable& colors, const D2D1_COLOR_F& background) {
    const D2D1_COLOR_F& dimmed = colors.data[43];
    return ColorFToColorRef(&dimmed) == ColorFToColorRef(&background) ? 22 : 43;
}

COLORREF ColorFToColorRef(const D2D1_COLOR_F* color) {
    const auto byte = [](float v) { return static_cast<COLORREF>(RoundHalfAway(v * 255.0) & 0xFF); };
    return byte(color->r) | (byte(color->g) << 8) | (byte(color->b) << 16);
}

D2D1_COLOR_F* MakeClampedColorF(D2D1_COLOR_F* out, float r, float g, float b, float a) {
    const auto clamp = [](float v) { return v < 0 ? 0.0f : std::min(v, 1.0f); };
    *out = {clamp(r), clamp(g), clamp(b), clamp(a)};
    return out;
}

// Red and blue sit the other way round than in a COLORREF: opaque yellow is 0xFFFFFF00 here and
// 0x0000FFFF there.
DWORD* ColorFToARGB(const D2D1_COLOR_F* color, DWORD* out) {
    const auto byte = [](float v) { return static_cast<DWORD>(RoundHalfAway(v * 255.0) & 0xFF); };
    *out = (byte(color->a) << 24) | (byte(color->r) << 16) | (byte(color->g) << 8) | byte(color->b);
    return out;
}

// The components go in by value, so writing the result over the same colour is fine.
void ClampColorF(D2D1_COLOR_F* color) { MakeClampedColorF(color, color->r, color->g, color->b, color->a); }
