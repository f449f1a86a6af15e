/*
 * Works out which DPI context governs a window and carries changes of it through a window tree.
 * Lookup climbs the parent chain, while the three tree functions descend through GetChildren and
 * skip a window without a handle together with what is below it. UpdateDpiContextMonitor only
 * records geometry and monitor in the context; it notifies no window, so telling the tree about a
 * change is left to its caller.
 */
#include "ui/framework/dpi_context.h"

#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/base_dialog.h"
#include "ui/framework/base_wnd.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

void WND_DPI_CONTEXT::Reset() {
    window_rect = RECT{};
    zoomed = iconic = FALSE;
    monitor = nullptr;
    monitor_info = GetMonitorProfileInfo(nullptr, FALSE);
    dpi_x = dpi_y = 96;
    font_set = GetThemeFontSet(96, 96);
}

}  // namespace LVCTRL

using LVCTRL::CBaseDialog;
using LVCTRL::CBaseWnd;
using LVCTRL::WND_DPI_CONTEXT;

namespace {

WND_DPI_CONTEXT* ContextOf(CWnd* wnd) {
    if (auto* base = dynamic_cast<CBaseWnd*>(wnd)) return base->ContextInUse();
    if (auto* dialog = dynamic_cast<CBaseDialog*>(wnd)) return &dialog->dpi_context;
    return nullptr;
}

}  // namespace

WND_DPI_CONTEXT* GetWndDpiContext(CWnd* wnd) {
    // A parent that is neither a CBaseWnd nor a CBaseDialog is stepped over.
    for (CWnd* w = wnd; w; w = w->GetParent())
        if (WND_DPI_CONTEXT* c = ContextOf(w)) return c;
    if (auto* main = dynamic_cast<CBaseWnd*>(platform::window::GetMainWindow())) return main->ContextInUse();
    // One object serves every caller that gets this far, so a change made through the returned
    // pointer is seen by the others.
    static WND_DPI_CONTEXT fallback;
    return &fallback;
}

BOOL UpdateDpiContextMonitor(WND_DPI_CONTEXT* context, CWnd* wnd) {
    if (!context || !wnd || !wnd->m_hWnd) return FALSE;
    context->zoomed = wnd->IsZoomed();
    context->iconic = wnd->IsIconic();
    // While the window is maximised or minimised the last normal rectangle is kept, and the
    // monitor below is looked up from that one.
    if (!context->zoomed && !context->iconic) wnd->GetWindowRect(&context->window_rect);
    const RECT& r = context->window_rect;
    // An empty rectangle gives no monitor. A window first seen minimised after Reset still has 0 x
    // 0 here, so null equals the recorded null, FALSE is returned and the next call still counts
    // as the first.
    const HMONITOR monitor =
        (r.right > r.left && r.bottom > r.top) ? MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST) : nullptr;
    if (monitor == context->monitor) return FALSE;
    // Must be read before the monitor is overwritten. On a later move from a 96 DPI monitor to a
    // 144 DPI one, monitor_info is replaced but dpi_x, dpi_y and font_set stay at 96; only the
    // TRUE result tells the caller.
    const bool first = context->monitor == nullptr;
    context->monitor = monitor;
    context->monitor_info = LVCTRL::GetMonitorProfileInfo(monitor, TRUE);
    if (first) {
        context->dpi_x = static_cast<UINT>(context->monitor_info->dpi_x);
        context->dpi_y = static_cast<UINT>(context->monitor_info->dpi_y);
        context->font_set = GetThemeFontSet(context->dpi_x, context->dpi_y);
    }
    return TRUE;
}

void SetTooltipFontForTree(CWnd* wnd, ThemeFontSet* font_set) {
    if (!wnd || !wnd->m_hWnd || !font_set) return;
    if (auto* base = dynamic_cast<CBaseWnd*>(wnd); base && base->tooltip.m_hWnd)
        base->tooltip.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&font_set->gdi_fonts[5]), TRUE);
    for (CWnd* child : wnd->GetChildren()) SetTooltipFontForTree(child, font_set);
}

// The messages are handled after this returns and carry the bare pointer, so the context must
// outlive their handling.
void PostDpiContextChangedToTree(CWnd* wnd, WND_DPI_CONTEXT* context) {
    if (!wnd || !wnd->m_hWnd) return;
    for (CWnd* child : wnd->GetChildren()) PostDpiContextChangedToTree(child, context);
    wnd->PostMessage(WM_LV_DPI_CONTEXT_CHANGED, 0, reinterpret_cast<LPARAM>(context));
}

void InvalidateWndTree(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return;
    for (CWnd* child : wnd->GetChildren()) InvalidateWndTree(child);
    wnd->InvalidateRect(nullptr, FALSE);
}
