#include "app/jobs/worker_wait.h"

#include "platform/window/ui_loop.h"
#include "ui/framework/dpi_context.h"

namespace LVCTRL {

namespace {

constexpr int kMinSide = 10;  // 96-DPI pixels
constexpr int kPumpPeriodMs = 100;

}  // namespace

void CWorkerWait::SetWindows(CWnd* main_window, std::function<CWnd*()> centre_window) {
    main_window_ = main_window;
    centre_window_ = std::move(centre_window);
}

bool CWorkerWait::RunOnWorker(CImageProcessThread& worker, UINT message, WPARAM wParam, const void* request,
                              int steps, unsigned wait_ms) {
    StartProgress(steps);
    if (!worker.PostRequest(message, wParam, request)) return false;
    WaitForWorker(wait_ms);
    return true;
}

void CWorkerWait::WaitForWorker(unsigned milliseconds) {
    if (WaitProgressDone(static_cast<int>(std::min(milliseconds, 0x7FFFFFFFu)))) return;
    ShowProgressPopup();
}

RECT CWorkerWait::PopupRect() {
    CWnd* centre = centre_window_ ? centre_window_() : nullptr;
    if (!centre || !centre->m_hWnd) centre = main_window_;
    RECT area{0, 0, 0, 0};
    if (centre && centre->m_hWnd) centre->GetWindowRect(&area);
    const WND_DPI_CONTEXT* context = GetWndDpiContext(main_window_);
    const int min_side = dynamic_cast<CBaseWnd*>(main_window_) ? context->font_set->ScaleX(kMinSide) : kMinSide;
    return ProgressPopupRect(area, *context->font_set, min_side);
}

void CWorkerWait::ShowProgressPopup() {
    CWnd* owner = main_window_ && main_window_->m_hWnd ? main_window_ : nullptr;
    if (owner) owner->EnableWindow(FALSE);
    if (popup_.m_hWnd) popup_.DestroyWindow();

    platform::window::ModalLoop loop;
    popup_.on_destroyed = [&loop] { loop.Exit(0); };
    if (popup_.CreateWndEx(WS_POPUP | WS_VISIBLE, 0, PopupRect(), L"ProgressWnd", owner, 0) && popup_.m_hWnd) {
        if (loop.Run() < 0) {
            // WM_QUIT ended the loop, but the worker still writes into the sender's
            // request: wait for it (the popup's timer no longer runs, so the flag stays
            // as the worker left it), then pass the quit on.
            popup_.on_destroyed = nullptr;
            while (!WaitProgressDone(kPumpPeriodMs)) {
            }
            popup_.DestroyWindow();
            ::PostQuitMessage(0);
        }
    } else {
        SleepUntilDone();
    }
    popup_.on_destroyed = nullptr;
    if (owner) owner->EnableWindow(TRUE);
}

void CWorkerWait::SleepUntilDone() {
    while (!WaitProgressDone(kPumpPeriodMs)) platform::window::PumpMessages();
}

}  // namespace LVCTRL
