/*
 * Shows three groups, red, green and blue, each holding a title, a hue slider and a saturation
 * slider bound to fields of the global adjustments. The kRows table names the field, range and
 * ramp of each row, and the base panel builds the rows from it. CreateChildren, CalcHeight and
 * LayoutChildren all rely on group g owning rows 2g and 2g + 1, so the table order must stay in
 * step with them.
 */
#include "editor/panels/subpanel_color_correction.h"

#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

// The ramps are the colour block's hue and saturation ramps of red, green and blue.
constexpr FIELD_SLIDER_ROW kRows[2 * CSubPanel_ColorCorrect::kGroupCount] = {
    {L"IDS_HUE", -100, 100, 5, &GlobalAdjustments::red_hue, 63, 7},
    {L"IDS_SATURATION", -100, 100, 5, &GlobalAdjustments::red_sat, 64, 15},
    {L"IDS_HUE", -100, 100, 5, &GlobalAdjustments::green_hue, 65, 10},
    {L"IDS_SATURATION", -100, 100, 5, &GlobalAdjustments::green_sat, 66, 18},
    {L"IDS_HUE", -100, 100, 5, &GlobalAdjustments::blue_hue, 67, 12},
    {L"IDS_SATURATION", -100, 100, 5, &GlobalAdjustments::blue_sat, 68, 20},
};
constexpr const wchar_t* kTitleKeys[CSubPanel_ColorCorrect::kGroupCount] = {L"IDS_COLOR_RED", L"IDS_COLOR_GREEN",
                                                                           L"IDS_COLOR_BLUE"};

}  // namespace

CSubPanel_ColorCorrect::CSubPanel_ColorCorrect(IEditorHost* host)
    : CFieldSliderPanel(host, ADJUST_GROUP_COLOR_CORRECTION, kRows) {}

BOOL CSubPanel_ColorCorrect::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CFieldSliderPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    for (LVCTRL::CSplitLine& line : separators) {
        line.style = 2;
        if (!line.Create(0, this)) return FALSE;
    }
    for (int g = 0; g < kGroupCount; ++g) {
        // Each group is a tab group of its own: its title, then its two rows.
        if (!titles[g].Create(L"", SS_LEFT | SS_CENTERIMAGE, away, this, 0xFFFF)) return FALSE;
        titles[g].ModifyStyle(0, WS_GROUP);
        // Four ids are set aside per group of two rows: green (g = 1) starts at id 1004 and takes
        // table rows 2 and 3.
        if (!CreateRows(kFirstSliderId + 4 * g, 2 * g, 2)) return FALSE;
    }
    for (int g = 0; g < kGroupCount; ++g) titles[g].SetWindowText(localization::dictionary::LookupText(kTitleKeys[g]));
    ReloadControls();
    return TRUE;
}

int CSubPanel_ColorCorrect::CalcHeight(ThemeFontSet* fs) {
    // Nine line heights are three titles and six slider rows. The six margins are the top, the
    // bottom and both sides of the two separators. Keep this sum in step with LayoutChildren.
    return 9 * fs->metrics[3] + 6 * fs->metrics[4] + 6 * fs->metrics[5] + 2 * fs->metrics[14];
}

void CSubPanel_ColorCorrect::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFieldSliderPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const int x0 = margin + fs->metrics[8] + 2 * gap;  // where the sliders begin
    int y = margin;
    for (int g = 0; g < kGroupCount; ++g) {
        // Takes back the gap left after the previous group's last row, so that a full margin
        // stands above the line as well as below it.
        if (g > 0) y = separators[g - 1].LayoutAt(y - gap + margin) + margin;
        // The title over the slider column.
        titles[g].MoveWindow(x0, y, std::max(cx - x0 - fs->metrics[9] - margin - gap, 1), R, TRUE);
        y += R + gap;
        for (int r = 2 * g; r < 2 * g + 2; ++r) y = LayoutSliderRow(&rows[r].label, &rows[r].slider, &rows[r].edit, y, cx);
    }
}
