/*
 * Compares the reported processor count, memory and priority levels with what the system calls say
 * directly. Settings that belong to a thread, such as affinity and nice value, are changed on
 * short-lived threads so that the test thread keeps its own. The processor override and the
 * recorded UI thread are process-wide, so they outlast the thread that sets them.
 */
#include "platform/thread/system_info.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/thread/message_queue.h"

namespace {

TEST(SystemInfo, ProcessorCountFollowsAffinity) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(platform::GetProcessorCount(), static_cast<unsigned>(CPU_COUNT(&set)));

    // A thread limited to one processor sees one.
    int first = -1;
    // Picks a processor from the current mask, since processor 0 may not be in it.
    for (int c = 0; c < CPU_SETSIZE && first < 0; ++c) {
        if (CPU_ISSET(c, &set)) first = c;
    }
    ASSERT_GE(first, 0);
    unsigned seen = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // Affinity id 0 means the calling thread. If the change is refused, seen stays 0 and the
        // check below fails.
        if (sched_setaffinity(0, sizeof one, &one) == 0) seen = platform::GetProcessorCount();
    }).join();
    EXPECT_EQ(seen, 1u);
}

TEST(SystemInfo, ProcessorCountOverride) {
    const unsigned real = platform::GetProcessorCount();
    platform::SetProcessorCountOverride(3);
    EXPECT_EQ(platform::GetProcessorCount(), 3u);
    platform::SetProcessorCountOverride(64);
    EXPECT_EQ(platform::GetProcessorCount(), 64u);
    // Zero removes the override; left at 64, it would reach the tests that run later in the same
    // process.
    platform::SetProcessorCountOverride(0);
    EXPECT_EQ(platform::GetProcessorCount(), real);
}

TEST(SystemInfo, AvailableMemoryWithinPhysical) {
    const uint64_t available = platform::GetAvailableMemory();
    // Total physical memory is the upper bound, whichever of the sources gave the available
    // figure.
    const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, physical);
}

TEST(SystemInfo, SetPriorityLevelOnCallingThread) {
    errno = 0;
    const int base_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    std::thread([&] {
        EXPECT_EQ(platform::GetThreadPriorityLevel(), THREAD_PRIORITY_NORMAL);
        platform::SetThreadPriorityLevel(THREAD_PRIORITY_BELOW_NORMAL);
        EXPECT_EQ(platform::GetThreadPriorityLevel(), THREAD_PRIORITY_BELOW_NORMAL);
        // A base of 0 gives 5, and a base of 17 gives 19 rather than 22. Lowering priority needs
        // no privilege, so the exact value can be expected.
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), std::min(19, base_nice + 5));
        platform::SetThreadPriorityLevel(12345);  // not a level: ignored
        EXPECT_EQ(platform::GetThreadPriorityLevel(), THREAD_PRIORITY_BELOW_NORMAL);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), std::min(19, base_nice + 5));
        platform::SetThreadPriorityLevel(THREAD_PRIORITY_HIGHEST);  // may be refused: never fails
        // Only the level is checked here, because it is stored even when the nice value cannot be
        // lowered.
        EXPECT_EQ(platform::GetThreadPriorityLevel(), THREAD_PRIORITY_HIGHEST);
    }).join();
    // Other threads are untouched.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), base_nice);
}

TEST(SystemInfo, UiThreadIsTheRecordedOne) {
    DWORD recorded = 0;
    std::thread([&] {
        platform::RecordUiThread();
        recorded = platform::GetCurrentThreadId();
    }).join();
    // The recorded thread has ended by now, but its id stays on record until another thread
    // replaces it.
    EXPECT_EQ(platform::GetUiThreadId(), recorded);
    platform::RecordUiThread();
    EXPECT_EQ(platform::GetUiThreadId(), platform::GetCurrentThreadId());
}

}  // namespace
