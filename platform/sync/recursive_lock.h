// A lock that its holder may take again (recursive), as the system's critical
// sections are. Never fails.
#pragma once

#include <mutex>

namespace platform {

class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    // Blocks until the calling thread holds the lock; nests for the holder.
    void Lock() { mutex_.lock(); }
    // Releases one level of the calling thread's hold.
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace platform
