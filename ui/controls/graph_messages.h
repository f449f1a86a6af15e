// Messages of the histogram window, the curve editor, the HSV field, the colour dialog
// and the colour buttons that open it, with the numbers owners compare.
#pragma once

#include "platform/window/wnd_constants.h"

// Histogram window to its parent; the parent reads the zones and the offset from the window.
constexpr UINT WM_LV_HIST_ZONE_HOVER = WM_USER + 21;
constexpr UINT WM_LV_HIST_ZONE_DRAGSTART = WM_USER + 22;
constexpr UINT WM_LV_HIST_ZONE_DRAGEND = WM_USER + 23;
constexpr UINT WM_LV_HIST_ZONE_DRAG = WM_USER + 24;
constexpr UINT WM_LV_HIST_AUTO_CLICK = WM_USER + 25;
// Histogram window to the application's main window: wParam 1 show, 0 hide the overlay.
constexpr UINT WM_LV_SHOW_SHADOW_CLIPPING = WM_USER + 26;
constexpr UINT WM_LV_SHOW_HIGHLIGHT_CLIPPING = WM_USER + 27;

// Curve editor to its parent; the parent reads the points from the window.
constexpr UINT WM_LV_CURVE_PRESS = WM_USER + 28;
constexpr UINT WM_LV_CURVE_RELEASE = WM_USER + 29;
constexpr UINT WM_LV_CURVE_DRAG = WM_USER + 30;

// HSV field to its parent (WM_NOTIFY); the parent reads hue, saturation and value.
constexpr UINT NM_LV_HSV_CHANGED = 129;
// Colour button to its parent (WM_NOTIFY): a live change or Cancel's restore; OK.
constexpr UINT NM_LV_COLOR_CHANGED = 130;
constexpr UINT NM_LV_COLOR_COMMITTED = 131;

// A colour button opened the colour dialog: to its top-level window and to itself.
constexpr UINT WM_LV_COLORDLG_OPENED = WM_USER + 37;
// Colour dialog to the main window and its owner button; wParam the colour 0xAARRGGBB.
constexpr UINT WM_LV_COLORDLG_CHANGED = WM_USER + 38;
constexpr UINT WM_LV_COLORDLG_OK = WM_USER + 39;
constexpr UINT WM_LV_COLORDLG_CANCEL = WM_USER + 40;
