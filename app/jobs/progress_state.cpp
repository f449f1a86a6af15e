/*
 * Keeps the progress of the running job in a single record that a worker thread moves and a window
 * thread draws. A job begins with the counters set back, then moves its step and position, and
 * ends by raising the done flag, which wakes a sleeping waiter. Each call takes the lock for
 * itself alone, so two calls in a row are not one atomic change.
 */
#include "app/jobs/progress_state.h"

#include <chrono>

namespace LVCTRL {

PROGRESS_STATE& GetProgressState() {
    static PROGRESS_STATE state;
    return state;
}

namespace {

// Under the lock; the done flag it had.
bool Start(PROGRESS_STATE& s, int steps) {
    s.position = 0;
    s.part = 1;
    s.step = 1;
    // The bar's fraction is divided by this count, so it starts at 1 or more.
    s.steps = steps > 0 ? steps : 1;
    const bool was_done = s.done != 0;
    s.done = 0;
    return was_done;
}

}  // namespace

void StartProgress(int steps) {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    Start(s, steps);
}

bool ResetProgress() {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    return Start(s, 1);
}

void SetProgressStep(int step) {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.step = step;
    s.position = 0;
}

int NextProgressStep() {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.position = 0;
    return ++s.step;
}

void SetProgressPosition(int position, int part) {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.position = position;
    s.part = part;
}

void SetProgressDone() {
    PROGRESS_STATE& s = GetProgressState();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.done = 1;
    }
    // Notified after the lock is released, so the woken thread need not wait for it.
    s.done_changed.notify_all();
}

bool IsProgressDone() {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.done != 0;
}

bool WaitProgressDone(int timeout_ms) {
    PROGRESS_STATE& s = GetProgressState();
    std::unique_lock<std::mutex> hold(s.lock);
    // The predicate is tested before sleeping, so a flag set earlier returns at once; a timeout of
    // 0 or less just polls.
    return s.done_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0),
                                   [&s] { return s.done != 0; });
}

PROGRESS_VALUES ReadProgress() {
    PROGRESS_STATE& s = GetProgressState();
    std::lock_guard<std::mutex> hold(s.lock);
    return {s.position, s.part, s.step, s.steps};
}

void OnImageProcessProgress(int done, int total) { SetProgressPosition(done, total); }

void OnImageProcessStep() { NextProgressStep(); }

}  // namespace LVCTRL
