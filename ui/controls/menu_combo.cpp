/*
 * Implements a choice box whose strings sit in groups and whose choice is the pair selected_group
 * and selected_index, with a negative index for none. A click builds a popup menu from the groups,
 * and ChooseFromMenu turns the returned command back into such a pair. Changes pass through
 * ApplySelection to ShowText, which sets the window text that OnRender draws, may resize the box
 * and notifies the parent. BeginUpdate and EndUpdate hold this back for a batch of changes.
 * CreateChildren empties the groups, so strings have to be added after it has run.
 */
#include "ui/controls/menu_combo.h"

#include <algorithm>
#include <cmath>

#include "platform/window/cursors.h"
#include "platform/window/menu.h"
#include "platform/window/monitors.h"
#include "ui/controls/control_support.h"
#include "ui/controls/dockable_panel.h"
#include "ui/controls/draw_helpers.h"
#include "ui/controls/subpanel.h"

namespace LVCTRL {

namespace {

// The upper half of the screen area all monitors span.
bool InUpperHalf(int screen_y) {
    // With monitors spanning 0 to 2160, a y of 1000 is in the upper half and 1080 is not. Monitors
    // that cannot be queried are skipped; if none answers, the primary screen's height is used.
    LONG top = 0, bottom = 0;
    bool first = true;
    for (HMONITOR m : EnumDisplayMonitors()) {
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(m, &info)) continue;
        top = first ? info.rcMonitor.top : std::min(top, info.rcMonitor.top);
        bottom = first ? info.rcMonitor.bottom : std::max(bottom, info.rcMonitor.bottom);
        first = false;
    }
    if (first) bottom = GetSystemMetrics(SM_CYSCREEN);
    return screen_y - top < (bottom - top) / 2;
}

// Three units at 96 DPI, rounded: 120 DPI gives 3.75 and so 4, 144 DPI gives 4.5 and so 5.
int ScaledThree(UINT dpi) { return dpi == 96 ? 3 : static_cast<int>(std::lround(3.0 * dpi / 96.0)); }

}  // namespace

BOOL CMenuComboBox::Create(const RECT& rect, CWnd* parent, UINT id) {
    RECT r = rect;
    r.bottom = std::max<LONG>(r.bottom, r.top + 10);
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, r, nullptr, parent, id);
}

BOOL CMenuComboBox::CanSelect(int64_t, int64_t) { return TRUE; }

int CMenuComboBox::Unit() { return DeviceUnit(ContextInUse()->font_set->dpi_x); }

// Creates missing groups up to the one named and returns the string's index within its group, or
// -1 for a negative group.
int64_t CMenuComboBox::AddString(const std::wstring& text, int64_t group, bool at_front) {
    if (group < 0) return -1;
    if (static_cast<size_t>(group) >= groups.size()) groups.resize(static_cast<size_t>(group) + 1);
    CComboBoxStringGroup& g = groups[static_cast<size_t>(group)];
    const bool was_empty = g.empty();
    int64_t index;
    if (at_front) {
        g.insert(g.begin(), text);
        index = 0;
        // The chosen string has moved down by one, so the index follows it.
        if (selected_group == group && selected_index >= 0) ++selected_index;
    } else {
        g.push_back(text);
        index = static_cast<int64_t>(g.size()) - 1;
    }
    // With nothing chosen, the first string of an empty group becomes the choice; was_empty is
    // therefore read before the insertion.
    if (selected_index < 0 && was_empty) {
        selected_group = group;
        selected_index = index;
        ApplySelection();
    }
    return index;
}

// The pointer refers into groups and holds only until they change.
const std::wstring* CMenuComboBox::SelectedString() const {
    if (selected_group < 0 || selected_index < 0 || static_cast<size_t>(selected_group) >= groups.size()) return nullptr;
    const CComboBoxStringGroup& g = groups[static_cast<size_t>(selected_group)];
    return static_cast<size_t>(selected_index) < g.size() ? &g[static_cast<size_t>(selected_index)] : nullptr;
}

void CMenuComboBox::ShowText(bool notify) {
    const std::wstring* chosen = SelectedString();
    SetWindowText(chosen ? *chosen : std::wstring());
    InvalidateRect(nullptr, FALSE);
    if (auto_size) AutoSizeToText(ContextInUse()->font_set, keep_left_edge, maximum_width);
    if (notify && !silent) NotifyParentCommand(this, CBN_SELCHANGE);
}

// While locked, or before the window exists, only the pair changes; EndUpdate makes up for the
// locked case.
void CMenuComboBox::ApplySelection() {
    if (locked || !m_hWnd) return;
    ShowText(true);
}

// Does not nest: a second call would overwrite the saved pair and hide earlier changes from
// EndUpdate.
void CMenuComboBox::BeginUpdate() {
    locked = 1;
    saved_index = selected_index;
    saved_group = selected_group;
}

void CMenuComboBox::EndUpdate() {
    locked = 0;
    // Compares positions, not texts. If the pair is the same, the text is still refreshed, as the
    // string there may differ, but the parent is not notified.
    if (selected_index != saved_index || selected_group != saved_group) ApplySelection();
    else if (m_hWnd) ShowText(false);
}

// Removes the third group, leaving the first two alone; returns 0 when there is no third.
int CMenuComboBox::RemoveGroup() {
    if (groups.size() <= 2) return 0;
    const int64_t old_count = static_cast<int64_t>(groups.size());
    groups.erase(groups.begin() + 2);
    if (selected_group < 2) return 1;
    // Groups behind the removed one move down by one, so a choice there is renumbered and keeps
    // its string.
    if (selected_group > 2) {
        --selected_group;
    } else {
        // The choice's own group is gone. Of four groups, the one that moved into place 2 takes
        // over; of three, the min gives 1, the last one left. Its first string is chosen, or none
        // if it is empty.
        selected_group = std::min<int64_t>(old_count - 2, 2);
        selected_index = groups[static_cast<size_t>(selected_group)].empty() ? -1 : 0;
    }
    ApplySelection();
    return 1;
}

void CMenuComboBox::AutoSizeToText(ThemeFontSet* fs, BOOL keep_left, int max_width) {
    // Remembered for ShowText, which resizes with it after later text changes.
    maximum_width = max_width;
    const int u = DeviceUnit(fs->dpi_x);
    // The same room for arrows and margin that GetHorzTextMargins reserves on the right.
    const int minimum = (m_hWnd ? u + 2 * arrow_size + 1 : 0) + fs->metrics[4];
    FitToText(fs, keep_left, minimum, max_width);
}

bool CMenuComboBox::ChooseFromMenu(UINT command) {
    if (command == 0) return false;
    // Undoes the numbering j + kGroupStride * i + 1 from OnLButtonDown: command kGroupStride + 3
    // means group 1, index 2. Adding 1 keeps 0 free for a menu closed without a choice.
    const int64_t index = (command - 1) % kGroupStride, group = (command - 1) / kGroupStride;
    if (!CanSelect(index, group)) return false;
    if (static_cast<size_t>(group) >= groups.size() || static_cast<size_t>(index) >= groups[group].size()) return false;
    // Picking the current choice again sends no notice.
    if (index == selected_index && group == selected_group) return false;
    selected_index = index;
    selected_group = group;
    ApplySelection();
    return true;
}

void CMenuComboBox::OnLButtonDown(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonDown(flags, point);
    if (groups.empty()) return;
    CMenu popup;
    popup.CreatePopupMenu();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) popup.AppendMenu(MF_SEPARATOR);
        // Strings at or past kGroupStride are left out, as their command numbers would run into
        // the next group's.
        for (size_t j = 0; j < groups[i].size() && j < static_cast<size_t>(kGroupStride); ++j) {
            std::wstring text;
            // Doubled so that the menu shows the character instead of underlining the next: "R&D"
            // becomes "R&&D".
            for (wchar_t c : groups[i][j]) {
                text += c;
                if (c == L'&') text += L'&';
            }
            FormatChoiceText(text);
            const bool chosen = static_cast<int64_t>(i) == selected_group && static_cast<int64_t>(j) == selected_index;
            popup.AppendMenu(MF_STRING | (chosen ? MF_CHECKED : 0), j + kGroupStride * i + 1, text.c_str());
        }
    }
    RECT r{};
    GetWindowRect(&r);
    const bool below = InUpperHalf(r.top);
    const UINT align = TPM_RIGHTALIGN | TPM_RETURNCMD | TPM_VERPOSANIMATION | (below ? 0 : TPM_BOTTOMALIGN);
    // TrackPopupMenu handles messages while it is open, and OnSetCursor tests this pointer
    // meanwhile. It refers to a local object, so it is cleared right after.
    menu = &popup;
    const UINT command = static_cast<UINT>(popup.TrackPopupMenu(align, r.right, below ? r.bottom : r.top, this));
    menu = nullptr;
    popup.DestroyMenu();
    ChooseFromMenu(command);
}

BOOL CMenuComboBox::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (menu) return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

int CMenuComboBox::OnConnectedNotify(IConnectedCtrl*, int, int*) { return 0; }

void CMenuComboBox::SetHot(int on) {
    if (hot == on) return;
    hot = on;
    RepaintNow(this);
}

void CMenuComboBox::OnMouseEnter(UINT, CPoint) {
    RepaintNow(this);
    SetLinksHot(1);
}

void CMenuComboBox::OnMouseLeave() {
    CD2DBaseWnd::OnMouseLeave();
    RepaintNow(this);
    SetLinksHot(0);
}

UINT CMenuComboBox::GetDrawTextFlags() {
    return DT_RIGHT | DT_END_ELLIPSIS | (prefix ? 0 : DT_NOPREFIX) |
           (multi_line ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
}

// Only the right side makes room for the arrows; without a window or font set no arrow space is
// counted.
void CMenuComboBox::GetHorzTextMargins(int margins[2], ThemeFontSet* fs) {
    margins[0] = 0;
    const int margin = fs ? fs->metrics[4] : 0;
    margins[1] = (m_hWnd && fs ? DeviceUnit(fs->dpi_x) + 2 * arrow_size + 1 : 0) + margin;
}

BOOL CMenuComboBox::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    groups.clear();
    selected_index = selected_group = -1;
    CWnd* parent = GetParent();
    int64_t color = color_index;
    // The colour slot depends on the kind of parent panel; under other parents color_index stays
    // as it is.
    if (dynamic_cast<CSubPanel*>(parent)) color = 20;
    else if (dynamic_cast<CDockablePanel*>(parent)) color = 19;
    if (color != color_index) {
        color_index = color;
        if (IsWindowVisible()) InvalidateRect(nullptr, FALSE);
    }
    return TRUE;
}

// Must run before rendering and measuring, which take the arrow size from here.
void CMenuComboBox::LayoutChildren(int, int, ThemeFontSet* fs) { arrow_size = ScaledThree(fs->dpi_x); }

void CMenuComboBox::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                             ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    std::wstring text = GetWindowText();
    FormatChoiceText(text);
    const bool disabled = IsDisabledInTree(this);
    const D2D1_COLOR_F color = colors->data[disabled ? 43 : (mouse_inside || hot) ? 42 : 41];
    const int u = DeviceUnit(fs->dpi_x), a = arrow_size, g = ScaledThree(fs->dpi_x);
    int margins[2];
    GetHorzTextMargins(margins, fs);
    if (show_text && !text.empty()) {
        const D2D1_RECT_F box{0, 0, static_cast<float>(cx - margins[1]), static_cast<float>(cy)};
        if (disabled)
            DrawTextLayoutColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &box, &color, fs, FALSE);
        else
            DrawShadowedTextColor(&layout_cache, dc, text.c_str(), font_index, GetDrawTextFlags(), &box, &color, fs, colors);
    }
    // With cx 100, cy 20, u 1 and both a and g at 3, the arrows span x 92 to 99, the upper one y 6
    // to 9 and the lower one 12 to 15.
    const float x1 = static_cast<float>(cx - u), x0 = x1 - (2 * a + 1);
    const float y0 = static_cast<float>(u + (cy - 2 * a - g) / 2);
    if (x1 <= x0 || a <= 0) return;
    const D2D1_RECT_F up{x0, y0, x1, y0 + a}, down{x0, y0 + a + g, x1, y0 + 2 * a + g};
    // The offset shadow goes first so that the arrows cover it; a disabled box has none.
    if (!disabled) {
        D2DTransformGuard shift(dc, D2D1::Matrix3x2F::Translation(static_cast<float>(u), static_cast<float>(u)));
        FillArrowTriangleColor(dc, colors->data[44], up, 2);
        FillArrowTriangleColor(dc, colors->data[44], down, 3);
    }
    FillArrowTriangleColor(dc, color, up, 2);
    FillArrowTriangleColor(dc, color, down, 3);
}

}  // namespace LVCTRL
