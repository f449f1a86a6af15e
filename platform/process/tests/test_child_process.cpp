/*
 * Runs real programs such as /bin/sh, /bin/sleep and /bin/true and checks what an owner sees:
 * bytes on the pipes, start failures, time-outs, death of the whole group and inherited
 * descriptors. A fixture with its own folder and PATH checks the search for executables. A test
 * that exchanges data goes Start, WriteInput, CloseInput, read to the end, then Wait. The kill and
 * activity tests poll up to a limit, because the kernel and other processes act in their own time.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Blocks until end of output, which comes once no process holds the pipe's write end. A read error
// ends the loop in the same way, so the caller just sees shorter text.
std::string ReadAll(platform::ChildProcess& child) {
    std::string out;
    char buf[256];
    long n;
    while ((n = child.ReadOutput(buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(ChildProcess, PipesCarryInputAndBothOutputStreams) {
    platform::ChildProcess child;
    // cat copies its input up to end of file and only then does the shell write to standard error,
    // so the order of the two streams on the shared pipe is fixed.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "cat; echo err >&2"}, true));
    const std::string text = "line one\nline\ttwo \"quoted\" $HOME\n";
    ASSERT_TRUE(child.WriteInput(text.data(), text.size()));
    // Without this cat would never reach end of input, and ReadAll would block.
    child.CloseInput();
    EXPECT_EQ(ReadAll(child), text + "err\n");
    EXPECT_EQ(child.Wait(10000), 0);
    EXPECT_FALSE(child.IsRunning());
}

TEST(ChildProcess, ArgumentsAreNeverInterpretedByAShell) {
    platform::ChildProcess child;
    // echo joins its arguments with single blanks; a shell would have run id and split the command
    // at the semicolon.
    ASSERT_TRUE(child.Start({"/bin/echo", "$(id)", "a;b", "x\ny"}, true));
    child.CloseInput();
    EXPECT_EQ(ReadAll(child), "$(id) a;b x\ny\n");
}

TEST(ChildProcess, MissingProgramFailsWithItsCause) {
    platform::ChildProcess child;
    EXPECT_FALSE(child.Start({"/nonexistent/tool"}, true));
    EXPECT_EQ(child.LastError(), ENOENT);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(child.Start({}, true));
}

// F_GETFD fails on a number that is not open, so each success is one open descriptor. New
// descriptors take the lowest free number, so a leak shows up below 4096.
size_t OpenDescriptorCount() {
    size_t count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

TEST(ChildProcess, StartingAgainReleasesThePipesOfTheEndedChild) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/true"}, true));
    ASSERT_EQ(child.Wait(10000), 0);
    // Counted after one full round, so whatever the object keeps for an ended child is in both
    // counts and only a leak can make them differ.
    const size_t held = OpenDescriptorCount();
    ASSERT_TRUE(child.Start({"/bin/true"}, true));
    ASSERT_EQ(child.Wait(10000), 0);
    EXPECT_EQ(OpenDescriptorCount(), held);
    // Without pipes the child offers no output, not the former child's.
    ASSERT_TRUE(child.Start({"/bin/true"}, false));
    EXPECT_EQ(child.OutputFd(), -1);
    EXPECT_EQ(child.Wait(10000), 0);
}

TEST(ChildProcess, WritingToAnEndedChildFailsWithoutSignal) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/true"}, true));
    ASSERT_EQ(child.Wait(10000), 0);
    std::string big(1 << 20, 'x');  // more than a pipe holds
    EXPECT_FALSE(child.WriteInput(big.data(), big.size()));
    // Still alive here: SIGPIPE was neither delivered nor left pending.
    sigset_t pending;
    // A blocked SIGPIPE would leave the process alive but pending, so survival alone proves too
    // little.
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcess, WritingToAChildThatDoesNotReadTimesOut) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sleep", "300"}, true));
    std::string big(1 << 20, 'x');
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.WriteInput(big.data(), big.size(), 200));
    // The bound is far above the 200 ms limit to allow for a loaded machine, yet far below the
    // child's 300 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_TRUE(child.IsRunning());
}

TEST(ChildProcess, KillEndsTheWholeGroup) {
    const std::string marker = "/tmp/lv_child_" + std::to_string(getpid());
    platform::ChildProcess child;
    // The grandchild writes its pid; it must die with the group.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "sleep 300 & echo $! > " + marker + "; wait"}, true));
    pid_t grandchild = 0;
    // Up to 2000 tries 5 ms apart, about ten seconds. A missing or still empty marker file leaves
    // the pid at 0 and the loop goes on.
    for (int i = 0; i < 2000 && grandchild == 0; ++i) {
        std::ifstream in(marker);
        in >> grandchild;
        if (grandchild == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(grandchild, 0);
    child.Kill();
    EXPECT_FALSE(child.IsRunning());
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        // A killed grandchild is reaped by init; until then it is a zombie.
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        // The line starts "pid (sleep) S"; the name holds no blank, so the third word is the
        // state. A vanished file fails the extraction and counts as gone.
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone);
    std::remove(marker.c_str());
}

TEST(ChildProcess, WaitTimesOutWhileRunning) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sleep", "300"}, false));
    EXPECT_EQ(child.Wait(50), 1);
    EXPECT_EQ(child.OutputFd(), -1);
    // Destruction kills it; nothing to check beyond not hanging.
}

TEST(ChildProcess, ActivityCounterMovesOnlyWhileWorking) {
    platform::ChildProcess sleeper, worker;
    ASSERT_TRUE(sleeper.Start({"/bin/sleep", "300"}, false));
    ASSERT_TRUE(worker.Start({"/bin/sh", "-c", "while :; do :; done"}, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken after the pause, so that the work of starting the sleeper is already in its baseline.
    const uint64_t s0 = sleeper.ActivityCounter(), w0 = worker.ActivityCounter();
    // The busy child moves its counter as soon as it gets a processor, however loaded the
    // machine; the sleeping one never does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (worker.ActivityCounter() == w0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(worker.ActivityCounter(), w0);
    EXPECT_EQ(sleeper.ActivityCounter(), s0);
    worker.Kill();
    // Kill has reaped the child, so there are no figures left to read.
    EXPECT_EQ(worker.ActivityCounter(), 0u);
}

TEST(ChildProcess, InheritsNoDescriptorOfOurs) {
    // Neither a plain descriptor nor a pipe end without close-on-exec may reach the child.
    const int file = open("/dev/null", O_RDONLY);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // dup2 leaves close-on-exec off on the copy, and the fixed numbers let the script look for
    // them in its own /proc entry.
    ASSERT_EQ(dup2(file, 87), 87);
    ASSERT_EQ(dup2(pipe_ends[1], 88), 88);
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c",
                             "for fd in 87 88; do [ -e /proc/$$/fd/$fd ] && echo leaked $fd; done; echo end"},
                            true));
    child.CloseInput();
    EXPECT_EQ(ReadAll(child), "end\n");
    for (int fd : {file, pipe_ends[0], pipe_ends[1], 87, 88}) close(fd);
}

// Sets PATH and the working folder for one test; both come back afterwards.
class SearchPath : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/lv_path_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        const char* old = std::getenv("PATH");
        saved_path_ = old ? old : "";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        // Leaves the temporary folder before it is removed.
        EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
        std::filesystem::remove_all(dir_);
    }
    std::string Tool(const std::string& folder) {
        std::filesystem::create_directories(dir_ + "/" + folder);
        const std::string tool = dir_ + "/" + folder + "/lvtool";
        { std::ofstream(tool) << "#!/bin/sh\n"; }
        // A file made by ofstream has no execute bit, so without this the search would pass over
        // it.
        chmod(tool.c_str(), 0700);
        return tool;
    }

    std::string dir_, saved_path_, saved_cwd_;
};

TEST_F(SearchPath, AbsoluteEntriesOnly) {
    // This copy lies in the folder that becomes the working folder, so an empty or "." entry would
    // find it if such entries were searched.
    Tool(".");
    const std::string sub = Tool("sub"), absolute = Tool("abs");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // An empty entry, "." and a relative folder all name the current folder's tools.
    for (const char* path : {"", ":", ".", "sub", "./sub", ":.:sub:"}) {
        setenv("PATH", path, 1);
        EXPECT_EQ(platform::FindExecutable("lvtool"), "") << "PATH=" << path;
    }
    setenv("PATH", (".:sub:" + dir_ + "/abs").c_str(), 1);
    EXPECT_EQ(platform::FindExecutable("lvtool"), absolute);
    EXPECT_EQ(platform::FindExecutable(sub), sub);  // a path is taken as it stands
    EXPECT_EQ(platform::FindExecutable("nonexistent-tool"), "");
    chmod(absolute.c_str(), 0600);
    EXPECT_EQ(platform::FindExecutable("lvtool"), "");  // not executable
}

}  // namespace
