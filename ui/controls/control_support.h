// What the controls share: the device unit of a DPI, whether a control is disabled
// (itself or an enclosing child window), painting at once, and the messages they send
// their parents.
#pragma once

#include "platform/window/wnd.h"

namespace LVCTRL {

// One device pixel line: 1 at 96 DPI, else DPI / 96 rounded half away from zero.
int DeviceUnit(UINT dpi);
// The window or an ancestor, walking up while WS_CHILD, is disabled.
bool IsDisabledInTree(const CWnd* wnd);
// Invalidates and paints the window now, when it exists and is visible.
void RepaintNow(CWnd* wnd);

// WM_COMMAND (the control's id, code) with the control's window, to its parent.
void NotifyParentCommand(CWnd* control, UINT code);
// WM_NOTIFY with a plain NMHDR of the control, to its parent.
void NotifyParentHeader(CWnd* control, UINT code);
// WM_HSCROLL or WM_VSCROLL to the parent: wParam = low 16 bits of the position << 16 |
// code (the field wraps: receivers read the control), lParam = the control's window.
void NotifyParentScroll(CWnd* control, UINT message, UINT code, int position);

}  // namespace LVCTRL
