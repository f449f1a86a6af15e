// One OS thread carrying the system's thread id, message queue and priority level.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/base/win_types.h"

namespace platform {

class NativeThread {
public:
    NativeThread() = default;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    // Takes over other's thread, first releasing the one held (as the destructor).
    NativeThread& operator=(NativeThread&& other) noexcept;
    // A thread still held is released: joined when it has ended, else left to run.
    ~NativeThread();

    // Starts body on a new thread. Before body runs, the thread has its id (known
    // here at return), an empty message queue and the priority level applied
    // (SetThreadPriorityLevel). The queue goes when body returns. False when the
    // thread cannot be created or a thread is still held.
    bool Start(std::function<DWORD()> body, int priority);

    // A thread is held (started and not yet joined or detached).
    bool IsHeld() const { return state_ != nullptr; }
    // The held thread's id; 0 when none.
    DWORD Id() const;
    // True on the held thread itself.
    bool IsCurrent() const;
    // Waits for the held thread's body to return: 0 ended, 1 timed out, -1 no
    // thread held. Negative time-out: no limit.
    int Wait(int timeout_ms);
    // The body's result once it has ended.
    DWORD ExitCode() const;
    // Waits without limit for the thread to end and releases it. Not on the
    // thread itself (the thread is detached instead).
    void Join();
    // Releases the thread without waiting; it runs on until its body returns.
    void Detach();

private:
    struct State;
    void Release();

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace platform
