#include "utils/folder_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread/message_queue.h"
#include "utils/tests/dead_mount.h"

namespace fs = std::filesystem;
using namespace GS_FILE;
using Clock = std::chrono::steady_clock;

namespace {

// The inotify watches this process holds, from the kernel's view of its descriptors.
int InotifyWatches() {
    int watches = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++watches;
    }
    return watches;
}

// Collects the records the monitor thread hands over.
struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FOLDER_CHANGE> records;
    // While hold is set, the first call blocks: the kernel queue then fills up.
    bool hold = false;
    bool holding = false;

    static int Callback(FOLDER_CHANGE* change, void* user) {
        Collector* self = static_cast<Collector*>(user);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->records.push_back(*change);
        delete change;
        self->holding = self->hold;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return !self->hold; });
        self->holding = false;
        return 0;
    }
    // Waits (generously) until a record satisfies pred.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const FOLDER_CHANGE& r : records)
                if (pred(r)) return true;
            return false;
        });
    }
    std::vector<FOLDER_CHANGE> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(records, {});
    }
};

class FolderMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("monitor_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Photos");
        monitor_.callback = Collector::Callback;
        monitor_.user_data = &collector_;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::wstring Path(const std::string& relative) const { return (dir_ / relative).wstring(); }
    // Marker files until one arrives: then the watch is in place and everything
    // done before the marker has been reported.
    void Sync(const std::string& folder) {
        static int counter = 0;
        const int first = counter + 1;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            std::ofstream(dir_ / folder / ("sync" + std::to_string(++counter))).close();
            std::unique_lock<std::mutex> lock(collector_.mutex);
            const bool seen = collector_.changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                for (const FOLDER_CHANGE& r : collector_.records)
                    for (int i = first; i <= counter; ++i)
                        if (r.name == L"sync" + std::to_wstring(i)) return true;
                return false;
            });
            if (seen) return;
        }
        FAIL() << "no marker seen in " << folder;
    }

    fs::path dir_;
    Collector collector_;
    FolderMonitor monitor_;
};

TEST_F(FolderMonitorTest, RefusesWhatItCannotWatch) {
    EXPECT_FALSE(monitor_.MonitorFolder(Path("Photos").c_str()));  // not started
    ASSERT_TRUE(monitor_.Start());
    EXPECT_TRUE(monitor_.Start());
    std::ofstream(dir_ / "file.jpg").close();
    EXPECT_FALSE(monitor_.MonitorFolder(nullptr));
    EXPECT_FALSE(monitor_.MonitorFolder(L""));
    EXPECT_TRUE(monitor_.folder.empty());
    // What cannot be watched is found on the monitor thread and reported.
    const struct {
        const char* name;
        int error;
    } cases[] = {{"file.jpg", ENOTDIR}, {"missing", ENOENT}, {"photos", ENOENT} /* names are case-sensitive */};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(monitor_.MonitorFolder(Path(c.name).c_str()));
        EXPECT_TRUE(collector_.WaitFor([&](const FOLDER_CHANGE& r) {
            return r.action == FOLDER_CHANGE_WATCH_FAILED && r.name == Path(c.name) && r.error == c.error;
        }));
        monitor_.folder.clear();  // as the owner does on the report
    }

    FolderMonitor without_callback;
    ASSERT_TRUE(without_callback.Start());
    EXPECT_FALSE(without_callback.MonitorFolder(Path("Photos").c_str()));

    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    EXPECT_EQ(monitor_.folder, Path("Photos"));
    EXPECT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
}

TEST_F(FolderMonitorTest, AFolderOnADeadMountHoldsOnlyTheMonitorThread) {
    ASSERT_TRUE(monitor_.Start());
    fs::create_directories(dir_ / "dead mount");
    DeadMount dead;
    const auto start = Clock::now();
    EXPECT_TRUE(monitor_.MonitorFolder(Path("dead mount").c_str()));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_TRUE(dead.Entered());
    EXPECT_FALSE(dead.EnteredFrom(std::this_thread::get_id()));
    // Another folder meanwhile is asked for at once too; the thread moves on to it once
    // the mount answers.
    const auto again = Clock::now();
    EXPECT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(200));
    dead.Release();
    Sync("Photos");
}

TEST_F(FolderMonitorTest, ReportsChangesOfTheFolderOnly) {
    ASSERT_TRUE(monitor_.Start());
    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    Sync("Photos");
    collector_.Take();

    const fs::path p = dir_ / "Photos";
    std::ofstream(p / "a.jpg").close();
    { std::ofstream(p / "a.jpg", std::ios::app) << "pixels"; }
    fs::rename(p / "a.jpg", p / "b.jpg");
    fs::create_directory(p / "sub");
    std::ofstream(p / "sub" / "inside.jpg").close();
    fs::rename(p / "sub", p / "Sub2");
    fs::remove(p / "b.jpg");
    Sync("Photos");

    struct Expect {
        FOLDER_CHANGE_ACTION action;
        const wchar_t* old_name;
        const wchar_t* name;
    } expected[] = {
        {FOLDER_CHANGE_ADDED, L"", L"a.jpg"},   {FOLDER_CHANGE_MODIFIED, L"", L"a.jpg"},
        {FOLDER_CHANGE_RENAMED, L"a.jpg", L"b.jpg"}, {FOLDER_CHANGE_ADDED, L"", L"sub"},
        {FOLDER_CHANGE_RENAMED, L"sub", L"Sub2"}, {FOLDER_CHANGE_REMOVED, L"", L"b.jpg"},
    };
    std::vector<FOLDER_CHANGE> records;
    for (FOLDER_CHANGE& r : collector_.Take()) {
        if (r.name.rfind(L"sync", 0) == 0) continue;
        // A write may be reported more than once.
        if (!records.empty() && r.action == FOLDER_CHANGE_MODIFIED && records.back().action == r.action &&
            records.back().name == r.name)
            continue;
        records.push_back(r);
    }
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].action, expected[i].action) << i;
        EXPECT_EQ(records[i].old_name, expected[i].old_name) << i;
        EXPECT_EQ(records[i].name, expected[i].name) << i;
    }
}

TEST_F(FolderMonitorTest, SwitchesFoldersAndStopsWatching) {
    fs::create_directories(dir_ / "photos");  // differs from Photos only in case
    ASSERT_TRUE(monitor_.Start());
    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    Sync("Photos");
    ASSERT_TRUE(monitor_.MonitorFolder(Path("photos").c_str()));
    Sync("photos");
    collector_.Take();
    std::ofstream(dir_ / "Photos" / "ignored.jpg").close();
    Sync("photos");
    for (const FOLDER_CHANGE& r : collector_.Take()) EXPECT_NE(r.name, L"ignored.jpg");

    ASSERT_TRUE(platform::PostThreadMessage(monitor_.thread->thread_id, WM_LV_FOLDERMONITOR_STOP, 0, 0));
    monitor_.folder.clear();
    // The kernel shows when the watch is gone, however long the monitor took to get there.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (InotifyWatches() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(InotifyWatches(), 0);
    std::ofstream(dir_ / "photos" / "after_stop.jpg").close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(collector_.Take().empty());
}

TEST_F(FolderMonitorTest, OverflowAsksTheOwnerToRescan) {
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
    ASSERT_TRUE(monitor_.Start());
    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    {
        std::lock_guard<std::mutex> lock(collector_.mutex);
        collector_.hold = true;
    }
    Sync("Photos");  // the monitor thread now waits inside the callback
    const std::string path = (dir_ / "Photos" / "f").string();
    for (long i = 0; i <= limit / 2 + 10; ++i) {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(path.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(collector_.mutex);
        collector_.hold = false;
        collector_.changed.notify_all();
    }
    EXPECT_TRUE(collector_.WaitFor(
        [](const FOLDER_CHANGE& r) { return r.action == FOLDER_CHANGE_OTHER && r.name.empty() && r.old_name.empty(); }));
}

// A folder that goes away while it is shown is reported, so that the owner can leave it
// and watch again should it come back.
TEST_F(FolderMonitorTest, RemovedFolderIsReportedAsLost) {
    ASSERT_TRUE(monitor_.Start());
    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    Sync("Photos");
    fs::remove_all(dir_ / "Photos");
    ASSERT_TRUE(collector_.WaitFor([](const FOLDER_CHANGE& r) { return r.action == FOLDER_CHANGE_WATCH_LOST; }));
    for (const FOLDER_CHANGE& r : collector_.Take()) {
        if (r.action != FOLDER_CHANGE_WATCH_LOST) continue;
        EXPECT_EQ(r.name, Path("Photos"));
        EXPECT_EQ(r.error, ENOENT);
    }
}

// When the system gives no inotify instance (here: no descriptor may be opened while the
// monitor starts), every folder asked for is reported as not watched, with the reason.
TEST_F(FolderMonitorTest, FailedStartIsReportedForTheFolder) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool started = monitor_.Start();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(monitor_.MonitorFolder(Path("Photos").c_str()));
    ASSERT_TRUE(collector_.WaitFor([](const FOLDER_CHANGE& r) { return r.action == FOLDER_CHANGE_WATCH_FAILED; }));
    const std::vector<FOLDER_CHANGE> records = collector_.Take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, Path("Photos"));
    EXPECT_EQ(records[0].error, EMFILE);
}

TEST_F(FolderMonitorTest, StopIsPrompt) {
    for (bool watching : {false, true}) {
        auto monitor = std::make_unique<FolderMonitor>();
        monitor->callback = Collector::Callback;
        monitor->user_data = &collector_;
        ASSERT_TRUE(monitor->Start());
        if (watching) {
            ASSERT_TRUE(monitor->MonitorFolder(Path("Photos").c_str()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const auto begin = Clock::now();
        monitor.reset();
        // About 100 ms; the bound only tells a stop from a hang, on a machine of any load.
        EXPECT_LT(Clock::now() - begin, std::chrono::seconds(10)) << watching;
    }
}

}  // namespace

// The end does not wait for a watch that hangs in the kernel: the monitor goes while the
// call is still stuck, and the thread left behind keeps what it calls back with, reports
// once the mount answers, then ends and frees it.
TEST_F(FolderMonitorTest, AnEndWhileAWatchHangsLeavesTheThreadBehind) {
    auto collector = std::make_shared<Collector>();
    auto monitor = std::make_unique<FolderMonitor>();
    monitor->callback = Collector::Callback;
    monitor->user_data = collector.get();
    monitor->user_data_owner = collector;
    ASSERT_TRUE(monitor->Start());
    fs::create_directories(dir_ / "dead mount");
    DeadMount dead(std::chrono::seconds(30));
    ASSERT_TRUE(monitor->MonitorFolder(Path("dead mount").c_str()));
    ASSERT_TRUE(dead.Entered());
    monitor.reset();
    EXPECT_EQ(dead.Waiting(), 1);  // still stuck: the end did not wait for it

    std::weak_ptr<Collector> kept = collector;
    collector.reset();
    ASSERT_FALSE(kept.expired()) << "the callback's user data was freed under the thread";
    // Held again for the report only: once released, the thread may report, end and
    // free it before this thread runs on.
    std::shared_ptr<Collector> alive = kept.lock();
    fs::remove(dir_ / "dead mount");
    dead.Release();
    EXPECT_TRUE(alive->WaitFor([&](const FOLDER_CHANGE& r) {
        return r.action == FOLDER_CHANGE_WATCH_FAILED && r.name == Path("dead mount") && r.error == ENOENT;
    }));
    alive.reset();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!kept.expired() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(kept.expired()) << "the thread left behind did not end";
}
