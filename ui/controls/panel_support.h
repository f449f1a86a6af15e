// What the panels and their hosts share: a window's rectangle in its parent, resizing
// without moving, and whether the window tree is applying a DPI change.
#pragma once

#include <vector>

#include "platform/window/wnd.h"

namespace LVCTRL {

// The window's rectangle in its parent's client coordinates (screen ones for a top-level
// window); empty without a window.
RECT RectInParent(const CWnd* wnd);
// A new size, keeping the place and the z-order; nothing without a window.
void ResizeWindow(CWnd* wnd, int cx, int cy);
// A new place, keeping the size and the z-order.
void MoveWindowTo(CWnd* wnd, int x, int y, bool repaint = false);
// The top-level window of wnd is applying a DPI change (WM_LV_QUERY_DPI_CHANGING).
bool IsDpiChanging(CWnd* wnd);
// Moves the windows that have one to (their x, y), one below the other from y (those
// already in place stay); returns the bottom of the last.
int StackVertically(const std::vector<CWnd*>& windows, int y);
// The window's height, keeping its place and width; nothing when it already has it.
void SetWindowHeight(CWnd* wnd, int height);
// One pixel line at a DPI: 1 at 96, else DPI / 96 rounded to nearest (ties to even).
int PixelAt(UINT dpi);

}  // namespace LVCTRL
