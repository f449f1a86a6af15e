// Running part of a test in a forked child: as an unprivileged user (root reads and
// writes every file, so a permission case would pass for the wrong reason), or with
// changes (mounts of its own, a kill at a chosen moment) that must not reach the rest of
// the program.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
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

namespace test_support {

constexpr uid_t kNobody = 65534;

// The user a test acts as when it needs one without special rights: nobody when the
// suite runs as root, else the user running it.
inline uid_t UnprivilegedUid() { return geteuid() == 0 ? kNobody : geteuid(); }
inline gid_t UnprivilegedGid() { return geteuid() == 0 ? kNobody : getegid(); }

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

// Forks once no other thread runs; the child becomes uid/gid (without supplementary
// groups) when they differ from its own, runs body and ends with its result without
// running any destructor of the parent's objects. Returns the child's exit code
// (0..255), or minus the number of the signal that ended it. Codes 120 and 121 mean the
// child could not change its user.
inline int RunAs(const std::function<int()>& body, uid_t uid = geteuid(), gid_t gid = getegid()) {
    WaitForOtherThreadsToEnd();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (gid != getegid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0)) _exit(120);
        if (uid != geteuid() && (setuid(uid) != 0 || setuid(0) == 0)) _exit(121);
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

// Runs body (gtest assertions) in a forked child as uid/gid. The child prints its own
// failures; here they count as one failure, and a skip inside the child skips this test.
inline void RunInChild(const std::function<void()>& body, uid_t uid = geteuid(), gid_t gid = getegid()) {
    const int code = RunAs(
        [&body] {
            body();
            return ::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? 2 : 0;
        },
        uid, gid);
    if (code < 0) {
        ADD_FAILURE() << "the child ended by signal " << -code;
        return;
    }
    if (code == 120 || code == 121) {
        ADD_FAILURE() << "could not drop root's privileges";
        return;
    }
    if (code == 2) GTEST_SKIP() << "skipped in the child (reason above)";
    EXPECT_EQ(code, 0) << "the child reported failures (above)";
}

// Runs body as an unprivileged user: as root, in a child that has dropped to nobody
// (what it creates belongs to that user, and it reaches only folders open to others,
// such as /tmp); as anyone else, right here.
inline void RunUnprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    RunInChild(body, kNobody, kNobody);
}

}  // namespace test_support
