// A manual-reset event: stays set until reset, and a wait does not clear it.
// Safe to share between threads; must outlive every waiter.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

class ManualResetEvent {
public:
    // Results of Wait.
    static constexpr int kSignalled = 0;
    static constexpr int kTimedOut = 1;
    static constexpr int kFailed = -1;

    explicit ManualResetEvent(bool initially_set = false) : set_(initially_set) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    // Sets the event and releases every waiter; true on success.
    bool Set();
    // Clears the event; true on success.
    bool Reset();
    // Waits until the event is set, at most timeout_ms milliseconds (negative: no
    // limit; 0: only looks). 0 set, 1 timed out, -1 failed.
    int Wait(int timeout_ms);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
};

}  // namespace platform
