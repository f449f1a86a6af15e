#include "utils/locks.h"

#include <chrono>
#include <system_error>

bool basic_signal::IsSet() { return Wait(1) == 0; }

BOOL win32_signal::Set() { return event_.Set() ? TRUE : FALSE; }

BOOL win32_signal::Reset() { return event_.Reset() ? TRUE : FALSE; }

int win32_signal::Wait(int timeout_ms) { return event_.Wait(timeout_ms); }

namespace {

// Waits on cv until ready() holds: 0 when it does, 1 when the time-out passed
// first, -1 when the wait failed.
template <class Ready>
int WaitUntilReady(std::condition_variable& cv, std::unique_lock<std::mutex>& hold, int timeout_ms,
                   Ready ready) {
    try {
        if (timeout_ms < 0) {
            cv.wait(hold, ready);
            return 0;
        }
        return cv.wait_for(hold, std::chrono::milliseconds(timeout_ms), ready) ? 0 : 1;
    } catch (const std::system_error&) {
        return -1;
    }
}

}  // namespace

// Readers are admitted while a writer only waits: readers may nest on one thread
// (drawing inside a live preview), and blocking them behind a waiting writer would
// deadlock that thread.
int read_wirte_lock::LockRead(int timeout_ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    const int result = WaitUntilReady(changed_, hold, timeout_ms, [this] { return !writer_; });
    if (result == 0) ++readers_;
    return result;
}

BOOL read_wirte_lock::UnlockRead() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (readers_ == 0) return FALSE;
    if (--readers_ == 0) changed_.notify_all();
    return TRUE;
}

int read_wirte_lock::LockWrite(int timeout_ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    const int result =
        WaitUntilReady(changed_, hold, timeout_ms, [this] { return !writer_ && readers_ == 0; });
    if (result == 0) writer_ = true;
    return result;
}

BOOL read_wirte_lock::UnlockWrite() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!writer_) return FALSE;
    writer_ = false;
    changed_.notify_all();
    return TRUE;
}

life_read_write_lock::life_read_write_lock(read_wirte_lock* lock, bool write, int timeout_ms)
    : lock_(lock) {
    if (write) {
        LockWrite(timeout_ms);
    } else {
        LockRead(timeout_ms);
    }
}

int life_read_write_lock::LockRead(int timeout_ms) {
    Unlock();
    result_ = lock_->LockRead(timeout_ms);
    if (result_ == 0) side_ = Side::read;
    return result_;
}

int life_read_write_lock::LockWrite(int timeout_ms) {
    Unlock();
    result_ = lock_->LockWrite(timeout_ms);
    if (result_ == 0) side_ = Side::write;
    return result_;
}

void life_read_write_lock::Unlock() {
    if (side_ == Side::read) lock_->UnlockRead();
    if (side_ == Side::write) lock_->UnlockWrite();
    side_ = Side::none;
}
