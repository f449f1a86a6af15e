// Runs part of a test in a forked child, optionally as another user, so that tests of
// permissions also hold when the suite itself runs as root (as CI does).
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

namespace testsupport {

// The user a test acts as when it needs one without special rights: nobody (65534) when
// the suite runs as root, else the user running it.
inline uid_t UnprivilegedUid() { return geteuid() == 0 ? 65534 : geteuid(); }
inline gid_t UnprivilegedGid() { return geteuid() == 0 ? 65534 : getegid(); }

// Waits (at most five seconds) until this process runs no thread but the calling one: a
// thread still ending (inside the allocator, say) could leave a lock taken in a child.
inline void WaitForOtherThreadsToEnd() {
    for (int i = 0; i < 500; ++i) {
        std::error_code error;
        auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
        if (error || std::distance(tasks, std::filesystem::directory_iterator()) <= 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Forks once no other thread runs; the child becomes `uid`/`gid` (without supplementary groups) when they differ
// from its own, runs `body` and ends with its result without running any destructor of
// the parent's objects. Returns the child's exit code (0..255), or minus the number of
// the signal that ended it. Codes 120 and 121 mean the child could not change its user.
inline int RunInChild(const std::function<int()>& body, uid_t uid = geteuid(), gid_t gid = getegid()) {
    WaitForOtherThreadsToEnd();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (gid != getegid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0)) _exit(120);
        if (uid != geteuid() && setuid(uid) != 0) _exit(121);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    if (pid < 0) return 255;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 255;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace testsupport
