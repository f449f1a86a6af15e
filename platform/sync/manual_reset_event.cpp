/*
 * Keeps a flag under a mutex and wakes waiters through a condition variable. A wait tests the flag
 * without clearing it, so one Set serves later waits until Reset.
 */
#include "platform/sync/manual_reset_event.h"

#include <chrono>
#include <system_error>

namespace platform {

bool ManualResetEvent::Set() {
    // Notified under the lock: a waiter that returns may destroy the event at once.
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = true;
    changed_.notify_all();
    return true;
}

bool ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = false;
    return true;
}

int ManualResetEvent::Wait(int timeout_ms) {
    try {
        std::unique_lock<std::mutex> hold(mutex_);
        if (timeout_ms < 0) {
            changed_.wait(hold, [this] { return set_; });
            return kSignalled;
        }
        // The fixed deadline keeps spurious wakeups from extending the wait; with 0 the flag is
        // still tested.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        return changed_.wait_until(hold, deadline, [this] { return set_; }) ? kSignalled : kTimedOut;
    } catch (const std::system_error&) {
        return kFailed;
    }
}

}  // namespace platform
