/*
 * Implements an edit that keeps a bounded integer, and a dialog base that follows the DPI of its
 * monitor and remembers its size. In the edit, typing updates the value through OnChildNotify,
 * while arrow keys and the wheel go through Step and ShowValue, which write the text back. The
 * dialog fills dpi_context during creation and refreshes it on moves and DPI changes; layout takes
 * its fonts from there. OnWindowPosChanged stores the size in 96-DPI units, and ShowWithSavedSize
 * scales it back for the monitor it opens on.
 */
#include "ui/framework/base_dialog.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "platform/window/monitors.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

// ---- the bounded-integer edit ----

void CEditEx::SetMaxValue(int max) {
    // Call it once the window exists, since the text limit and the style are applied to it. The
    // limit is the length of the largest number: a maximum of 250 allows three characters.
    numeric = 1;
    min_value = 0;
    max_value = max;
    const size_t longest = std::max(std::to_wstring(0).size(), std::to_wstring(max).size());
    SetLimitText(static_cast<UINT>(longest));
    ModifyStyle(0, ES_NUMBER);
}

// Writes only a differing text, because SetWindowText raises EN_CHANGE, which runs OnChildNotify
// and reaches the parent. Text is selected only while the edit has the focus.
void CEditEx::ShowValue() {
    const std::wstring text = std::to_wstring(value);
    if (GetWindowText() != text) SetWindowText(text);
    if (GetFocus() == this) {
        SendMessage(EM_SETSEL, 0, -1);
        SendMessage(EM_SCROLLCARET);
    }
    UpdateWindow();
}

void CEditEx::Step(int by) {
    // Added as long long so that a step at INT_MAX cannot overflow before the clamp. With a
    // maximum of 100, 98 plus 5 gives 100.
    const long long next = static_cast<long long>(value) + by;
    value = next < min_value ? min_value : static_cast<int>(std::min<long long>(next, max_value));
    ShowValue();
}

// Without this flag the dialog manager does not select the whole text when the focus arrives by
// Tab.
UINT CEditEx::OnGetDlgCode() { return CEditDef::OnGetDlgCode() & ~DLGC_HASSETSEL; }

void CEditEx::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (numeric && (key == VK_UP || key == VK_DOWN)) {
        Step(key == VK_UP ? 1 : -1);
        return;
    }
    CEditDef::OnKeyDown(key, repeat, flags);
}

BOOL CEditEx::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // Without the focus the wheel leaves the value alone. A delta that completes no notch yields 0
    // and no step.
    if (numeric && GetFocus() == this)
        if (const int notches = wheel_.Add(delta)) Step(notches);
    return CEditDef::OnMouseWheel(flags, delta, point);
}

// Updates only the value and leaves the text as typed, so the caret is not disturbed. With a range
// of 0 to 100, "12a" gives 12, "250" gives 100 and an empty text gives 0.
BOOL CEditEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && numeric) {
        // The leading digits; none counts as 0, an overflow keeps the value.
        const std::wstring text = GetWindowText();
        size_t digits = 0;
        while (digits < text.size() && std::iswdigit(text[digits])) ++digits;
        bool overflow = false;
        long long parsed = 0;
        // Stopping at the first result above INT_MAX also keeps the long long itself from
        // overflowing on very long digit strings.
        for (size_t i = 0; i < digits && !overflow; ++i) {
            parsed = parsed * 10 + (text[i] - L'0');
            overflow = parsed > INT_MAX;
        }
        if (!overflow) value = parsed < min_value ? min_value : static_cast<int>(std::min<long long>(parsed, max_value));
        return FALSE;  // the parent hears of the change too
    }
    return CEditDef::OnChildNotify(message, wParam, lParam, result);
}

BOOL CEditEx::PreTranslateMessage(MSG* msg) {
    if ((GetStyle() & ES_MULTILINE) && msg->message == WM_KEYDOWN) {
        // Returning TRUE keeps the key from being translated and dispatched, so the WM_CHAR sent
        // here is the only one.
        if (msg->wParam == VK_RETURN && (GetStyle() & ES_WANTRETURN)) {
            SendMessage(WM_CHAR, 13);
            return TRUE;
        }
        if (msg->wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
            SendMessage(EM_SETSEL, 0, -1);
            return TRUE;
        }
    }
    return CEditDef::PreTranslateMessage(msg);
}

// Only the filter is used; the dialog is always an open dialog for one or more existing files.
CFileDialogEx::CFileDialogEx(BOOL, const wchar_t*, const wchar_t*, DWORD, const wchar_t* filter, CWnd*)
    : CFileDialog(TRUE, nullptr, nullptr,
                  OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON |
                      OFN_ENABLESIZING,
                  filter, nullptr) {}

// ---- the dialog base ----

CBaseDialog::CBaseDialog(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

void CBaseDialog::LayoutControls(int, int, ThemeFontSet*) {}

void CBaseDialog::Relayout() {
    if (!m_hWnd) return;
    RECT client{};
    GetClientRect(&client);
    LayoutControls(client.right, client.bottom, dpi_context.font_set);
    InvalidateRect(nullptr, FALSE);
}

// FALSE means that this call has not shown the dialog. With a saved size it is centred; the saved
// position is not used.
BOOL CBaseDialog::ShowWithSavedSize() {
    if (!m_hWnd) return FALSE;
    if (saved_width <= 0 && saved_height <= 0) {
        RECT r{};
        GetWindowRect(&r);
        SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        return FALSE;
    }
    CWnd* parent = GetParent();
    HMONITOR monitor = parent ? MonitorFromWindow(parent->m_hWnd, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    int dpi_x = 96, dpi_y = 96;
    GetMonitorDpi(monitor, &dpi_x, &dpi_y);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    // Keeps OnWindowPosChanged from recording the steps below; otherwise a size cut to the work
    // area would replace the saved one. A saved width of 800 becomes 1200 at 144 DPI, or the work
    // area's width if that is smaller.
    placing = TRUE;
    // Both sides scale with the horizontal DPI.
    const int w = std::min<int>(static_cast<int>(std::lrint(saved_width * dpi_x / 96.0)), work.right - work.left);
    const int h = std::min<int>(static_cast<int>(std::lrint(saved_height * dpi_x / 96.0)), work.bottom - work.top);
    SetWindowPos(nullptr, work.left, work.top, w, h, SWP_NOZORDER);
    CenterWindow();
    if (saved_maximized) ShowWindow(SW_SHOWMAXIMIZED);
    ShowWindow(SW_SHOW);
    placing = FALSE;
    return TRUE;
}

BOOL CBaseDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    tooltip.Create(this, 0);
    tooltip.SendMessage(TTM_ACTIVATE, TRUE);
    // A maximum width makes the tooltip honour line breaks in its text; the screen width keeps it
    // from wrapping earlier than needed.
    tooltip.SendMessage(TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
    return result;
}

BOOL CBaseDialog::PreTranslateMessage(MSG* msg) {
    // The tooltip sees the mouse only through these relayed messages; the move itself still goes
    // on to its window.
    if (msg->message == WM_MOUSEMOVE && tooltip.m_hWnd) tooltip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CDialog::PreTranslateMessage(msg);
}

// For a sizable window this message can arrive before WM_NCCREATE, so whichever handler runs first
// fills the DPI context.
void CBaseDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    if (!dpi_context.monitor) UpdateDpiContextMonitor(&dpi_context, this);
}

BOOL CBaseDialog::OnNcCreate(CREATESTRUCTW* cs) {
    if (!dpi_context.monitor) UpdateDpiContextMonitor(&dpi_context, this);
    return CDialog::OnNcCreate(cs);
}

void CBaseDialog::OnDestroy() {
    dpi_context.Reset();
    CDialog::OnDestroy();
}

void CBaseDialog::OnWindowPosChanged(WINDOWPOS* pos) {
    CDialog::OnWindowPosChanged(pos);
    if (UpdateDpiContextMonitor(&dpi_context, this)) PostDpiContextChangedToTree(this, &dpi_context);
    if (placing || !IsWindowVisible()) return;
    // A maximized window updates the flag but not the size, so the last normal size survives for
    // the next opening.
    saved_maximized = dpi_context.zoomed;
    if (dpi_context.zoomed || dpi_context.iconic) return;
    RECT r{};
    GetWindowRect(&r);
    // The inverse of the scaling in ShowWithSavedSize: 1200 pixels at 144 DPI are stored as 800.
    const float scale = 96.0f / static_cast<float>(dpi_context.dpi_x);
    saved_left = static_cast<int>(std::lrint(static_cast<float>(r.left) * scale));
    saved_top = static_cast<int>(std::lrint(static_cast<float>(r.top) * scale));
    saved_width = static_cast<int>(std::lrint(static_cast<float>(r.right - r.left) * scale));
    saved_height = static_cast<int>(std::lrint(static_cast<float>(r.bottom - r.top) * scale));
}

void CBaseDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Skipped while no control exists yet and when minimized, where there is no useful client area
    // to lay out.
    if (type != SIZE_MINIMIZED && GetWindow(GW_CHILD)) Relayout();
}

BOOL CBaseDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_SHOW && tooltip.m_hWnd) {
        *result = 0;
        tooltip.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&dpi_context.font_set->gdi_fonts[5]), TRUE);
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CBaseDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DPICHANGED: {
        const UINT dx = LOWORD(wParam), dy = HIWORD(wParam);
        // A repeat of the present DPI is dropped, without moving to the suggested rectangle.
        if (dx == dpi_context.dpi_x && dy == dpi_context.dpi_y) return 0;
        dpi_context.dpi_x = dx;
        dpi_context.dpi_y = dy;
        dpi_context.font_set = GetThemeFontSet(dx, dy);
        // Stays set during the resize below, so that windows sending WM_LV_QUERY_DPI_CHANGING
        // meanwhile learn its cause. The context already holds the new fonts, which Relayout
        // needs.
        dpi_change = TRUE;
        SetTooltipFontForTree(this, dpi_context.font_set);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        RECT current{};
        GetWindowRect(&current);
        if (suggested) {
            SetWindowPos(nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            // A changed size brings WM_SIZE and so a layout through OnSize. An identical rectangle
            // brings none, yet the new fonts still need one.
            if (EqualRect(current, *suggested)) Relayout();
        }
        dpi_change = FALSE;
        return 0;
    }
    case WM_LV_QUERY_DPI_CHANGING:
        // The answer goes into the sender's int, not into the return value.
        if (lParam) *reinterpret_cast<int*>(lParam) = dpi_change;
        return 0;
    default: return CDialog::WindowProc(message, wParam, lParam);
    }
}

}  // namespace LVCTRL
