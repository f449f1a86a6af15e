/*
 * Tests a manual-reset signal, a recursive mutex and a reader-writer lock, along with the scope
 * guards that take and release them. The waiting calls share one convention: 0 means the wait was
 * granted, 1 that the time ran out, and a time-out of -1 waits without limit on the reader-writer
 * lock and the signal. Single-threaded tests put a lock into a known state and probe it from
 * outside, often with a time-out of 0, so a refusal shows at once. The threaded tests use short
 * sleeps to let others reach a blocking call, then release them and join before reading the final
 * results.
 */
#include "utils/locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, since a whole-number count would cut 0.95 to 0 and break the
// check against 0.9.
double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Upper bound for anything that should happen "at once" on a loaded machine.
constexpr double kPromptMs = 2000;

TEST(Win32Signal, WaitResults) {
    struct Case {
        const char* name;
        bool set;
        int timeout_ms;
        int expected;
        double min_ms;  // only where the wait is promised
    };
    const Case cases[] = {
        {"set, time-out 0", true, 0, 0, 0},
        {"clear, time-out 0", false, 0, 1, 0},
        {"set, negative time-out returns at once", true, -5, 0, 0},
        {"set, long time-out returns at once", true, 10000, 0, 0},
        {"clear, time-out 60 waits it out", false, 60, 1, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh signal for each row, because a set one would stay set for the rows after it.
        win32_signal s;
        if (c.set) {
            EXPECT_EQ(s.Set(), TRUE);
        }
        const auto t0 = Clock::now();
        EXPECT_EQ(s.Wait(c.timeout_ms), c.expected);
        const double ms = MsSince(t0);
        // The lower bound leaves a millisecond for rounding: a wait of 60 must last at least 59.
        EXPECT_GE(ms, c.min_ms);
        EXPECT_LT(ms, kPromptMs + c.timeout_ms);
    }
}

TEST(Win32Signal, IsSetPollsForAboutAMillisecond) {
    win32_signal s;
    const auto t0 = Clock::now();
    EXPECT_FALSE(s.IsSet());
    // On a clear signal IsSet waits briefly before it answers, so a caller that loops on it does
    // not spin at full speed.
    EXPECT_GE(MsSince(t0), 0.9);
    s.Set();
    EXPECT_TRUE(s.IsSet());
}

TEST(Win32Signal, ManualResetStaysSetUntilReset) {
    win32_signal s;
    s.Set();
    EXPECT_EQ(s.Wait(0), 0);
    EXPECT_EQ(s.Wait(0), 0);  // a wait does not clear it
    EXPECT_EQ(s.Reset(), TRUE);
    EXPECT_EQ(s.Wait(0), 1);
}

TEST(Win32Signal, SetReleasesEveryWaiter) {
    win32_signal s;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        // Only a granted wait is counted. If Set woke a single waiter, the joins below would hang
        // on the other three.
        waiters.emplace_back([&] {
            if (s.Wait(-1) == 0) ++released;
        });
    }
    // Gives the threads time to block. One that starts later than this still passes, because the
    // signal stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), 0);
    s.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 4);
}

TEST(Win32Lock, RecursiveForHolderAndExclusiveBetweenThreads) {
    win32_lock lock;
    lock.Lock();
    // The second Lock would deadlock if the holder could not enter again. Two holds now need two
    // Unlocks.
    lock.Lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        life_lock hold(&lock);
        entered = true;
    });
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());  // still held once
    lock.Unlock();
    // Joining first makes the last check certain, as the other thread has then left its guard.
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(Win32Lock, LifeLockGuardsCounter) {
    win32_lock lock;
    long counter = 0;  // plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The guard lives for one pass of the loop, so the lock is released and contended
                // 80000 times in all. A lost update would leave the counter below 4 x 20000.
                life_lock hold(&lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

enum class Hold { none, read, read_twice, write };

// Puts the lock in the state a case starts from and leaves it held. The time-out of 0 turns a
// refused hold into a failed check instead of a hang.
void Take(read_wirte_lock& rw, Hold h) {
    const int reads = h == Hold::read ? 1 : h == Hold::read_twice ? 2 : 0;
    for (int i = 0; i < reads; ++i) EXPECT_EQ(rw.LockRead(0), 0);
    if (h == Hold::write) {
        EXPECT_EQ(rw.LockWrite(0), 0);
    }
}

TEST(ReadWriteLock, TimeOutsAndGrants) {
    struct Case {
        const char* name;
        Hold held;
        bool write;
        int timeout_ms;
        int expected;
    };
    const Case cases[] = {
        {"read on a free lock", Hold::none, false, 0, 0},
        {"read on a free lock, no limit", Hold::none, false, -1, 0},
        {"write on a free lock", Hold::none, true, 0, 0},
        {"read beside a reader", Hold::read, false, 0, 0},
        {"read while written times out", Hold::write, false, 100, 1},
        {"write while read times out", Hold::read, true, 100, 1},
        {"write while read twice times out", Hold::read_twice, true, 50, 1},
        {"write while written times out", Hold::write, true, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read_wirte_lock rw;
        Take(rw, c.held);
        const auto t0 = Clock::now();
        // The attempt comes from the same thread that holds the lock. The expected 1s thus also
        // show that a reader cannot upgrade to writer and that a writer cannot enter again on
        // either side.
        const int r = c.write ? rw.LockWrite(c.timeout_ms) : rw.LockRead(c.timeout_ms);
        const double ms = MsSince(t0);
        EXPECT_EQ(r, c.expected);
        if (c.expected == 1) {
            EXPECT_GE(ms, c.timeout_ms - 1);
        }
        // An unlimited wait of -1 counts as 0 here, so that it does not lower the bound.
        EXPECT_LT(ms, kPromptMs + (c.timeout_ms > 0 ? c.timeout_ms : 0));
    }
}

TEST(ReadWriteLock, TimedOutReadLeavesNoReaderMark) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockWrite(0), 0);
    EXPECT_EQ(rw.LockRead(100), 1);
    // TRUE shows that the timed-out read left the write hold in place.
    EXPECT_EQ(rw.UnlockWrite(), TRUE);
    EXPECT_EQ(rw.LockWrite(0), 0);  // no reader was recorded by the failed attempt
}

TEST(ReadWriteLock, WriteSucceedsOnceTheReaderLeaves) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockRead(0), 0);
    EXPECT_EQ(rw.LockWrite(50), 1);
    EXPECT_EQ(rw.UnlockRead(), TRUE);
    EXPECT_EQ(rw.LockWrite(50), 0);
}

TEST(ReadWriteLock, EveryReaderMustLeaveBeforeAWriter) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockRead(0), 0);
    // Holds are counted, not tied to threads: two reads from one thread need two unlocks, as two
    // readers would.
    ASSERT_EQ(rw.LockRead(0), 0);
    EXPECT_EQ(rw.UnlockRead(), TRUE);
    EXPECT_EQ(rw.LockWrite(30), 1);  // one reader still holds it
    EXPECT_EQ(rw.UnlockRead(), TRUE);
    EXPECT_EQ(rw.LockWrite(0), 0);
}

TEST(ReadWriteLock, UnlockWithoutHoldChangesNothing) {
    read_wirte_lock rw;
    EXPECT_EQ(rw.UnlockRead(), FALSE);
    EXPECT_EQ(rw.UnlockWrite(), FALSE);
    // Tells whether the unmatched UnlockRead changed the count. Had it gone to -1, this read would
    // bring it to 0 and the write below would be granted.
    ASSERT_EQ(rw.LockRead(0), 0);
    EXPECT_EQ(rw.UnlockWrite(), FALSE);
    EXPECT_EQ(rw.LockWrite(0), 1);  // the read hold is intact
    EXPECT_EQ(rw.UnlockRead(), TRUE);
    ASSERT_EQ(rw.LockWrite(0), 0);
    EXPECT_EQ(rw.UnlockRead(), FALSE);
    EXPECT_EQ(rw.LockRead(0), 1);  // the write hold is intact
}

TEST(ReadWriteLock, SeveralReadersAtOnceThenTheWriter) {
    constexpr int kReaders = 4;
    read_wirte_lock rw;
    std::atomic<int> inside{0};
    // Starts at -1 so that a writer that never got in cannot pass for one that saw 0 readers.
    std::atomic<int> readers_seen_by_writer{-1};
    std::latch all_inside(kReaders);
    // Keeps the readers inside until the writer is about to ask for the lock, so that it has to
    // wait for them.
    std::latch writer_waiting(1);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            ASSERT_EQ(rw.LockRead(-1), 0);
            ++inside;
            all_inside.arrive_and_wait();  // only passes when all hold it together
            writer_waiting.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Must come before UnlockRead. The other way round, the writer could enter and still
            // count a reader that has already left.
            --inside;
            rw.UnlockRead();
        });
    }
    all_inside.wait();
    std::thread writer([&] {
        writer_waiting.count_down();
        ASSERT_EQ(rw.LockWrite(-1), 0);
        readers_seen_by_writer = inside.load();
        rw.UnlockWrite();
    });
    for (auto& t : readers) t.join();
    writer.join();
    EXPECT_EQ(readers_seen_by_writer.load(), 0);
}

TEST(ReadWriteLock, WaitingWriterDoesNotBlockANestedRead) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockRead(0), 0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        ASSERT_EQ(rw.LockWrite(-1), 0);
        written = true;
        rw.UnlockWrite();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // With a writer already queued, a lock that held back new readers would deadlock here. The
    // limit of 1000 ms turns that into a failed check.
    EXPECT_EQ(rw.LockRead(1000), 0);  // the holder takes it again
    EXPECT_FALSE(written.load());
    // Both read holds must go before the writer can enter.
    rw.UnlockRead();
    rw.UnlockRead();
    writer.join();
    EXPECT_TRUE(written.load());
}

TEST(ReadWriteLock, WaitingReaderEntersWhenWriterLeaves) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockWrite(0), 0);
    // -2 is neither of the results expected from LockRead, so finding it still there means the
    // call has not returned.
    std::atomic<int> result{-2};
    std::thread reader([&] { result = rw.LockRead(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -2);
    rw.UnlockWrite();
    reader.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(rw.UnlockRead(), TRUE);
}

// Both readers that wait for a writer must get in when it leaves, while the first one
// in still holds its read lock (a writer's unlock that wakes only one of them would
// leave the other blocked until the first reader leaves, or for ever).
TEST(ReadWriteLock, EveryWaitingReaderEntersWhenTheWriterLeaves) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockWrite(0), 0);
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    // The wait tests this maximum and not the current count, which may already be back at 1 when
    // the slower thread wakes. The mutex guards both, and wait_for releases it so that the other
    // reader can get in.
    int most_inside_together = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            ASSERT_EQ(rw.LockRead(-1), 0);
            std::unique_lock<std::mutex> hold(mutex);
            ++inside;
            most_inside_together = std::max(most_inside_together, inside);
            changed.notify_all();
            // Hold the read lock until the other reader is in too, or long enough to tell.
            changed.wait_for(hold, std::chrono::seconds(3), [&] { return most_inside_together == 2; });
            --inside;
            hold.unlock();
            rw.UnlockRead();
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both wait on the writer
    rw.UnlockWrite();
    for (auto& t : readers) t.join();
    EXPECT_EQ(most_inside_together, 2);
}

TEST(ReadWriteLock, ReadersAndWritersNeverOverlap) {
    read_wirte_lock rw;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> violations{0};
    long shared_value = 0;  // written only under the write side
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                // A failed take must skip the unlock as well, since there is nothing to release.
                if (rw.LockRead(-1) != 0) continue;
                ++readers;
                if (writers.load() != 0) ++violations;
                volatile long seen = shared_value;
                (void)seen;
                --readers;
                rw.UnlockRead();
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1500; ++i) {
                if (rw.LockWrite(-1) != 0) continue;
                // fetch_add returns the value before the addition, so anything but 0 means another
                // writer is inside.
                if (writers.fetch_add(1) != 0 || readers.load() != 0) ++violations;
                ++shared_value;
                writers.fetch_sub(1);
                rw.UnlockWrite();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(violations.load(), 0);
    // Two writers of 1500 rounds each; a lost increment or a refused write would leave less.
    EXPECT_EQ(shared_value, 3000);
}

TEST(LifeReadWriteLock, ReleasesTheSideItHolds) {
    read_wirte_lock rw;
    {
        // The flag picks the side: false reads, true writes. The probe with the opposite side is
        // refused while the guard lives.
        life_read_write_lock hold(&rw, false);
        EXPECT_TRUE(hold.IsLocked());
        EXPECT_EQ(hold.result(), 0);
        EXPECT_EQ(rw.LockWrite(0), 1);
    }
    {
        life_read_write_lock hold(&rw, true);
        EXPECT_TRUE(hold.IsLocked());
        EXPECT_EQ(rw.LockRead(0), 1);
    }
    // Granted only if both guards above released their side when their scope ended.
    EXPECT_EQ(rw.LockWrite(0), 0);
    rw.UnlockWrite();
}

TEST(LifeReadWriteLock, FailedTakeReleasesNothingOnDestruction) {
    read_wirte_lock rw;
    ASSERT_EQ(rw.LockRead(0), 0);  // someone else's read hold
    {
        // The write attempt gives up after 20 ms against the read hold. The guard must remember
        // that it failed, or its destructor would release a hold it does not own.
        life_read_write_lock hold(&rw, true, 20);
        EXPECT_FALSE(hold.IsLocked());
        EXPECT_EQ(hold.result(), 1);
    }
    EXPECT_EQ(rw.LockWrite(0), 1);  // the other read hold is still there
    rw.UnlockRead();
}

TEST(LifeReadWriteLock, DeferredAndSwitchedSides) {
    read_wirte_lock rw;
    // Without a side the guard takes nothing yet. It is declared after the lock, so it is
    // destroyed first, while the lock still exists.
    life_read_write_lock hold(&rw);
    EXPECT_FALSE(hold.IsLocked());
    EXPECT_EQ(hold.LockRead(), 0);
    // Were the guard's own read still held, this would time out with 1.
    EXPECT_EQ(hold.LockWrite(0), 0);  // the read side is let go first
    EXPECT_EQ(rw.LockRead(0), 1);
    hold.Unlock();
    EXPECT_FALSE(hold.IsLocked());
    EXPECT_EQ(rw.LockWrite(0), 0);
    rw.UnlockWrite();
}

}  // namespace
