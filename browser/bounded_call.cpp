/*
 * Hands the work to a detached thread and waits on a condition variable until it is done or the
 * limit passes. Both sides hold the State by shared_ptr, so it outlives whichever finishes first.
 */
#include "browser/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace LVCTRL {

bool RunWithin(std::function<void()> work, std::chrono::milliseconds limit, std::function<void()> late) {
    struct State {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool waited_out = false;
        std::function<void()> late;
    };
    auto state = std::make_shared<State>();
    state->late = std::move(late);
    auto shared_work = std::make_shared<std::function<void()>>(std::move(work));
    try {
        // Detached: a call stuck in the kernel cannot be joined; it holds only shared state.
        std::thread([state, shared_work] {
            (*shared_work)();
            std::unique_lock<std::mutex> guard(state->lock);
            state->done = true;
            state->ended.notify_all();
            const bool late = state->waited_out;
            guard.unlock();
            if (late && state->late) state->late();
        }).detach();
    } catch (const std::system_error&) {
        (*shared_work)();
        return true;
    }
    std::unique_lock<std::mutex> guard(state->lock);
    if (state->ended.wait_for(guard, limit, [&] { return state->done; })) return true;
    // The lock has been held since done was last seen false, so the thread has yet to set done and
    // will read waited_out as true; without that, late could be lost.
    state->waited_out = true;
    return false;
}

}  // namespace LVCTRL
