// Running part of a test in a forked child: as an unprivileged user (root reads and
// writes every file, so a permission case would pass for the wrong reason), or with
// changes (mounts of its own) that must not reach the rest of the program.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace test_support {

constexpr uid_t kNobody = 65534;

// Runs body in a forked child. The child prints its own failures; here they count as
// one failure, and a skip inside the child skips this test. The child ends after body
// without running anything else of this program.
inline void RunInChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? 2 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
        return;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 2) GTEST_SKIP() << "skipped in the child (reason above)";
    EXPECT_EQ(code, 0) << "the child reported failures (above)";
}

// Runs body as an unprivileged user: as root, in a child that has dropped to uid and
// gid 65534 without supplementary groups (what it creates belongs to that user, and it
// reaches only folders open to others, such as /tmp); as anyone else, right here.
inline void RunUnprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    RunInChild([&body] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || setuid(0) == 0) {
            ADD_FAILURE() << "could not drop root's privileges";
            return;
        }
        body();
    });
}

}  // namespace test_support
