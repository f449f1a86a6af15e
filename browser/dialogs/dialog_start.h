// How the browser's dialogs finish opening once their controls exist.
#pragma once

#include "ui/framework/base_dialog.h"
#include "ui/framework/layout_helpers.h"

namespace LVCTRL {

// The control font to every control, the layout, the dialog centred over its owner, and
// the keyboard focus on `focus` (left where it is for null).
inline void LayOutAndCentre(CBaseDialog& dialog, CWnd* focus) {
    SetWndTreeFont(&dialog, TRUE);
    dialog.Relayout();
    dialog.CenterWindow();
    if (focus) dialog.GotoDlgCtrl(focus);
}

}  // namespace LVCTRL
