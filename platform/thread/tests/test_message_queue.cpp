/*
 * Exercises the message queues through their public calls: ids, queue lifetime, filtering,
 * waiting, and posts between threads. Most cases run on threads of their own, because a queue
 * stays with its thread and would carry messages from one test into the next. In the tests with a
 * separate receiver, that thread creates its queue first and publishes its id second, and the
 * senders spin until the id is non-zero. Results the receiver writes to plain variables are read
 * only after it is joined.
 */
#include "platform/thread/message_queue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using platform::ThreadMessage;
using Clock = std::chrono::steady_clock;

// Runs f on a fresh std::thread (a thread with no queue yet) and waits for it.
template <class F>
void OnFreshThread(F f) {
    std::thread(f).join();
}

// Each thread writes its own element of a vector that is no longer resized, so the writes need no
// lock.
TEST(MessageQueue, ThreadIdsAreDistinctAndNeverZero) {
    std::vector<DWORD> ids(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&ids, i] { ids[i] = platform::GetCurrentThreadId(); });
    }
    for (auto& t : threads) t.join();
    ids.push_back(platform::GetCurrentThreadId());
    // A repeated id would collapse in the set and make it smaller than the list of nine.
    std::set<DWORD> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct.count(0u), 0u);
    EXPECT_EQ(platform::GetCurrentThreadId(), ids.back());  // stable per thread
}

// Asking for the id does not create a queue, so the first post has nowhere to go even though the
// thread posts to itself.
TEST(MessageQueue, PostFailsWithoutQueue) {
    OnFreshThread([] {
        const DWORD me = platform::GetCurrentThreadId();
        EXPECT_FALSE(platform::PostThreadMessage(me, WM_USER, 0, 0));
        platform::CreateMessageQueue();
        EXPECT_TRUE(platform::PostThreadMessage(me, WM_USER, 0, 0));
        platform::CreateMessageQueue();  // a second call keeps the queue and its messages
        ThreadMessage m{};
        EXPECT_TRUE(platform::PeekThreadMessage(m, 0, 0, true));
    });
    // Ids count up from 1, so no thread of this test program gets near this one.
    EXPECT_FALSE(platform::PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));
}

// The id is still known after the join, but the thread-local holder has taken the queue out of the
// registry by then.
TEST(MessageQueue, QueueGoesWithItsThread) {
    DWORD id = 0;
    OnFreshThread([&id] {
        platform::CreateMessageQueue();
        id = platform::GetCurrentThreadId();
    });
    EXPECT_FALSE(platform::PostThreadMessage(id, WM_USER, 0, 0));
}

TEST(MessageQueue, PeekFiltersAndKeepsOrder) {
    OnFreshThread([] {
        const DWORD me = platform::GetCurrentThreadId();
        platform::CreateMessageQueue();
        const UINT posted[] = {WM_USER + 5, WM_USER + 1, WM_USER + 9, WM_USER + 2};
        // Both payloads derive from the number, so a mix-up between messages shows: with WM_USER
        // at 1024, WM_USER + 5 carries 10290 and -1029.
        for (UINT m : posted) ASSERT_TRUE(platform::PostThreadMessage(me, m, m * 10, -static_cast<LPARAM>(m)));

        struct Case {
            const char* name;
            UINT first, last;
            bool remove;
            bool found;
            UINT message;
        };
        // The rows run in order on one queue and depend on each other. It starts as +5, +1, +9,
        // +2; looking changes nothing, and the takes leave +5, +9, +2, then +5, +9, then +5, then
        // nothing. Moving or adding a row changes what the later ones find.
        const Case cases[] = {
            {"any, look only", 0, 0, false, true, WM_USER + 5},
            {"range, look only", WM_USER + 1, WM_USER + 2, false, true, WM_USER + 1},
            {"range, take", WM_USER + 1, WM_USER + 2, true, true, WM_USER + 1},
            {"same range again gives the next", WM_USER + 1, WM_USER + 2, true, true, WM_USER + 2},
            {"range now empty", WM_USER + 1, WM_USER + 2, true, false, 0},
            {"single message range", WM_USER + 9, WM_USER + 9, true, true, WM_USER + 9},
            {"any, take the rest", 0, 0, true, true, WM_USER + 5},
            {"queue empty", 0, 0, false, false, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ThreadMessage m{};
            // ASSERT stops at the first wrong row, since the rows after it would start from a
            // different queue.
            ASSERT_EQ(platform::PeekThreadMessage(m, c.first, c.last, c.remove), c.found);
            if (c.found) {
                EXPECT_EQ(m.message, c.message);
                EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.message) * 10);
                EXPECT_EQ(m.lParam, -static_cast<LPARAM>(c.message));
            }
        }
    });
}

// The first wait also creates the queue, which is why the thread can post to itself further down
// without calling CreateMessageQueue.
TEST(MessageQueue, WaitReportsWaitingMessageOrTimeOut) {
    OnFreshThread([] {
        const auto t0 = Clock::now();
        EXPECT_EQ(platform::WaitThreadMessage(30), 1);
        // Allows one millisecond less than the time-out asked for.
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(29));
        EXPECT_EQ(platform::WaitThreadMessage(0), 1);
        ASSERT_TRUE(platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_USER, 0, 0));
        EXPECT_EQ(platform::WaitThreadMessage(0), 0);
        EXPECT_EQ(platform::WaitThreadMessage(-1), 0);  // still there: waiting does not take it
    });
}

TEST(MessageQueue, PostFromAnotherThreadWakesWaiter) {
    // Zero stands for "not ready", which works because no thread has id 0.
    std::atomic<DWORD> receiver_id{0};
    std::atomic<int> wait_result{-5};
    ThreadMessage got{};
    std::thread receiver([&] {
        platform::CreateMessageQueue();
        // Published after the queue exists; the other way round, the post could come too early and
        // return false.
        receiver_id = platform::GetCurrentThreadId();
        wait_result = platform::WaitThreadMessage(-1);
        platform::PeekThreadMessage(got, 0, 0, true);
    });
    while (receiver_id.load() == 0) std::this_thread::yield();
    // Gives the receiver time to block, so that the post has to wake it. The result does not
    // depend on it: a message posted earlier is found by the wait's first check.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(platform::PostThreadMessage(receiver_id, WM_USER + 7, 1, 2));
    receiver.join();
    EXPECT_EQ(wait_result.load(), 0);
    EXPECT_EQ(got.message, WM_USER + 7);
}

TEST(MessageQueue, GetWaitsForRangeAndReportsQuit) {
    std::atomic<DWORD> receiver_id{0};
    std::vector<ThreadMessage> got;
    // Starts as true, so that only a false from GetThreadMessage can satisfy the last check.
    bool quit_result = true;
    std::thread receiver([&] {
        platform::CreateMessageQueue();
        receiver_id = platform::GetCurrentThreadId();
        ThreadMessage m{};
        // Only the second message is in range; the first stays queued.
        if (platform::GetThreadMessage(m, WM_USER + 2, WM_USER + 2)) got.push_back(m);
        // Takes the oldest message left, the WM_USER + 1 that the range above passed over, whether
        // or not WM_QUIT has arrived yet.
        if (platform::GetThreadMessage(m, 0, 0)) got.push_back(m);
        quit_result = platform::GetThreadMessage(m, 0, 0);
        // Pushed without a condition: GetThreadMessage fills m for WM_QUIT too, though it returns
        // false.
        got.push_back(m);
    });
    while (receiver_id.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(platform::PostThreadMessage(receiver_id, WM_USER + 1, 0, 0));
    ASSERT_TRUE(platform::PostThreadMessage(receiver_id, WM_USER + 2, 0, 0));
    ASSERT_TRUE(platform::PostThreadMessage(receiver_id, WM_QUIT, 0, 0));
    receiver.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_USER + 2);
    EXPECT_EQ(got[1].message, WM_USER + 1);
    EXPECT_EQ(got[2].message, WM_QUIT);
    EXPECT_FALSE(quit_result);
}

// Order is promised within one sender only; the four streams may interleave in any way. wParam
// names the sender and lParam counts its messages, so each list must read 0 to 499.
TEST(MessageQueue, ManySendersKeepEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::atomic<DWORD> receiver_id{0};
    std::vector<std::vector<LPARAM>> by_sender(kSenders);
    std::thread receiver([&] {
        platform::CreateMessageQueue();
        receiver_id = platform::GetCurrentThreadId();
        ThreadMessage m{};
        // The count is tested first, so after message 2000 the loop ends instead of blocking in
        // another GetThreadMessage.
        for (int i = 0; i < kSenders * kEach && platform::GetThreadMessage(m, 0, 0); ++i) {
            by_sender[m.wParam].push_back(m.lParam);
        }
    });
    while (receiver_id.load() == 0) std::this_thread::yield();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) platform::PostThreadMessage(receiver_id, WM_USER, s, i);
        });
    }
    for (auto& t : senders) t.join();
    receiver.join();
    for (int s = 0; s < kSenders; ++s) {
        ASSERT_EQ(by_sender[s].size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(by_sender[s][i], i);
    }
}

// The out-of-memory handler asks for the thread's id on any thread, when nothing more can
// be had: the first ask on a thread must not allocate (a failed allocation of the C
// library's thread-exit list ends the process).
TEST(MessageQueueDeathTest, AThreadsFirstIdComesWhenMemoryHasRunOut) {
    // The threadsafe style runs the statement in a freshly started copy of the test program, so
    // the memory limit and the early exit do not touch the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        std::thread([] {
            // The first field of statm is the program's whole virtual size in pages. It is read
            // before the limit is set, as opening a file needs memory itself.
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            // RLIMIT_AS counts bytes of address space, so the pages are converted; the cap then
            // leaves 16 MiB to use up.
            const rlim_t in_use = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
            const rlimit cap{in_use + (rlim_t{16} << 20), in_use + (rlim_t{16} << 20)};
            // Status 2 marks a failed set-up, apart from status 1 for an id of 0.
            if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
            // Every block holds the next: the list needs no memory of its own.
            void* held = nullptr;
            // Large blocks use up the space quickly, and the smaller sizes then fill the gaps they
            // leave. The smallest, 16 bytes, still has room for the link.
            for (const size_t size : {size_t{1} << 16, size_t{256}, size_t{16}})
                while (void* block = std::malloc(size)) {
                    *static_cast<void**>(block) = held;
                    held = block;
                }
            // _Exit ends the process without running destructors or exit handlers, which might ask
            // for memory that is no longer there.
            std::_Exit(platform::GetCurrentThreadId() != 0 ? 0 : 1);
        }).join(),
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
