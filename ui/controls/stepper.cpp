/*
 * Keeps one integer and turns clicks on five child buttons into clamped moves of it. OnCommand
 * changes the value, refreshes which buttons are enabled and then tells the parent, which reads
 * the result from the member. Code that writes the value, the limits or the default directly must
 * call UpdateButtonStates itself, since nothing here watches those fields.
 */
#include "ui/controls/stepper.h"

#include <algorithm>

#include "ui/controls/control_support.h"

namespace LVCTRL {

BOOL CWinPlayerCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
    created = 0;
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, rect,
                       L"WinPlayerCtrl", parent, id);
}

BOOL CWinPlayerCtrl::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    for (UINT i = 0; i < 5; ++i)
        if (!buttons[i].Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | BS_NOTIFY,
                               {0, 0, 1, 1}, this, kFirstButton + i))
            return FALSE;
    const wchar_t* texts[5] = {L"<<", L"<", L"\u25A1", L">", L">>"};
    for (int i = 0; i < 5; ++i) buttons[i].SetWindowText(texts[i]);
    UpdateButtonStates();
    return TRUE;
}

void CWinPlayerCtrl::LayoutChildren(int cx, int cy, ThemeFontSet* font_set) {
    CBaseWnd::LayoutChildren(cx, cy, font_set);
    // The fifth button is created last, so its handle stands for all five.
    if (!buttons[4].m_hWnd) return;
    // The middle button takes the remainder: a width of 103 gives four buttons of 20 and a reset
    // button of 23 starting at 40, with no gap at the right.
    const int w = cx / 5;
    const int left[5] = {0, w, 2 * w, cx - 2 * w, cx - w};
    const int width[5] = {w, w, cx - 4 * w, w, w};
    for (int i = 0; i < 5; ++i) buttons[i].MoveWindow(left[i], 0, width[i], cy, TRUE);
}

void CWinPlayerCtrl::UpdateButtonStates() {
    if (!m_hWnd || !buttons[4].m_hWnd) return;
    const bool on = IsWindowEnabled() != FALSE;
    const bool enable[5] = {value > minimum, value > minimum, value != default_value, value < maximum, value < maximum};
    for (int i = 0; i < 5; ++i) buttons[i].EnableWindow(on && enable[i]);
}

BOOL CWinPlayerCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // BS_NOTIFY makes the buttons send focus codes through WM_COMMAND as well; only clicks may
    // move the value.
    if (HIWORD(wParam) != BN_CLICKED || id < kFirstButton || id >= kFirstButton + 5)
        return CBaseWnd::OnCommand(wParam, lParam);
    // 64-bit arithmetic keeps v + 2 * s from overflowing before the clamp: from 93 with step 5 and
    // maximum 100, the last button computes 103 and stores 100.
    const long long v = value, s = step;
    switch (id - kFirstButton) {
    case 0: value = static_cast<int>(std::max<long long>(minimum, v - 2 * s)); break;
    case 1: value = static_cast<int>(std::max<long long>(minimum, v - s)); break;
    case 2: value = default_value; break;
    case 3: value = static_cast<int>(std::min<long long>(maximum, v + s)); break;
    default: value = static_cast<int>(std::min<long long>(maximum, v + 2 * s)); break;
    }
    UpdateButtonStates();
    NotifyParentCommand(this, BN_CLICKED);
    return TRUE;
}

void CWinPlayerCtrl::OnEnable(BOOL enable) {
    CBaseWnd::OnEnable(enable);  // the stepper and its buttons repaint
    UpdateButtonStates();
}

}  // namespace LVCTRL
