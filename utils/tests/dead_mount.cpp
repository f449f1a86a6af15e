/*
 * Defines stat and inotify_add_watch for the test binary so that calls on matching paths block
 * while a DeadMount is in force. The test's thread and the blocked callers meet in one
 * process-wide state, guarded by one mutex and signalled through one condition variable. Since
 * that state is shared, only one DeadMount should live at a time.
 */
#include "utils/tests/dead_mount.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

struct MountState {
    std::mutex lock;
    std::condition_variable changed;
    bool dead = false;
    std::chrono::milliseconds hold{0};
    std::vector<std::thread::id> callers;
    int waiting = 0;
};

MountState& State() {
    static MountState* state = new MountState;  // outlives a thread still stuck at exit
    return *state;
}

}  // namespace

DeadMount::DeadMount(std::chrono::milliseconds hold) {
    MountState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.dead = true;
    s.hold = hold;
    // Callers of an earlier mount are forgotten, but waiting is not reset: a call still inside
    // Visit will decrement it on its way out.
    s.callers.clear();
}

void DeadMount::Release() {
    MountState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.dead = false;
    s.changed.notify_all();
}

bool DeadMount::Entered() {
    MountState& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    // The caller list keeps its entries after calls return, so this also succeeds for a call that
    // has already come back.
    return s.changed.wait_for(guard, std::chrono::seconds(2), [&] { return !s.callers.empty(); });
}

bool DeadMount::EnteredFrom(std::thread::id thread) {
    MountState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return std::find(s.callers.begin(), s.callers.end(), thread) != s.callers.end();
}

int DeadMount::Waiting() {
    MountState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.waiting;
}

void DeadMount::Visit(const char* path) {
    if (!path || !std::strstr(path, "dead mount")) return;
    MountState& s = State();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.dead) return;
    s.callers.push_back(std::this_thread::get_id());
    ++s.waiting;
    s.changed.notify_all();
    // The wait gives up the mutex, which lets Release and the query methods in; it ends on release
    // or when hold runs out.
    s.changed.wait_for(guard, s.hold, [&] { return !s.dead; });
    --s.waiting;
    s.changed.notify_all();
}

int stat(const char* __restrict path, struct stat* __restrict st) noexcept {
    DeadMount::Visit(path);
    // Calling stat here would re-enter this function; fstatat with AT_FDCWD and no flags does the
    // same lookup.
    return fstatat(AT_FDCWD, path, st, 0);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
    DeadMount::Visit(path);
    // The raw system call avoids recursion in the same way, and still sets errno on failure.
    return static_cast<int>(syscall(SYS_inotify_add_watch, fd, path, mask));
}
