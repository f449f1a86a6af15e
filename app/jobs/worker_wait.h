// The user-interface thread's wait for the worker. It sleeps on the progress's done
// flag for the given time, so a short job returns with nothing shown and the main
// window never disabled; a longer one brings up the progress popup over the centre
// window, disables the main window and runs a nested loop, which keeps painting and
// handling what is posted, until the worker is done. No processor time is spent
// polling.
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

    // What every sender does: starts the shared progress for a job of `steps` steps,
    // posts the request to the worker and waits for it (popup after `wait_ms`). False,
    // without waiting, when the worker does not take the request (it is not running);
    // the request's out fields are then untouched.
    bool RunOnWorker(CImageProcessThread& worker, UINT message, WPARAM wParam, const void* request, int steps,
                     unsigned wait_ms);

    // Returns when the worker has set the done flag: after up to `milliseconds` asleep,
    // then through ShowProgressPopup.
    void WaitForWorker(unsigned milliseconds);
    // Shows the popup and runs the nested loop until the worker is done.
    void ShowProgressPopup();

    CProgressWnd& Popup() { return popup_; }

private:
    RECT PopupRect();
    void SleepUntilDone();

    CWnd* main_window_ = nullptr;
    std::function<CWnd*()> centre_window_;
    CProgressWnd popup_;
};

}  // namespace LVCTRL
