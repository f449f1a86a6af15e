/*
 * Drives NativeThread through start, wait, join, detach and move, and checks what a body finds
 * when it begins. Events hold a body at a known point where a test must act while the thread is
 * surely still running; the other bodies return at once. Values the bodies store are compared
 * after Wait or Join has shown that the body is done.
 */
#include "platform/thread/native_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/sync/manual_reset_event.h"
#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"

namespace {

using platform::ManualResetEvent;
using platform::NativeThread;

TEST(NativeThread, IdAndQueueExistBeforeBodyRuns) {
    // Declared before the thread object, so it is still there when the object is destroyed.
    ManualResetEvent gate;
    std::atomic<DWORD> id_inside{0};
    std::atomic<UINT> first_message{0};
    NativeThread t;
    ASSERT_TRUE(t.Start(
        [&]() -> DWORD {
            gate.Wait(-1);
            id_inside = platform::GetCurrentThreadId();
            platform::ThreadMessage m{};
            if (platform::PeekThreadMessage(m, 0, 0, true)) first_message = m.message;
            return 42;
        },
        THREAD_PRIORITY_NORMAL));
    const DWORD id = t.Id();
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(t.IsHeld());
    EXPECT_FALSE(t.IsCurrent());
    // The body is still held at the gate or has not begun, so this post can only succeed if Start
    // made the queue.
    EXPECT_TRUE(platform::PostThreadMessage(id, WM_USER + 3, 0, 0));
    EXPECT_EQ(t.Wait(20), 1);  // still held at the gate
    gate.Set();
    EXPECT_EQ(t.Wait(10000), 0);
    EXPECT_EQ(t.ExitCode(), 42u);
    EXPECT_EQ(id_inside.load(), id);
    EXPECT_EQ(first_message.load(), WM_USER + 3);
    EXPECT_FALSE(platform::PostThreadMessage(id, WM_USER, 0, 0));  // queue gone with the body
    t.Join();
    EXPECT_FALSE(t.IsHeld());
    EXPECT_EQ(t.Id(), 0u);
    EXPECT_EQ(t.Wait(0), -1);
}

// Holding counts, not running: the first body may have returned by the second Start, which is
// refused all the same until Join.
TEST(NativeThread, SecondStartWhileHeldIsRefused) {
    NativeThread t;
    ASSERT_TRUE(t.Start([] { return DWORD{0}; }, THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(t.Start([] { return DWORD{1}; }, THREAD_PRIORITY_NORMAL));
    t.Join();
    EXPECT_TRUE(t.Start([] { return DWORD{2}; }, THREAD_PRIORITY_NORMAL));
    t.Join();
}

TEST(NativeThread, AppliesPriorityLevelBeforeBody) {
    // getpriority may return -1 as a real nice value, so errno has to be cleared to detect a
    // failure.
    errno = 0;
    const int base_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    // -100 is neither a level nor a nice value, so a body that never ran cannot pass.
    std::atomic<int> level{-100};
    std::atomic<int> nice{-100};
    NativeThread t;
    ASSERT_TRUE(t.Start(
        [&]() -> DWORD {
            level = platform::GetThreadPriorityLevel();
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return 0;
        },
        THREAD_PRIORITY_LOWEST));
    t.Join();
    EXPECT_EQ(level.load(), THREAD_PRIORITY_LOWEST);
    // From a base of 0 the expected value is 10; from 12 it would be 22, which the limit cuts to
    // 19.
    EXPECT_EQ(nice.load(), std::min(19, base_nice + 10));
}

TEST(NativeThread, DetachedThreadRunsToItsEnd) {
    // Shared with the body, because Set may still be finishing on the detached thread when the
    // wait below returns and the test ends. The gate can be a plain local: the body is past it
    // before it sets done.
    auto done = std::make_shared<ManualResetEvent>();
    ManualResetEvent gate;
    {
        NativeThread t;
        ASSERT_TRUE(t.Start(
            [done, &gate]() -> DWORD {
                gate.Wait(-1);
                done->Set();
                return 0;
            },
            THREAD_PRIORITY_NORMAL));
        t.Detach();
        EXPECT_FALSE(t.IsHeld());
        // Opened only after Detach, which proves that the body runs on with no owner.
        gate.Set();
    }
    EXPECT_EQ(done->Wait(10000), 0);
}

TEST(NativeThread, MoveTakesTheThread) {
    NativeThread a;
    ASSERT_TRUE(a.Start([] { return DWORD{5}; }, THREAD_PRIORITY_NORMAL));
    const DWORD id = a.Id();
    NativeThread b;
    b = std::move(a);
    // The moved-from object holds nothing, so its destructor leaves the thread to b.
    EXPECT_FALSE(a.IsHeld());
    EXPECT_EQ(b.Id(), id);
    EXPECT_EQ(b.Wait(10000), 0);
    EXPECT_EQ(b.ExitCode(), 5u);
}

}  // namespace
