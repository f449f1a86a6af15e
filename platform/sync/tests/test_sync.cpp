/*
 * Tests the event's wait results, its staying set and its destruction by a woken waiter, then the
 * lock's nesting. Other threads play the setter and the rival for the lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sync/manual_reset_event.h"
#include "platform/sync/recursive_lock.h"

namespace {

using platform::ManualResetEvent;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

TEST(ManualResetEvent, WaitResults) {
    struct Case {
        const char* name;
        bool initially_set;
        int timeout_ms;
        int expected;
        double min_ms;
    };
    const Case cases[] = {
        {"set, look only", true, 0, ManualResetEvent::kSignalled, 0},
        {"clear, look only", false, 0, ManualResetEvent::kTimedOut, 0},
        {"set, no limit", true, -1, ManualResetEvent::kSignalled, 0},
        {"clear, 40 ms", false, 40, ManualResetEvent::kTimedOut, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualResetEvent e(c.initially_set);
        const auto t0 = Clock::now();
        EXPECT_EQ(e.Wait(c.timeout_ms), c.expected);
        // The 40 ms case must really wait, with 1 ms of slack; the upper bound catches a wait that
        // overruns its limit.
        EXPECT_GE(MsSince(t0), c.min_ms);
        EXPECT_LT(MsSince(t0), 2000.0 + c.timeout_ms);
    }
}

TEST(ManualResetEvent, StaysSetAcrossWaitsUntilReset) {
    ManualResetEvent e;
    EXPECT_TRUE(e.Set());
    EXPECT_EQ(e.Wait(0), 0);
    EXPECT_EQ(e.Wait(0), 0);
    EXPECT_TRUE(e.Reset());
    EXPECT_EQ(e.Wait(0), 1);
}

TEST(ManualResetEvent, WaiterMayDestroyTheEventOnceWoken) {
    // The setter must be done with the event when the waiter returns.
    for (int i = 0; i < 200; ++i) {
        // A new event each round gives 200 chances for the waiter to return while the setter is
        // still finishing.
        auto* e = new ManualResetEvent;
        std::thread setter([e] { e->Set(); });
        e->Wait(-1);
        // The delete comes before the join, since joining first would hide a late access to the
        // event by Set.
        delete e;
        setter.join();
    }
}

TEST(RecursiveLock, NestsForHolderAndExcludesOthers) {
    platform::RecursiveLock lock;
    lock.Lock();
    lock.Lock();
    bool other_got_it = true;
    // The try runs on another thread because the holder's own would succeed. The join makes the
    // result safe to read.
    std::thread([&] { other_got_it = lock.TryLock(); }).join();
    EXPECT_FALSE(other_got_it);
    lock.Unlock();
    lock.Unlock();
    std::thread([&] {
        other_got_it = lock.TryLock();
        // The thread must give the lock back, as a mutex may not be destroyed while it is held.
        if (other_got_it) lock.Unlock();
    }).join();
    EXPECT_TRUE(other_got_it);
}

}  // namespace
