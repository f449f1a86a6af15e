// Private messages and notification codes between the panels, their hosts and the
// windows that own them, with the numbers owners compare.
#pragma once

#include "platform/window/wnd_constants.h"
#include "ui/framework/framework_messages.h"

// A sub-panel is done (wParam: its control id, lParam: its window).
constexpr UINT WM_LV_SUBPANEL_DONE = WM_USER + 5;
// An accordion title's switch turned on or off (to the sub-panel; to the title itself:
// show the state without telling the sub-panel).
constexpr UINT WM_LV_TITLE_SWITCH_ON = WM_USER + 14;
constexpr UINT WM_LV_TITLE_SWITCH_OFF = WM_USER + 15;
// Recompute a sub-panel's height (posted when asked from another thread).
constexpr UINT WM_LV_UPDATE_HEIGHT = WM_USER + 16;

// WM_NOTIFY codes (NM_LV_SIZE_CHANGED 0x65 is the framework's).
constexpr UINT NM_LV_BAR_CHANGED = 0x66;      // an edge panel moved, resized, showed or hid
constexpr UINT NM_LV_EXPANDED = 0x67;         // a collapsible part opened or followed its child
constexpr UINT NM_LV_COLLAPSED = 0x68;        // a collapsible part closed
constexpr UINT NM_LV_TITLE_EXPANDED = 0x69;   // an accordion section opened or changed height
constexpr UINT NM_LV_TITLE_COLLAPSED = 0x6A;  // an accordion section closed
