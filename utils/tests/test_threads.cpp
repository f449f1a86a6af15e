/*
 * Follows a win32_thread from Start to Stop, Terminate or destruction, mostly through a subclass
 * whose body the test supplies. Start creates a thread that waits for the start event; setting
 * start lets Run begin, setting stop asks the body to return, and done is set at the end. The
 * probe keeps what Run saw in atomics for the test thread to read. Waits on entered and done have
 * a time limit, so a signal that fails to come turns into a test failure.
 */
#include "utils/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"

namespace {

using GS_THREAD::win32_thread;

// A limit, not an expected duration: a passing test moves on as soon as the event is set.
constexpr int kGenerousMs = 10000;

// A thread whose body the test supplies; records what the body saw.
class ProbeThread : public win32_thread {
public:
    // Read by the running thread, so set it before start is set and replace it once no thread can
    // still be inside the old one.
    std::function<DWORD(ProbeThread&, void*)> body;
    std::atomic<int> runs{0};
    std::atomic<int> level_seen{-100};
    std::atomic<int> nice_seen{-100};
    // Shared so that a test can keep a copy and read the flag after the object is gone.
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    win32_signal entered;  // set when Run begins

    // Lets Run begin and waits until it has (stop set at the same time could
    // otherwise end the thread before Run).
    void StartRun() {
        // The reset has to come first: done after start.Set(), it could wipe the signal of a
        // thread already in Run, and the wait would time out.
        entered.Reset();
        start.Set();
        ASSERT_EQ(entered.Wait(kGenerousMs), 0);
    }

    // The stop belongs in this destructor: when a base destructor runs, body and the atomics are
    // already destroyed and a virtual call no longer reaches this Run.
    ~ProbeThread() override {
        Stop();  // Run uses this object's members
        *destroyed = true;
    }

    // entered is set before the levels are read, so after StartRun a test may rely on runs but has
    // to wait for done before reading level_seen or nice_seen.
    DWORD Run(void* param) override {
        ++runs;
        entered.Set();
        level_seen = platform::GetThreadPriorityLevel();
        // On Linux the nice value belongs to the single thread, hence gettid and not the process
        // id.
        nice_seen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        return body ? body(*this, param) : 0;
    }
};

DWORD WaitForStop(ProbeThread& t, void*) {
    while (!t.stop.IsSet()) {
    }
    return 7;
}

TEST(Win32Thread, LifecycleFromStartToStop) {
    ProbeThread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.thread_id, 0u);
    int param = 5;
    void* seen = nullptr;
    t.body = [&seen](ProbeThread& self, void* p) {
        seen = p;
        return WaitForStop(self, p);
    };
    ASSERT_TRUE(t.Start(&param, THREAD_PRIORITY_NORMAL));
    EXPECT_NE(t.thread_id, 0u);
    EXPECT_TRUE(t.IsRunning());  // waiting for start is running already
    t.StartRun();
    EXPECT_TRUE(t.IsRunning());
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.thread_id, 0u);
    EXPECT_TRUE(t.done.IsSet());
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_EQ(seen, &param);
    t.Stop();  // not running: nothing happens
}

TEST(Win32Thread, DefaultRunReturnsAtOnce) {
    win32_thread t;
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    t.start.Set();
    EXPECT_EQ(t.done.Wait(kGenerousMs), 0);
}

TEST(Win32Thread, BaseIsRunningReadsTheEvents) {
    ProbeThread t;
    t.body = WaitForStop;
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    // The qualified call picks the base version, which gives false here, while the lifecycle test
    // expects true from the derived one at the same point.
    EXPECT_FALSE(t.basic_thread::IsRunning());  // start not set yet
    t.start.Set();
    EXPECT_TRUE(t.basic_thread::IsRunning());
    t.stop.Set();
    ASSERT_EQ(t.done.Wait(kGenerousMs), 0);
    EXPECT_FALSE(t.basic_thread::IsRunning());
}

TEST(Win32Thread, PrioritiesKeptOrNormal) {
    // -1 is a valid nice value, so a failure of getpriority shows only in errno, which has to be
    // cleared first.
    errno = 0;
    const int base_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    struct Case {
        int requested;
        int applied;
    };
    const Case cases[] = {
        {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL},
        {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_NORMAL},
        {7, THREAD_PRIORITY_NORMAL},
        {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL},
        {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST},
        {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_BELOW_NORMAL},
        {THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL},
        {THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_HIGHEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ProbeThread t;
        ASSERT_TRUE(t.Start(nullptr, c.requested));
        EXPECT_EQ(t.priority, c.applied);
        t.start.Set();
        ASSERT_EQ(t.done.Wait(kGenerousMs), 0);
        EXPECT_EQ(t.level_seen.load(), c.applied);
        // The sum is held in the nice range: a base of 18 with an offset of 5 would give 19, not
        // 23.
        const int wanted = std::clamp(base_nice + platform::NiceOffsetOfPriorityLevel(c.applied), -20, 19);
        if (wanted >= base_nice) {
            EXPECT_EQ(t.nice_seen.load(), wanted);  // lowering priority is always allowed
        } else {
            // Raising priority needs a right the test user may lack; the thread then stays at the
            // base value, so both results pass.
            EXPECT_TRUE(t.nice_seen.load() == wanted || t.nice_seen.load() == base_nice);
        }
    }
}

TEST(Win32Thread, StopBeforeStartEndsWithoutRun) {
    ProbeThread t;
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    t.stop.Set();
    EXPECT_EQ(t.done.Wait(kGenerousMs), 0);
    t.start.Set();  // too late: the thread has ended
    t.Stop();
    EXPECT_EQ(t.runs.load(), 0);
    EXPECT_FALSE(t.IsRunning());
}

TEST(Win32Thread, PostingSucceedsBeforeRunIsEntered) {
    ProbeThread t;
    std::vector<platform::ThreadMessage> received;
    t.body = [&received](ProbeThread&, void*) -> DWORD {
        platform::ThreadMessage m;
        while (received.size() < 3 && platform::GetThreadMessage(m, 0, 0)) received.push_back(m);
        return 0;
    };
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_BELOW_NORMAL));
    // Copied because Stop clears thread_id, and the last post needs the id of the ended thread.
    const DWORD id = t.thread_id;
    EXPECT_TRUE(platform::PostThreadMessage(id, WM_USER + 1, 10, 20));
    EXPECT_TRUE(platform::PostThreadMessage(id, WM_USER + 2, 11, 21));
    EXPECT_EQ(t.runs.load(), 0);
    t.start.Set();
    EXPECT_TRUE(platform::PostThreadMessage(id, WM_USER + 3, 12, 22));
    ASSERT_EQ(t.done.Wait(kGenerousMs), 0);
    t.Stop();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, WM_USER + 1);
    EXPECT_EQ(received[0].wParam, 10u);
    EXPECT_EQ(received[0].lParam, 20);
    EXPECT_EQ(received[1].message, WM_USER + 2);
    EXPECT_EQ(received[2].message, WM_USER + 3);
    EXPECT_EQ(received[2].lParam, 22);
    EXPECT_FALSE(platform::PostThreadMessage(id, WM_USER + 4, 0, 0));  // the thread is gone
}

TEST(Win32Thread, AutoDeleteAfterBodyReturns) {
    auto* t = new ProbeThread;
    // Taken before Start, because once start is set the thread may delete the object at any moment
    // and t must not be touched.
    auto destroyed = t->destroyed;
    t->auto_delete = true;
    ASSERT_TRUE(t->Start(nullptr, THREAD_PRIORITY_NORMAL));
    t->start.Set();
    // From here the object belongs to its thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (!*destroyed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(destroyed->load());
}

TEST(Win32Thread, DestructorStopsARunningThread) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> saw_stop{false};
    {
        ProbeThread t;
        destroyed = t.destroyed;
        // saw_stop is written after the wait for stop, so finding it true behind the block shows
        // that the destructor waited for the body to finish.
        t.body = [&saw_stop](ProbeThread& self, void* p) {
            const DWORD r = WaitForStop(self, p);
            saw_stop = true;
            return r;
        };
        ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
        t.StartRun();
    }
    EXPECT_TRUE(destroyed->load());
    EXPECT_TRUE(saw_stop.load());
}

TEST(Win32Thread, StartsAgainAfterDoneButNotWhileRunning) {
    ProbeThread t;
    t.body = WaitForStop;
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    const DWORD first_id = t.thread_id;
    EXPECT_FALSE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));  // still running
    EXPECT_EQ(t.thread_id, first_id);
    t.StartRun();
    t.Stop();
    // A second run needs cleared events: a start or stop left over from the first would release or
    // end the new thread too early.
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_FALSE(t.start.IsSet());  // events were reset
    EXPECT_FALSE(t.stop.IsSet());
    EXPECT_FALSE(t.done.IsSet());
    EXPECT_NE(t.thread_id, first_id);
    t.StartRun();
    t.Stop();
    EXPECT_EQ(t.runs.load(), 2);
}

TEST(Win32Thread, TerminateLetsGoWithoutWaiting) {
    ProbeThread t;
    // gate and finished are destroyed before t, so the lambda that refers to them must have ended
    // and been replaced before the test returns.
    win32_signal gate;
    std::atomic<bool> finished{false};
    t.body = [&](ProbeThread& self, void* p) {
        WaitForStop(self, p);
        gate.Wait(-1);  // keeps running after stop until the test opens the gate
        finished = true;
        return DWORD{0};
    };
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    t.StartRun();
    t.Terminate();  // returns although the body cannot end yet
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.thread_id, 0u);
    EXPECT_TRUE(t.stop.IsSet());
    EXPECT_FALSE(finished.load());
    gate.Set();
    // A new start waits for the abandoned thread before reusing the object.
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_TRUE(finished.load());
    t.body = WaitForStop;  // the old body is no longer in use
    t.start.Set();
    t.Terminate();
    EXPECT_FALSE(t.IsRunning());
    // The destructor waits for the second abandoned thread.
}

TEST(Win32Thread, TerminateOnEndedOrUnstartedThread) {
    ProbeThread t;
    t.Terminate();
    EXPECT_EQ(t.thread_id, 0u);
    ASSERT_TRUE(t.Start(nullptr, THREAD_PRIORITY_NORMAL));
    t.start.Set();
    ASSERT_EQ(t.done.Wait(kGenerousMs), 0);
    t.Terminate();
    EXPECT_EQ(t.thread_id, 0u);
    EXPECT_FALSE(t.IsRunning());
}

}  // namespace
