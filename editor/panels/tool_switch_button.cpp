/*
 * Keeps the on flag and the forced hot image together, and repaints only when a window exists.
 */
#include "editor/panels/tool_switch_button.h"

void CToolSwitchButton::SwitchOn(IEditorHost* host) {
    on = 1;
    host->SwitchOffOtherTools(0);
    host->DetachPickerTools();
    forced_hot = 1;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CToolSwitchButton::ShowOff() {
    on = 0;
    forced_hot = 0;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}
