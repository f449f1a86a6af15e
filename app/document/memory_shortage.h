// What the editor does when an allocation fails: it frees memory by moving undo-history
// images to swap files (and, at the next safe point, by dropping the oldest steps), and
// the allocation is tried again; only when nothing can be freed does it fail, and the
// user is told on the UI thread.
//
// The history belongs to the UI thread. A shortage there pages out one image at once
// (never changing the list in the middle of whatever was allocating); a shortage on
// another thread asks the UI thread to free memory and waits a bounded time for its
// answer, so no other thread ever touches the history.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/base/win_types.h"

class CHistory;

namespace LVCTRL {

class CMemoryShortage {
public:
    using Post = std::function<bool()>;  // posts one message to the UI thread

    // `page_out` posts the message whose handler calls ServicePageOut; `report` the one
    // whose handler calls ShowReport.
    CMemoryShortage(CHistory& history, DWORD ui_thread, Post page_out, Post report,
                    std::function<void()> show_message);
    ~CMemoryShortage();

    // Makes this object the process's handler of failed allocations (null: none).
    static void Install(CMemoryShortage* handler);

    // Any thread: true when memory was freed and the allocation may be tried again.
    bool FreeMemory();
    // The UI thread, from the page-out message: serves the requests and answers the
    // threads that wait.
    void ServicePageOut();
    // The UI thread, from the report message: the out-of-memory message, once for a
    // burst of failures.
    void ShowReport();
    // Nothing could be freed: the report is posted (at most one pending).
    void Report();

    // How long another thread waits for the UI thread.
    std::chrono::milliseconds wait_limit{1000};

private:
    CHistory& history_;
    DWORD ui_thread_;
    Post post_page_out_, post_report_;
    std::function<void()> show_message_;
    std::mutex lock_;
    std::condition_variable served_;
    uint64_t service_count_ = 0;  // services run, under lock_
    uint64_t freed_count_ = 0;    // services that freed memory, under lock_
    bool report_pending_ = false; // under lock_
};

}  // namespace LVCTRL
