/*
 * Builds a label and three radio buttons from one table whose order fixes everything: entry i
 * becomes button i, with id kFirstId + i and mode i. Create has to come before Layout, which only
 * moves the controls, while Show and ModeOf translate between a mode and its button.
 */
#include "imageview/tools/mask_mode_row.h"

#include <algorithm>

#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
struct ModeButton {
    const wchar_t* image;
    const wchar_t* key;
    const wchar_t* tip;
};
constexpr ModeButton kModes[3] = {{L"mask_mode_add", L"[Shift]", L"IDS_TOOLTIP_MASKMODE_ADD"},
                                  {L"mask_mode_sub", L"[Alt]", L"IDS_TOOLTIP_MASKMODE_SUBSTRACT"},
                                  {L"mask_mode_int", L"[Ctrl]", L"IDS_TOOLTIP_MASKMODE_INTERSECT"}};
}  // namespace

BOOL CMaskModeRow::Create(CWnd* parent) {
    const auto text = [](const wchar_t* key) { return std::wstring(localization::dictionary::LookupText(key)); };
    const RECT away{-100, 0, -10, 10};
    if (!label.Create((text(L"IDS_MODE") + L":").c_str(), SS_LEFT | SS_CENTERIMAGE, away, parent, 0xFFFF)) return FALSE;
    for (int i = 0; i < 3; ++i) {
        if (!buttons[i].Create(kModes[i].image, away, parent, kFirstId + i)) return FALSE;
        buttons[i].SetToolTipText((std::wstring(kModes[i].key) + text(kModes[i].tip)).c_str());
    }
    return TRUE;
}

int CMaskModeRow::Layout(int y, int cx, ThemeFontSet* fs) {
    const int row = fs->metrics[3], m = fs->metrics[5];
    label.MoveWindow(m, y, std::max(1, cx - 2 * m - 3 * row), row, TRUE);
    // Button i starts 3 - i row heights left of the right margin. With cx 200, m 8 and row 20 they
    // start at 132, 152 and 172, and the label's 124 pixels end where the first begins.
    for (int i = 0; i < 3; ++i) buttons[i].MoveWindow(cx - m - (3 - i) * row, y, row, row, TRUE);
    return y + row;
}

void CMaskModeRow::Show(int mode) {
    if (mode >= 0 && mode < 3 && buttons[mode].m_hWnd) buttons[mode].SetCheck(1);
}

int CMaskModeRow::ModeOf(UINT id) { return id >= kFirstId && id < kFirstId + 3 ? int(id - kFirstId) : -1; }

}  // namespace LVCTRL
