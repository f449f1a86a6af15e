// The user-interface thread's wait for the worker. It sleeps on the progress's done
// flag for the given time, so a short job returns with nothing shown and the main
// window never disabled; a longer one brings up the progress popup over the centre
// window, disables the main window and runs a nested loop, which keeps painting and
// handling what is posted, until the worker is done. No processor time is spent
// polling. One job at a time: the shared progress's done flag ends the wait, so a
// second job started inside the first one's wait would end the wrong wait.
#pragma once

#include <functional>

#include "app/jobs/progress_wnd.h"
#include "app/jobs/work_thread.h"

namespace LVCTRL {

class CWorkerWait {
public:
    // The main window (disabled while the popup shows, the popup's owner) and the
    // window the popup is centred on (null: the main window).
    void SetWindows(CWnd* main_window, std::function<CWnd*()> centre_window);

    // Runs on the UI thread after each job, once its sender is about to read the
    // results: what was put off while the job ran (a close, a hand-over) may go now.
    void SetJobEndHandler(std::function<void()> handler);
    // Runs when the program quits (WM_QUIT) during a job and the job has not finished
    // within the worker's stop limit. The request still belongs to the worker, so the
    // handler ends the process; should it return, the wait goes on until the job is done.
    void SetAbandonHandler(std::function<void()> handler);

    // What every sender does: starts the shared progress for a job of `steps` steps,
    // posts the request to the worker and waits for it (popup after `wait_ms`). False,
    // without waiting, when the worker does not take the request (it is not running) or
    // another job is still outstanding; the request's out fields are then untouched.
    // Never returns while the worker still holds the request.
    bool RunOnWorker(CImageProcessThread& worker, UINT message, WPARAM wParam, const void* request, int steps,
                     unsigned wait_ms);
    // A job is outstanding (its sender is inside the wait).
    bool Busy() const { return busy_; }

    // Returns when the worker has set the done flag: after up to `milliseconds` asleep,
    // then through ShowProgressPopup.
    void WaitForWorker(unsigned milliseconds);
    // Shows the popup and runs the nested loop until the worker is done.
    void ShowProgressPopup();

    CProgressWnd& Popup() { return popup_; }

private:
    RECT PopupRect();
    // A nested loop until the worker is done; false when the program quit first.
    bool LoopUntilDone();
    void FinishAfterQuit();

    CWnd* main_window_ = nullptr;
    std::function<CWnd*()> centre_window_;
    std::function<void()> job_end_;
    std::function<void()> abandon_;
    CProgressWnd popup_;
    bool busy_ = false;
};

}  // namespace LVCTRL
