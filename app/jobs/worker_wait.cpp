/*
 * Hands a request to the worker and keeps the user-interface thread inside the call until the
 * shared progress reports done. The wait has up to three stages: asleep, then a nested loop under
 * the popup, then, if the program quits meanwhile, sleeping again in slices of the stop limit. The
 * sender's request stays valid throughout because no stage returns early.
 */
#include "app/jobs/worker_wait.h"

#include <QTimer>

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

void CWorkerWait::SetJobEndHandler(std::function<void()> handler) { job_end_ = std::move(handler); }

void CWorkerWait::SetAbandonHandler(std::function<void()> handler) { abandon_ = std::move(handler); }

bool CWorkerWait::RunOnWorker(CImageProcessThread& worker, UINT message, WPARAM wParam, const void* request,
                              int steps, unsigned wait_ms) {
    // The nested loop can dispatch something that starts another job; refusing it here keeps
    // StartProgress from resetting the running job's progress.
    if (busy_) return false;
    // Started before posting, since a quick worker could otherwise set the done flag before the
    // start and have it wiped.
    StartProgress(steps);
    if (!worker.PostRequest(message, wParam, request)) return false;
    busy_ = true;
    WaitForWorker(wait_ms);
    // Cleared before the handler runs, so that Busy() is already false inside it.
    busy_ = false;
    if (job_end_) job_end_();
    return true;
}

void CWorkerWait::WaitForWorker(unsigned milliseconds) {
    // The clamp keeps the cast from going negative: 0xFFFFFFFF becomes 0x7FFFFFFF, while 500 stays
    // 500.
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

    bool quit = false;
    bool done = false;
    {
        platform::window::ModalLoop loop;
        popup_.on_destroyed = [&loop, &done](bool job_done) {
            done = job_done;
            loop.Exit(0);
        };
        if (popup_.CreateWndEx(WS_POPUP | WS_VISIBLE, 0, PopupRect(), L"ProgressWnd", owner, 0) && popup_.m_hWnd)
            quit = loop.Run() < 0;
        // The callback refers to the local loop, so it must be gone before the loop is.
        popup_.on_destroyed = nullptr;
    }
    // Without a popup, or with one gone before the job ended (its owner destroyed), the
    // request is still the worker's: the wait goes on.
    if (!quit && !done) quit = !LoopUntilDone();
    if (quit) FinishAfterQuit();
    if (popup_.m_hWnd) popup_.DestroyWindow();
    if (owner) owner->EnableWindow(TRUE);
}

bool CWorkerWait::LoopUntilDone() {
    platform::window::ModalLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&loop] {
        if (IsProgressDone()) loop.Exit(0);
    });
    // The flag is looked at every 100 ms, so the loop may end that much after the job.
    check.start(kPumpPeriodMs);
    return loop.Run() >= 0;
}

void CWorkerWait::FinishAfterQuit() {
    // The program is ending: the job gets the worker's stop limit, as at exit, and then
    // the process ends without waiting for a job that hangs (a dead mount).
    if (!WaitProgressDone(CImageProcessThread::kStopLimitMs) && abandon_) abandon_();
    // Reached with the job unfinished only if the abandon handler is unset or returned; the quit
    // is then posted again for the outer loop.
    while (!WaitProgressDone(CImageProcessThread::kStopLimitMs)) {
    }
    ::PostQuitMessage(0);
}

}  // namespace LVCTRL
