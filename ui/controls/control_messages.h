// Notification codes and private messages the controls send their parents and each
// other, with the numbers owners compare.
#pragma once

#include "platform/window/wnd_constants.h"

// IConnectedCtrl::OnConnectedNotify: a linked control's value changed.
constexpr int CC_VALUE_CHANGED = 100;

// WM_NOTIFY from a value edit's inner edit to the value edit.
constexpr UINT NM_LV_VALUEEDIT_MOUSEENTER = 107;
constexpr UINT NM_LV_VALUEEDIT_MOUSELEAVE = 108;
constexpr UINT NM_LV_VALUEEDIT_STEP = 109;  // VALUE_STEP_NMHDR
constexpr UINT NM_LV_VALUEEDIT_CHAR = 110;  // Enter or Escape
// WM_NOTIFY from a value edit to its parent.
constexpr UINT NM_LV_VALUE_SETFOCUS = 111;   // editing started
constexpr UINT NM_LV_VALUE_CHANGED = 112;    // typed or stepped
constexpr UINT NM_LV_VALUE_KILLFOCUS = 113;  // editing ended; the text shows the final value

// A CPushButton with a drop-down menu: the parent fills the menu (lParam: the CMenu)
// before it opens, and hears the chosen command (wParam) after.
constexpr UINT WM_LV_BUTTON_FILLMENU = WM_USER + 8;
constexpr UINT WM_LV_BUTTON_MENUCMD = WM_USER + 9;
