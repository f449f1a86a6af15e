/*
 * Runs a body on a std::thread and reports its end and result through a State that owner and
 * thread share. Start makes the id and the queue before the thread exists; the thread adopts both,
 * applies its priority level, runs the body, drops its queue and only then marks itself ended.
 * Wait watches that mark without letting go of the thread, while Join, Detach and Release give it
 * up.
 */
#include "platform/thread/native_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/thread/system_info.h"
#include "platform/thread/thread_internal.h"

namespace platform {

// Shared by the owner and the running thread, so that either may go first.
struct NativeThread::State {
    DWORD id = 0;
    std::mutex mutex;
    std::condition_variable finished;
    // Set together with exit_code under the mutex, so once Wait has returned 0 the result is there
    // to read.
    bool ended = false;
    DWORD exit_code = 0;
};

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

NativeThread::~NativeThread() { Release(); }

void NativeThread::Release() {
    if (!state_) return;
    // A thread cannot join itself, hence the IsCurrent test. Once Wait(0) gives 0 only the
    // thread's last steps remain, so the join is short.
    if (!IsCurrent() && Wait(0) == 0) {
        thread_.join();
    } else {
        thread_.detach();
    }
    state_.reset();
}

bool NativeThread::Start(std::function<DWORD()> body, int priority) {
    if (state_) return false;
    auto state = std::make_shared<State>();
    state->id = internal::NewThreadId();
    // Made here rather than on the new thread, so that a post right after Start finds the queue.
    internal::CreateMessageQueueFor(state->id);
    try {
        thread_ = std::thread([state, body = std::move(body), priority] {
            internal::AdoptThreadId(state->id);
            SetThreadPriorityLevel(priority);
            const DWORD code = body();
            // Comes before ended is set: when Wait reports the end, posts to this id already fail.
            internal::DestroyCurrentMessageQueue();
            {
                std::lock_guard<std::mutex> hold(state->mutex);
                state->exit_code = code;
                state->ended = true;
            }
            state->finished.notify_all();
        });
    } catch (const std::system_error&) {
        // Without this the registry would keep a queue for a thread that never ran.
        internal::DestroyMessageQueueOf(state->id);
        return false;
    }
    state_ = std::move(state);
    return true;
}

DWORD NativeThread::Id() const { return state_ ? state_->id : 0; }

bool NativeThread::IsCurrent() const {
    return state_ && thread_.get_id() == std::this_thread::get_id();
}

int NativeThread::Wait(int timeout_ms) {
    if (!state_) return -1;
    std::unique_lock<std::mutex> hold(state_->mutex);
    auto ended = [this] { return state_->ended; };
    if (timeout_ms < 0) {
        state_->finished.wait(hold, ended);
        return 0;
    }
    return state_->finished.wait_for(hold, std::chrono::milliseconds(timeout_ms), ended) ? 0 : 1;
}

DWORD NativeThread::ExitCode() const {
    if (!state_) return 0;
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->exit_code;
}

void NativeThread::Join() {
    if (!state_) return;
    if (IsCurrent()) {
        Detach();
        return;
    }
    thread_.join();
    state_.reset();
}

void NativeThread::Detach() {
    if (!state_) return;
    thread_.detach();
    state_.reset();
}

}  // namespace platform
