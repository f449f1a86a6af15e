// The DPI context of a window tree: the monitor a top-level window (or dialog) is on,
// that monitor's record (colours, profile), the DPI the tree's fonts and metrics are
// built for, and the font set. Children use the context of their top-level window, so
// one change reaches the whole tree. UI thread only.
#pragma once

#include "platform/window/wnd.h"
#include "ui/framework/monitor_profile.h"
#include "ui/framework/theme_fonts.h"

namespace LVCTRL {

struct WND_DPI_CONTEXT {
    RECT window_rect;  // last normal rectangle, screen coordinates
    BOOL zoomed;
    BOOL iconic;
    HMONITOR monitor;  // null until recorded
    MONITOR_PROFILE_INFO* monitor_info;
    UINT dpi_x;
    UINT dpi_y;
    ThemeFontSet* font_set;

    WND_DPI_CONTEXT() { Reset(); }
    // Empty rectangle, no monitor, the primary monitor's record, 96 x 96, the 96-DPI set.
    void Reset();
};

}  // namespace LVCTRL

// The context in use of the nearest CBaseWnd (or the own context of the nearest
// CBaseDialog) from wnd up; else the application's main window's; else a context for
// the primary monitor at 96 DPI.
LVCTRL::WND_DPI_CONTEXT* GetWndDpiContext(CWnd* wnd);
// Records the window's state and monitor; TRUE when the monitor changed. The first
// recording also takes the monitor's DPI and its font set.
BOOL UpdateDpiContextMonitor(LVCTRL::WND_DPI_CONTEXT* context, CWnd* wnd);
// WM_SETFONT of the set's GDI font 5 to the tooltip of wnd and of every CBaseWnd below it.
void SetTooltipFontForTree(CWnd* wnd, ThemeFontSet* font_set);
// Posts WM_LV_DPI_CONTEXT_CHANGED to every descendant (children before their parent)
// and then to wnd.
void PostDpiContextChangedToTree(CWnd* wnd, LVCTRL::WND_DPI_CONTEXT* context);
// Invalidates every descendant, then wnd (no erase).
void InvalidateWndTree(CWnd* wnd);
