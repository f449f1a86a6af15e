// The system's locks and events: a recursive lock with a scoped guard, a
// manual-reset event, and a reader/writer lock. Every wait takes a time-out in
// milliseconds (negative: no limit) and reports 0 signalled/acquired, 1 timed out,
// -1 failed. All classes here are meant to be shared between threads.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/win_types.h"
#include "platform/sync/manual_reset_event.h"
#include "platform/sync/recursive_lock.h"

class basic_lock {
public:
    virtual ~basic_lock() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Recursive for the holding thread; never fails.
class win32_lock : public basic_lock {
public:
    win32_lock() = default;
    win32_lock(const win32_lock&) = delete;
    win32_lock& operator=(const win32_lock&) = delete;
    void Lock() override { cs_.Lock(); }
    void Unlock() override { cs_.Unlock(); }

private:
    platform::RecursiveLock cs_;
};

// Holds a lock (not owned) from construction to the end of the scope.
class life_lock {
public:
    explicit life_lock(basic_lock* lock) : lock_(lock) { lock_->Lock(); }
    ~life_lock() { lock_->Unlock(); }
    life_lock(const life_lock&) = delete;
    life_lock& operator=(const life_lock&) = delete;

private:
    basic_lock* lock_;
};

class basic_signal {
public:
    virtual ~basic_signal() = default;
    virtual BOOL Set() = 0;
    virtual BOOL Reset() = 0;
    // 0 set, 1 timed out, -1 failed; negative time-out: no limit.
    virtual int Wait(int timeout_ms) = 0;
    // Wait(1) == 0: a poll of a clear event costs about a millisecond, which the
    // thread start loop relies on as its pacing.
    virtual bool IsSet();
};

// Manual-reset event, created not set.
class win32_signal : public basic_signal {
public:
    win32_signal() = default;
    win32_signal(const win32_signal&) = delete;
    win32_signal& operator=(const win32_signal&) = delete;
    BOOL Set() override;
    BOOL Reset() override;
    int Wait(int timeout_ms) override;

private:
    platform::ManualResetEvent event_;
};

// Reader/writer lock: any number of readers at once, or one writer. Readers are
// counted; a reader is admitted whenever no writer holds the lock, even while a
// writer waits (so a thread may take the read side again while holding it). Not
// recursive for writers. Must not be destroyed while a thread waits on it.
class read_wirte_lock {
public:
    read_wirte_lock() = default;
    read_wirte_lock(const read_wirte_lock&) = delete;
    read_wirte_lock& operator=(const read_wirte_lock&) = delete;
    virtual ~read_wirte_lock() = default;

    // 0 acquired, 1 timed out (no change made), -1 failed.
    int LockRead(int timeout_ms);
    // Releases one read hold; FALSE (and no change) when no read hold exists.
    BOOL UnlockRead();
    // Waits until neither readers nor a writer hold the lock, the whole wait
    // bounded by the time-out. 0 acquired, 1 timed out (no change made), -1 failed.
    int LockWrite(int timeout_ms);
    // Releases the write hold; FALSE (and no change) when the lock is not written.
    BOOL UnlockWrite();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned readers_ = 0;
    bool writer_ = false;
};

// Scoped holder of one side of a read_wirte_lock: remembers which side it holds
// and releases that side when destroyed.
class life_read_write_lock {
public:
    // Holds nothing yet.
    explicit life_read_write_lock(read_wirte_lock* lock) : lock_(lock) {}
    // Takes the write side (write true) or the read side at once; result() tells
    // whether it was obtained.
    life_read_write_lock(read_wirte_lock* lock, bool write, int timeout_ms = -1);
    ~life_read_write_lock() { Unlock(); }
    life_read_write_lock(const life_read_write_lock&) = delete;
    life_read_write_lock& operator=(const life_read_write_lock&) = delete;

    // Release whatever side is held, then take the named one; the lock's result.
    int LockRead(int timeout_ms = -1);
    int LockWrite(int timeout_ms = -1);
    // Releases the side held, if any.
    void Unlock();
    bool IsLocked() const { return side_ != Side::none; }
    // Result of the last LockRead/LockWrite (0 held).
    int result() const { return result_; }

private:
    enum class Side { none, read, write };
    read_wirte_lock* lock_;
    Side side_ = Side::none;
    int result_ = 1;
};
