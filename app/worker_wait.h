// The user-interface thread's wait for the worker. It sleeps on the progress's done
// flag for the given time, so a short job returns with nothing shown and the main
// window never disabled; a longer one brings up the progress popup over the centre
// window, disables the main window and runs a nested loop, which keeps painting and
// handling what is posted, until the worker is done. No processor time is spent
// polling.
#pragma once

#include <functional>

#include "app/progress_wnd.h"

namespace LVCTRL {

class CWorkerWait {
public:
    // The main window (disabled while the popup shows, the popup's owner) and the
    // window the popup is centred on (null: the main window).
    void SetWindows(CWnd* main_window, std::function<CWnd*()> centre_window);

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
