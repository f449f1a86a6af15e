/*
 * Puts the progress popup over a plain frame window, captures the frame's area of the screen as a
 * PNG and removes both windows. The progress state is set first, then the popup is placed from the
 * frame's client rectangle and fonts; UI settling runs after each window is created, ahead of the
 * capture.
 */
#include "app/tests/popup_screenshot.h"

#include <string>

#include "app/jobs/progress_wnd.h"
#include "platform/window/monitors.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/dpi_context.h"

bool SaveProgressPopupScreenshot(const char* folder) {
    LVCTRL::CBaseWnd frame;
    UINT dpi = 96, dpi_y = 96;
    const POINT origin{40, 40};
    GetDpiForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &dpi, &dpi_y);
    // Integer scaling from 96 DPI: at 144, 640 becomes 960 and 420 becomes 630. The origin stays
    // unscaled.
    const auto scale = [dpi](int v) { return v * static_cast<int>(dpi) / 96; };
    const RECT rect{origin.x, origin.y, origin.x + scale(640), origin.y + scale(420)};
    if (!frame.CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect, L"Progress", nullptr, 0)) return false;
    SettleUi(300);

    LVCTRL::StartProgress(4);
    LVCTRL::SetProgressStep(2);
    LVCTRL::SetProgressPosition(50, 100);
    RECT client{};
    frame.GetClientRect(&client);
    frame.ClientToScreen(&client);
    LVCTRL::CProgressWnd popup;
    const ThemeFontSet* fonts = GetWndDpiContext(&frame)->font_set;
    const RECT popup_rect = LVCTRL::ProgressPopupRect(client, *fonts, fonts->ScaleX(10));
    bool ok = popup.CreateWndEx(WS_POPUP | WS_VISIBLE, 0, popup_rect, L"ProgressWnd", &frame, 0);
    SettleUi(500);
    // A popup that was not created skips the capture, yet the frame below is still destroyed.
    ok = ok && SaveScreenArea(frame.GetFrameWidget(), std::string(folder) + "/progress-popup-" +
                                                          std::to_string(dpi) + ".png");
    if (popup.m_hWnd) popup.DestroyWindow();
    frame.DestroyWindow();
    return ok;
}
