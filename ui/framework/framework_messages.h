// Private messages and notification codes between the framework's windows.
#pragma once

#include "platform/window/wnd_constants.h"

constexpr UINT WM_LV_DEFERRED_REPAINT = WM_USER + 3;
constexpr UINT WM_LV_QUERY_DPI_CHANGING = WM_USER + 6;
constexpr UINT WM_LV_DPI_CONTEXT_CHANGED = WM_USER + 7;
// WM_NOTIFY code a child window sends its parent after its size changed.
constexpr UINT NM_LV_SIZE_CHANGED = 0x65;
