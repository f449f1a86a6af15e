/*
 * Small helpers for controls: a DPI turned into a line width, a test for disabled ancestors,
 * painting at once, and messages to the parent. The three notify functions do nothing without a
 * window or a parent, and they use SendMessage, so the parent has handled the message when they
 * return.
 */
#include "ui/controls/control_support.h"

#include <cmath>

namespace LVCTRL {

// For example 144 DPI is 1.5 and gives 2, while 120 DPI is 1.25 and gives 1.
int DeviceUnit(UINT dpi) { return dpi == 96 ? 1 : static_cast<int>(std::lround(dpi / 96.0)); }

bool IsDisabledInTree(const CWnd* wnd) {
    for (const CWnd* w = wnd; w && (w->GetStyle() & WS_CHILD); w = w->GetParent())
        if (!w->IsWindowEnabled()) return true;
    return false;
}

void RepaintNow(CWnd* wnd) {
    if (!wnd->m_hWnd || !wnd->IsWindowVisible()) return;
    wnd->InvalidateRect(nullptr, FALSE);
    wnd->UpdateWindow();
}

void NotifyParentCommand(CWnd* control, UINT code) {
    CWnd* parent = control->m_hWnd ? control->GetParent() : nullptr;
    if (!parent) return;
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->GetDlgCtrlID()), static_cast<WORD>(code)),
                        reinterpret_cast<LPARAM>(control->m_hWnd));
}

void NotifyParentHeader(CWnd* control, UINT code) {
    CWnd* parent = control->m_hWnd ? control->GetParent() : nullptr;
    if (!parent) return;
    NMHDR hdr{control->m_hWnd, static_cast<UINT_PTR>(control->GetDlgCtrlID()), code};
    parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void NotifyParentScroll(CWnd* control, UINT message, UINT code, int position) {
    CWnd* parent = control->m_hWnd ? control->GetParent() : nullptr;
    if (!parent) return;
    parent->SendMessage(message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                        reinterpret_cast<LPARAM>(control->m_hWnd));
}

}  // namespace LVCTRL
