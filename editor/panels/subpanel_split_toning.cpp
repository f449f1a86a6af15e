/*
 * Builds the split toning controls as five slider rows bound to adjustment fields, plus two
 * swatches computed from the sliders. The base panel handles reading and storing the values; the
 * overrides here call it first and then repaint the swatches from the slider positions. Creation
 * parks each window off the panel, and LayoutChildren gives it its real place. CalcHeight and
 * LayoutChildren describe the same stack of rows and must change together.
 */
#include "editor/panels/subpanel_split_toning.h"

#include <algorithm>
#include <cmath>

#include "ui/framework/layout_helpers.h"
#include "utils/color_math.h"
#include "utils/dictionary.h"

namespace {

// The order is fixed: UpdateSwatches and LayoutChildren address these rows by index, and
// kBalanceRow must stay the index of the balance entry.
constexpr FIELD_SLIDER_ROW kRows[CSubPanel_SplitTone::kRowCount] = {
    {L"IDS_HUE", 0, 360, 10, &GlobalAdjustments::splittone_hightlight_hue, 39, 4},
    {L"IDS_SATURATION", 0, 100, 5, &GlobalAdjustments::splittone_hightlight_sat, 40, 3},
    {L"IDS_BALANCE", -100, 100, 5, &GlobalAdjustments::splittone_balance, 43, 1},
    {L"IDS_HUE", 0, 360, 10, &GlobalAdjustments::splittone_shadow_hue, 41, 4},
    {L"IDS_SATURATION", 0, 100, 5, &GlobalAdjustments::splittone_shadow_sat, 42, 3},
};

BYTE Byte(double component) { return static_cast<BYTE>(std::clamp(std::nearbyint(component * 255.0), 0.0, 255.0)); }

}  // namespace

COLORREF SplitToneSwatchColor(int hue, int saturation, double value) {
    double r = 0, g = 0, b = 0;
    // The hue slider reaches 360, the same colour as 0, so it is folded before the conversion.
    // Saturation goes from percent to 0..1.
    HSVToRGB(hue >= 360 ? 0 : hue, saturation * 0.01, value, r, g, b);
    // The swatch reads red from the low byte.
    return RGB(Byte(r), Byte(g), Byte(b));
}

CSubPanel_SplitTone::CSubPanel_SplitTone(IEditorHost* host)
    : CFieldSliderPanel(host, ADJUST_GROUP_SPLITTONE, kRows) {}

BOOL CSubPanel_SplitTone::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CFieldSliderPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    if (!highlight_swatch.Create(away, this, kHighlightSwatchId, nullptr) ||
        !shadow_swatch.Create(away, this, kShadowSwatchId, nullptr) ||
        !highlight_title.Create(text(L"IDS_HIGHLIGHT"), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !shadow_title.Create(text(L"IDS_SHADOW"), SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF))
        return FALSE;
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    if (!CreateRows(kFirstSliderId, 0, kRowCount)) return FALSE;
    // Runs last because it needs the slider rows and swatches to exist.
    ReloadControls();
    return TRUE;
}

void CSubPanel_SplitTone::ReloadControls() {
    CFieldSliderPanel::ReloadControls();
    UpdateSwatches();
}

void CSubPanel_SplitTone::WriteSliderValue(LVCTRL::CSlider* slider) {
    CFieldSliderPanel::WriteSliderValue(slider);
    // The base has handled the new value by now. Balance does not enter either swatch colour, and
    // a negative row means the slider is not one of this panel's.
    if (const int row = RowOf(slider); row >= 0 && row != kBalanceRow) UpdateSwatches();
}

void CSubPanel_SplitTone::UpdateSwatches() {
    // A reload can come before the swatches have windows; then there is nothing to colour.
    if (!highlight_swatch.m_hWnd) return;
    highlight_swatch.SetColor(SplitToneSwatchColor(rows[0].slider.position, rows[1].slider.position, 0.75));
    shadow_swatch.SetColor(SplitToneSwatchColor(rows[3].slider.position, rows[4].slider.position, 0.5));
}

int CSubPanel_SplitTone::CalcHeight(ThemeFontSet* fs) {
    // Sums what LayoutChildren stacks: seven lines (two titles, five sliders), four gaps between
    // neighbouring lines, six margins (top, bottom and both sides of each separator) and two
    // separators.
    return 7 * fs->metrics[3] + 4 * fs->metrics[4] + 6 * fs->metrics[5] + 2 * fs->metrics[14];
}

void CSubPanel_SplitTone::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFieldSliderPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const int swatch_width = fs->metrics[6], edit_width = fs->metrics[9];
    const int x0 = margin + fs->metrics[8] + 2 * gap;  // where the sliders begin
    // A title row: the title over the slider column, its swatch lined up with the
    // sliders' right end unless the title is longer.
    const auto title_row = [&](LVCTRL::CLabel& title, LVCTRL::CColorButton& swatch, int y) {
        const int text_width = static_cast<int>(std::ceil(title.MeasureText(fs, title.GetWindowText().c_str())));
        // The larger x wins: a short title leaves the swatch at the right-hand position, a long
        // one pushes it right so that they never overlap.
        const int x = std::max(x0 + gap + text_width, cx - gap - swatch_width - edit_width - margin);
        title.MoveWindow(x0, y, std::max(x - gap - x0, 1), R, TRUE);
        swatch.MoveWindow(x, y, swatch_width, R, TRUE);
        return y + R + gap;
    };
    const auto row = [&](int i, int y) { return LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx); };
    int y = title_row(highlight_title, highlight_swatch, margin);
    y = row(1, row(0, y));
    // The y a row returns already includes the gap below it; that gap is taken back and replaced
    // by the margin before the separator.
    y = separators[0].LayoutAt(y - gap + margin) + margin;
    y = row(kBalanceRow, y);
    y = separators[1].LayoutAt(y - gap + margin) + margin;
    y = title_row(shadow_title, shadow_swatch, y);
    row(4, row(3, y));
}
