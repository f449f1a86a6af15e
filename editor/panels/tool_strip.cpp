/*
 * Keeps a list of tool buttons, lays them out in rows and forwards their clicks to the host as
 * commands. Buttons can be added before the strip has a window, in which case CreateChildren makes
 * theirs, or afterwards, when they are created at once. A button's index in the list gives its
 * control id, so the list order must not change once windows exist.
 */
#include "editor/panels/tool_strip.h"

#include <algorithm>

#include "editor/panels/panel_tips.h"

namespace {
constexpr int kButtonWidth = 32, kButtonHeight = 28;  // at 96 DPI
}

void CToolButtonStrip::AddToolButton(const wchar_t* image, UINT command, const std::wstring& tooltip, int row) {
    auto b = std::make_unique<Button>();
    b->image = image;
    b->command = command;
    b->tooltip = tooltip;
    b->row = row;
    buttons.push_back(std::move(b));
    if (m_hWnd) CreateButton(buttons.size() - 1);
}

int CToolButtonStrip::Rows() const {
    int rows = 0;
    // Rows count from 0, so the highest one decides: buttons in rows 0 and 2 give 3, with the
    // empty row 1 keeping its space.
    for (const auto& b : buttons) rows = std::max(rows, b->row + 1);
    return rows;
}

int CToolButtonStrip::GetFixedHeight(ThemeFontSet* fs) {
    // An empty strip still takes the height of one row.
    const int rows = std::max(Rows(), 1);
    return rows * fs->ScaleY(kButtonHeight) + (rows - 1) * fs->metrics[4] + 2 * fs->metrics[5];
}

BOOL CToolButtonStrip::CreateButton(size_t index) {
    Button& b = *buttons[index];
    if (!b.wnd.Create(b.image.c_str(), {-100, 0, -10, 10}, this, static_cast<UINT>(1000 + index))) return FALSE;
    SetControlTip(&b.wnd, b.tooltip);
    return TRUE;
}

BOOL CToolButtonStrip::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CFixedHeightPanel::CreateChildren(fs, colors)) return FALSE;
    color_index = 19;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!CreateButton(i)) return FALSE;
    return TRUE;
}

void CToolButtonStrip::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CFixedHeightPanel::LayoutChildren(cx, cy, fs);
    const int w = fs->ScaleX(kButtonWidth), h = fs->ScaleY(kButtonHeight), m = fs->metrics[5], g = fs->metrics[4];
    std::vector<int> next_x;
    for (const auto& b : buttons) {
        // Each row keeps its own next x, starting at the margin. With rows 0, 0, 1 the buttons
        // land at m, m + w + g and again m. The resize must precede taking the reference below,
        // which it could invalidate.
        if (static_cast<int>(next_x.size()) <= b->row) next_x.resize(b->row + 1, m);
        int& x = next_x[b->row];
        b->wnd.MoveWindow(x, m + b->row * (h + g), w, h, TRUE);
        x += w + g;
    }
}

BOOL CToolButtonStrip::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Reverses the id given in CreateButton; other ids go to the base class.
    if (id >= 1000 && id < 1000 + buttons.size()) {
        host->SendCommand(buttons[id - 1000]->command);
        return TRUE;
    }
    return CFixedHeightPanel::OnCommand(wParam, lParam);
}
