/*
 * Hooks the C++ new-handler so that a failed allocation first tries to move undo history out of
 * memory. The handler asks the installed object to free something; returning makes operator new
 * try again, while throwing std::bad_alloc ends the attempt. Threads other than the UI thread post
 * a request and wait on the service counters, which the page-out message advances.
 */
#include "app/document/memory_shortage.h"

#include <atomic>
#include <new>

#include "editor/history.h"
#include "platform/thread/message_queue.h"

namespace LVCTRL {

namespace {

std::atomic<CMemoryShortage*> g_handler{nullptr};
// Freeing memory may allocate itself; a failure inside the handler just fails.
thread_local bool t_in_handler = false;

// Must either free memory or throw, since a plain return makes operator new retry and would loop
// forever when nothing was freed.
void OnAllocationFailure() {
    CMemoryShortage* handler = g_handler.load();
    if (!handler || t_in_handler) throw std::bad_alloc();
    t_in_handler = true;
    bool freed = false;
    try {
        freed = handler->FreeMemory();
        if (!freed) handler->Report();
    } catch (...) {
    }
    t_in_handler = false;
    if (!freed) throw std::bad_alloc();
}

}  // namespace

CMemoryShortage::CMemoryShortage(CHistory& history, DWORD ui_thread, Post page_out, Post report,
                                 std::function<void()> show_message)
    : history_(history), ui_thread_(ui_thread), post_page_out_(std::move(page_out)), post_report_(std::move(report)),
      show_message_(std::move(show_message)) {}

CMemoryShortage::~CMemoryShortage() {
    // Only the installed object unhooks itself; if another handler has replaced it, the exchange
    // fails and that one stays.
    CMemoryShortage* self = this;
    g_handler.compare_exchange_strong(self, nullptr);
    if (g_handler.load() == nullptr) std::set_new_handler(nullptr);
}

void CMemoryShortage::Install(CMemoryShortage* handler) {
    g_handler = handler;
    std::set_new_handler(handler ? &OnAllocationFailure : nullptr);
}

bool CMemoryShortage::FreeMemory() {
    if (platform::GetCurrentThreadId() == ui_thread_) {
        if (history_.PageOutOneSnapshot()) return true;
        // Dropping steps changes the list: only at the next safe point.
        history_.RequestPageOut();
        // Returns false even though the request is posted: this allocation fails, and only later
        // ones gain from the dropped steps.
        if (post_page_out_) post_page_out_();
        return false;
    }
    std::unique_lock<std::mutex> hold(lock_);
    // Read before posting, so an answer that arrives before the wait begins still counts as a
    // change.
    const uint64_t served = service_count_, freed = freed_count_;
    hold.unlock();
    history_.RequestPageOut();
    if (!post_page_out_ || !post_page_out_()) return false;
    hold.lock();
    served_.wait_for(hold, wait_limit, [&] { return service_count_ != served; });
    return freed_count_ != freed;
}

void CMemoryShortage::ServicePageOut() {
    const bool freed = history_.ServicePageOutRequests();
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++service_count_;
        if (freed) ++freed_count_;
    }
    served_.notify_all();
}

void CMemoryShortage::Report() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (report_pending_) return;
        report_pending_ = true;
    }
    if (!post_report_ || !post_report_()) {
        std::lock_guard<std::mutex> hold(lock_);
        report_pending_ = false;
    }
}

void CMemoryShortage::ShowReport() {
    // The flag is cleared only after the message returns, so failures while it is showing post no
    // second report.
    if (show_message_) show_message_();
    std::lock_guard<std::mutex> hold(lock_);
    report_pending_ = false;
}

}  // namespace LVCTRL
