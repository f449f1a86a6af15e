// The driver against the real exiftool and against small fake tools that misbehave
// on purpose (hang, answer late, stay silent while busy, die).
#include "imagefile/exiftool.h"
#include "imageprocess/row_executor.h"
#include "tests/support/read_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ImageFile::ExifTool;
using ImageFile::ExifToolSettings;

// The vector is taken by value, so the pointer array stays alive until SendArguments returns.
bool Send(ExifTool& driver, std::vector<const char*> args, std::string& answer) {
    return driver.SendArguments(static_cast<int>(args.size()), args.data(), answer);
}

// Our own child processes whose command line holds "-stay_open".
std::vector<pid_t> StayOpenChildren() {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir) return found;
    while (dirent* e = readdir(dir)) {
        // Names in /proc that are not numbers give 0 here and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The command name in stat stands in parentheses and may itself hold blanks or
        // parentheses, so the fields are read from after the last closing one: first the state,
        // then the parent's pid.
        const size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) != 2) continue;
        // A killed tool stays in /proc as a zombie until it is reaped and must not count as
        // running. The parent check also leaves out processes that a fake tool starts itself.
        if (ppid != getpid() || state == 'Z') continue;
        const std::string cmd = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        // Arguments in cmdline are separated by zero bytes. The explicit length 11 takes in the
        // zero after the ten characters, so a longer argument that merely starts this way does not
        // match.
        if (cmd.find(std::string("-stay_open\0", 11)) != std::string::npos) found.push_back(pid);
    }
    closedir(dir);
    return found;
}

// The process has ended (a zombie until its parent reaps it, or gone).
bool HasEnded(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    // The state letter follows the closing parenthesis and one blank, so three characters from
    // there decide it.
    return paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0;
}

// Polls every 10 ms, for conditions that another process or thread brings about.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so a condition met during the final sleep still counts.
    return done();
}

// Gives each test its own folder for the fake tool script and the log that the script writes.
class FakeTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/lv_fake_exiftool_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the script and its log go first.
        std::remove((dir_ + "/tool").c_str());
        std::remove((dir_ + "/log").c_str());
        rmdir(dir_.c_str());
    }

    // A stay-open tool written in sh: logs every argument line, answers the bootstrap
    // block, and runs `on_request` (with $n the execute number) for numbered blocks.
    std::string MakeTool(const std::string& on_request) {
        const std::string path = dir_ + "/tool";
        std::ofstream out(path);
        // The shell takes the first pattern that matches, so the plain -execute must stand before
        // -execute*. For "-execute7" the prefix is cut off and n becomes 7. IFS= and -r keep
        // blanks and backslashes in the logged lines as they were sent.
        out << "#!/bin/sh\n"
               "while IFS= read -r line; do\n"
               "  printf '%s\\n' \"$line\" >> '" << dir_ << "/log'\n"
               "  case \"$line\" in\n"
               "    -execute) echo 12.57; echo '{ready}';;\n"
               "    -execute*) n=${line#-execute}; " << on_request << ";;\n"
               "  esac\n"
               "done\n";
        // The script must be written out and closed before it is started: Linux refuses to execute
        // a file that is still open for writing.
        out.close();
        chmod(path.c_str(), 0700);
        return path;
    }
    std::string Log() { return ReadFile(dir_ + "/log"); }

    // A set-up driver for MakeTool(on_request), with the given limits.
    std::unique_ptr<ExifTool> StartDriver(const std::string& on_request, int silence_ms = 5000,
                                          int caller_ms = 16000, int answer_limit_ms = 60000) {
        // silence_ms bounds the time without a sign of work, caller_ms the wait of one caller and
        // answer_limit_ms the whole answer even of a busy tool. Tests shorten the one they are
        // about and keep the others out of its way.
        ExifToolSettings settings;
        settings.tool = MakeTool(on_request);
        settings.silence_ms = silence_ms;
        settings.caller_ms = caller_ms;
        settings.answer_limit_ms = answer_limit_ms;
        auto driver = std::make_unique<ExifTool>(settings);
        // An ASSERT cannot be used in a function that returns a value, so a failed Setup is
        // recorded and the test goes on.
        EXPECT_TRUE(driver->Setup());
        return driver;
    }

    std::string dir_;
};

// A well-behaved reply for on_request: the answer line, then the numbered marker on a line of its
// own. The shell, not C++, fills in $n, so the text shows which request was answered.
constexpr const char kAnswer[] = "echo \"answer$n\"; echo \"{ready$n}\"";

TEST(ExifToolDriver, MissingToolFailsWithoutProcess) {
    ExifToolSettings settings;
    settings.tool = "/nonexistent/exiftool";
    ExifTool driver(settings);
    EXPECT_FALSE(driver.Setup());
    // A failed request must leave the caller's string alone; the preset text makes any write to it
    // visible.
    std::string answer = "kept";
    EXPECT_FALSE(Send(driver, {"-ver"}, answer));
    EXPECT_EQ(answer, "kept");

    // The variable names the tool for the process-wide driver. With a bad path Start fails and
    // leaves no instance behind, and a request made afterwards fails too.
    setenv("LUMIVUE_EXIFTOOL", "/nonexistent/exiftool", 1);
    EXPECT_FALSE(ExifTool::Start());
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // during the call.
    EXPECT_FALSE(ImageFile::ExecuteExifTool(1, std::vector<const char*>{"-ver"}.data(), &answer));
    EXPECT_EQ(ExifTool::Instance(), nullptr);
    unsetenv("LUMIVUE_EXIFTOOL");
    EXPECT_TRUE(StayOpenChildren().empty());
}

TEST(ExifToolDriver, RealToolAnswersSequentialRequests) {
    ExifTool driver;
    ASSERT_TRUE(driver.Setup());
    std::string answer;
    ASSERT_TRUE(Send(driver, {"-ver"}, answer));
    // The version: digits, one dot, digits.
    EXPECT_EQ(answer.find_first_not_of("0123456789."), std::string::npos) << answer;
    EXPECT_EQ(std::count(answer.begin(), answer.end(), '.'), 1) << answer;
    // isdigit is undefined for negative values, which a plain char can have, hence the casts.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(answer.front())) &&
                std::isdigit(static_cast<unsigned char>(answer.back()))) << answer;
    // Each answer must carry its own request's text, so a leftover from an earlier request would
    // show as a mismatch.
    for (int i = 0; i < 50; ++i) {
        const std::string text = "request " + std::to_string(i);
        ASSERT_TRUE(Send(driver, {"-echo", text.c_str()}, answer));
        EXPECT_EQ(answer, text);
    }
    // Line breaks and a leading '#' reach the tool intact, as one argument each.
    ASSERT_TRUE(Send(driver, {"-echo", "#one\n-ver\r\ntwo"}, answer));
    // Sent raw, the first line would be dropped as a comment and -ver would become an option of
    // its own.
    EXPECT_EQ(answer, "#one\n-ver\r\ntwo");
    // A request answered with nothing but the marker.
    ASSERT_TRUE(Send(driver, {"-echo", "#[CSTR]"}, answer));
    EXPECT_EQ(answer, "");
}

TEST(ExifToolDriver, RealToolAnswersConcurrentCallersCorrectly) {
    ExifTool driver;
    ASSERT_TRUE(driver.Setup());
    // The threads only count; the checks follow after the block below has joined them. Failed
    // requests and swapped answers are kept apart, because a swap means that replies reached the
    // wrong caller.
    std::atomic<int> wrong{0}, failed{0};
    {
        std::vector<std::jthread> callers;  // joined however the block is left
        for (int t = 0; t < 8; ++t) {
            callers.emplace_back([&, t] {
                for (int i = 0; i < 5; ++i) {
                    const std::string text = "caller " + std::to_string(t) + " request " + std::to_string(i);
                    std::string answer;
                    if (!Send(driver, {"-echo", text.c_str()}, answer)) ++failed;
                    else if (answer != text) ++wrong;
                }
            });
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
}

TEST(ExifToolDriver, ErrorAnswerFailsAndToolKeepsRunning) {
    ExifTool driver;
    ASSERT_TRUE(driver.Setup());
    std::string answer;
    // The tool does reply here, but with an error text, which the driver reports as a failure.
    // That is no reason to restart the tool, so the same pid must serve the next request.
    EXPECT_FALSE(Send(driver, {"-j", "/nonexistent/file.jpg"}, answer));
    ASSERT_EQ(StayOpenChildren().size(), 1u);
    const pid_t pid = StayOpenChildren()[0];
    ASSERT_TRUE(Send(driver, {"-echo", "after"}, answer));
    EXPECT_EQ(answer, "after");
    EXPECT_EQ(StayOpenChildren(), std::vector<pid_t>{pid});
}

TEST(ExifToolDriver, KilledToolIsRestarted) {
    ExifTool driver;
    ASSERT_TRUE(driver.Setup());
    std::string answer;
    ASSERT_TRUE(Send(driver, {"-echo", "first"}, answer));
    const std::vector<pid_t> before = StayOpenChildren();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(kill(before[0], SIGKILL), 0);
    // Waits for the kill to take effect, so that the next request meets a dead tool and not one
    // that is about to die.
    ASSERT_TRUE(WaitUntil([&] { return HasEnded(before[0]); }, 10000));
    ASSERT_TRUE(Send(driver, {"-echo", "second"}, answer));
    EXPECT_EQ(answer, "second");
    const std::vector<pid_t> after = StayOpenChildren();
    ASSERT_EQ(after.size(), 1u);
    // A new pid proves that a second process answered.
    EXPECT_NE(after[0], before[0]);
}

TEST(ExifToolDriver, KeepAliveStartsTheToolWithoutRequests) {
    ExifToolSettings settings;
    // A short interval, so that the driver's own keep-alive starts the tool soon.
    settings.keep_alive_ms = 300;
    ExifTool driver(settings);
    ASSERT_TRUE(driver.Setup());
    // Setup alone starts no process; the tool seen on the next line comes from the keep-alive, as
    // no request is sent.
    EXPECT_TRUE(StayOpenChildren().empty());
    EXPECT_TRUE(WaitUntil([] { return StayOpenChildren().size() == 1; }, 20000));
}

TEST(ExifToolDriver, ProcessWideDriverTrimsJsonAndShutsDown) {
    char dir[] = "/tmp/lv_exiftool_json_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/note.txt";
    std::ofstream(file) << "hello\n";

    ASSERT_TRUE(ExifTool::Start());
    ASSERT_TRUE(ExifTool::Start());  // a second start keeps the driver
    // Taken before Shutdown, after which Instance returns null, so that the closed driver can
    // still be called further down.
    const auto driver = ExifTool::Instance();
    std::string json = "kept";
    const char* missing[] = {"-j", "/nonexistent/a.jpg"};
    EXPECT_FALSE(ImageFile::ExecuteExifTool(2, missing, &json));  // "Error: File not found"
    EXPECT_EQ(json, "kept");
    const char* query[] = {"-S", "-j", "-FileType", file.c_str()};
    ASSERT_TRUE(ImageFile::ExecuteExifTool(4, query, &json));
    // ExifTool wraps its JSON in an array; the outer brackets are gone here, which leaves the bare
    // object.
    EXPECT_EQ(json, "{\n  \"SourceFile\": \"" + file + "\",\n  \"FileType\": \"TXT\"\n}");
    ExifTool::Shutdown();
    EXPECT_EQ(ExifTool::Instance(), nullptr);
    std::string answer;
    EXPECT_FALSE(Send(*driver, {"-ver"}, answer));  // a closed driver refuses requests
    EXPECT_TRUE(WaitUntil([] { return StayOpenChildren().empty(); }, 10000));

    std::remove(file.c_str());
    rmdir(dir);
}

TEST_F(FakeTool, ConcurrentCallersOfTheProcessWideDriverAreSpreadOverAFewTools) {
    // Each answer takes a while, so the callers overlap.
    ExifToolSettings settings;
    settings.tool = MakeTool("sleep 0.3; echo \"answer$n\"; echo \"{ready$n}\"");
    // Set before the first request, since the process-wide driver is not started explicitly in
    // this test.
    ExifTool::UseSettings(settings);
    // Half the processors, but at least 1 and at most 4: 6 processors give 3, 16 give 4, and a
    // single one gives 1 instead of 0.
    const size_t limit = std::clamp(ImageProcess::GetProcessorCount() / 2, 1, 4);
    std::atomic<int> failed{0};
    std::atomic<size_t> most{0};
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < 8; ++t)
            callers.emplace_back([&] {
                for (int i = 0; i < 3; ++i) {
                    std::string answer;
                    const char* args[] = {"-ver"};
                    // Only the start of the answer is compared, because the number after it
                    // depends on which tool took the request.
                    if (!ImageFile::ExecuteExifTool(1, args, &answer) || answer.rfind("answer", 0) != 0) ++failed;
                    // Raises the shared maximum without a lock. A failed exchange reloads seen:
                    // with now 3 and seen 2, another thread may store 4, and the loop then ends
                    // because 3 is no longer larger.
                    size_t now = StayOpenChildren().size(), seen = most;
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                }
            });
    }
    EXPECT_EQ(failed, 0);
    // Equality checks both directions: the load brings up all the permitted tools, and never more
    // were seen.
    EXPECT_EQ(most, limit);
    EXPECT_LE(StayOpenChildren().size(), limit);
    ExifTool::Shutdown();
    // The settings belong to the whole process, so they are put back for the tests that run later.
    ExifTool::UseSettings(ExifToolSettings());
    EXPECT_TRUE(WaitUntil([] { return StayOpenChildren().empty(); }, 10000));
}

TEST_F(FakeTool, BlocksAreNumberedAndEmptyArgumentsSendNothing) {
    auto driver = StartDriver(kAnswer);
    std::string answer;
    ASSERT_TRUE(Send(*driver, {"-a", "/x\ny"}, answer));
    EXPECT_EQ(answer, "answer0");
    // The argument before the bad one is valid, yet nothing of the block may be sent. The refused
    // requests also use up no number, so the next answer is answer1.
    EXPECT_FALSE(Send(*driver, {"-b", ""}, answer));
    EXPECT_FALSE(Send(*driver, {"-b", nullptr}, answer));
    ASSERT_TRUE(Send(*driver, {"-c"}, answer));
    EXPECT_EQ(answer, "answer1");
    // The bootstrap block first, then each request with the character set first.
    EXPECT_EQ(Log(),
              "-ver\n-execute\n"
              "-charset\nfilename=UTF8\n-a\n#[CSTR]/x\\ny\n-execute0\n"
              "-charset\nfilename=UTF8\n-c\n-execute1\n");
}

TEST_F(FakeTool, NumberingSurvivesARestartAndWindowsLineEndsAreAccepted) {
    // Both the answer line and the marker line end in CR LF here; neither character may show up in
    // the answer.
    auto driver = StartDriver("printf 'answer%s\\r\\n{ready%s}\\r\\n' $n $n");
    std::string answer;
    ASSERT_TRUE(Send(*driver, {"-a"}, answer));
    EXPECT_EQ(answer, "answer0");
    const std::vector<pid_t> tools = StayOpenChildren();
    ASSERT_EQ(tools.size(), 1u);
    kill(tools[0], SIGKILL);
    // Without this wait the second request could still reach the old process.
    ASSERT_TRUE(WaitUntil([&] { return HasEnded(tools[0]); }, 10000));
    ASSERT_TRUE(Send(*driver, {"-b"}, answer));
    EXPECT_EQ(answer, "answer1");
    const std::string log = Log();
    // Both processes append to the same log. The new one gets its bootstrap block right after the
    // old one's request 0, and the count goes on at 1 instead of starting again.
    EXPECT_NE(log.find("-execute0\n-ver\n-execute\n"), std::string::npos) << log;
}

// A value that ends in the request's own marker text arrives first; only the marker
// on a line of its own, written later, ends the answer.
TEST_F(FakeTool, AMarkerInsideALineDoesNotEndTheAnswer) {
    auto driver = StartDriver("printf 'cut{ready%s}\\n' $n; sleep 0.3; printf 'tail\\n{ready%s}\\n' $n");
    std::string answer;
    ASSERT_TRUE(Send(*driver, {"-a"}, answer));
    // The pause makes the first piece arrive alone, ending in the marker text and a line break. A
    // check that ignored where the line starts would return "cut" at that point.
    EXPECT_EQ(answer, "cut{ready0}\ntail");
    ASSERT_TRUE(Send(*driver, {"-b"}, answer));
    EXPECT_EQ(answer, "cut{ready1}\ntail");
}

TEST_F(FakeTool, HungRequestTimesOutAndTheToolIsReplaced) {
    // Only request 0 hangs. The replacement tool runs the same script but gets number 1, so it
    // answers at once.
    auto driver = StartDriver("if [ \"$n\" = 0 ]; then sleep 300; fi; " + std::string(kAnswer), 1000);
    std::string answer = "kept";
    const auto t0 = Clock::now();
    EXPECT_FALSE(Send(*driver, {"-hang"}, answer));
    EXPECT_EQ(answer, "kept");
    // Far below the 300 seconds of the sleep, so it is the limit that ended the request; the slack
    // allows for a loaded machine.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
    ASSERT_TRUE(Send(*driver, {"-next"}, answer));
    EXPECT_EQ(answer, "answer1");
}

// Runs with StartDriver's own 5000 ms of silence, well below its 16000 ms for the caller. The
// lower bound shows that the driver does not give up early.
TEST_F(FakeTool, DefaultSilenceLimitEndsAHungRequest) {
    auto driver = StartDriver("sleep 300");
    std::string answer;
    const auto t0 = Clock::now();
    EXPECT_FALSE(Send(*driver, {"-hang"}, answer));
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(4500));
    EXPECT_LT(took, std::chrono::seconds(40));
}

// The loop burns processor time, which counts as a sign of life. The work outlasts both the
// silence limit of 1000 ms and the caller limit of 1500 ms, and the answer must still arrive.
TEST_F(FakeTool, BusyButSilentToolIsNotKilled) {
    // Three seconds of work without output, against a one-second silence limit.
    auto driver = StartDriver(
        "end=$(($(date +%s) + 3)); while [ $(date +%s) -lt $end ]; do :; done; " + std::string(kAnswer), 1000,
        1500);
    std::string answer;
    ASSERT_TRUE(Send(*driver, {"-large"}, answer));
    EXPECT_EQ(answer, "answer0");
}

// A tool that works for ever, silent or talking, never answering: the request fails at
// the answer limit, and the next one gets a new tool.
TEST_F(FakeTool, AnswerLimitEndsAToolThatNeverFinishes) {
    const char* const forever[] = {
        "while :; do :; done",                   // busy and silent, as on /dev/zero
        "while :; do echo more; sleep 0.1; done", // output without the marker
    };
    for (const char* work : forever) {
        // Names the shell loop in the message when a check in this pass fails.
        SCOPED_TRACE(work);
        auto driver = StartDriver("if [ \"$n\" = 0 ]; then " + std::string(work) + "; fi; " + kAnswer, 1000,
                                  1500, 3000);
        std::string answer = "kept";
        const auto t0 = Clock::now();
        EXPECT_FALSE(Send(*driver, {"-forever"}, answer));
        const auto took = Clock::now() - t0;
        EXPECT_EQ(answer, "kept");
        // The silence and caller limits are 1000 and 1500 ms, so lasting at least 2900 ms shows
        // that the 3000 ms answer limit ended the request and not one of those.
        EXPECT_GE(took, std::chrono::milliseconds(2900));
        EXPECT_LT(took, std::chrono::seconds(15));
        ASSERT_TRUE(Send(*driver, {"-next"}, answer));
        EXPECT_EQ(answer, "answer1");
    }
}

TEST_F(FakeTool, LateAnswerIsNeverHandedToTheNextCaller) {
    // Request 0 is answered after the caller gave up; request 1 must get its own answer.
    auto driver = StartDriver("if [ \"$n\" = 0 ]; then sleep 3; fi; " + std::string(kAnswer), 5000, 2000);
    std::string answer = "kept";
    // The caller gives up after 2000 ms, before the tool wakes at 3 seconds and before the silence
    // limit of 5000 ms.
    EXPECT_FALSE(Send(*driver, {"-slow"}, answer));
    EXPECT_EQ(answer, "kept");
    ASSERT_TRUE(Send(*driver, {"-second"}, answer));
    // "answer0" here would mean that the late reply had been taken for this request's.
    EXPECT_EQ(answer, "answer1");
}

TEST_F(FakeTool, StopIsPromptDuringAHungRequest) {
    setenv("LUMIVUE_EXIFTOOL", MakeTool("sleep 300").c_str(), 1);
    ASSERT_TRUE(ExifTool::Start());
    // Start has read the variable by now; removing it keeps the fake tool out of later tests.
    unsetenv("LUMIVUE_EXIFTOOL");
    // The starting values are the opposite of what is expected, so the checks below pass only if
    // the thread has really set them.
    std::atomic<bool> returned{false}, result{true};
    // However the test body is left (a failed assertion, an exception), the driver is
    // shut down and the caller joined, in this order, so its request cannot hang the join.
    struct Caller {
        std::jthread thread;
        ~Caller() { ExifTool::Shutdown(); }  // runs before the member's join
    } caller;
    // The thread is started only once the guard object exists, so no way out of the test skips its
    // destructor.
    caller.thread = std::jthread([&] {
        const char* args[] = {"-hang"};
        result = ImageFile::ExecuteExifTool(1, args, nullptr);
        returned = true;
    });
    // The running tool shows that the request has got as far as starting it; the extra 300 ms let
    // it reach the hanging block before Shutdown is called.
    ASSERT_TRUE(WaitUntil([] { return StayOpenChildren().size() == 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = Clock::now();
    ExifTool::Shutdown();
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, 3000));
    // Once joined, the thread is no longer joinable, so the member's destructor has nothing left
    // to wait for.
    caller.thread.join();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
    EXPECT_FALSE(result);
    EXPECT_TRUE(WaitUntil([] { return StayOpenChildren().empty(); }, 3000));
}

}  // namespace
