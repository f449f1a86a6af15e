/*
 * Runs FolderWatch against real folders under the temporary directory and compares the reported
 * events with the file operations made. The fixture gives each test a watched folder and an
 * outside one, so that moves across the border can be told from renames within it. Operations are
 * done first and read afterwards in one go, relying on the kernel queue to keep them in order.
 */
#include "platform/fswatch/folder_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::FolderEvent;

namespace {

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once apart; remove_all clears what an
        // aborted run with the same id left behind.
        dir_ = fs::temp_directory_path() / ("fswatch_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "watched");
        fs::create_directories(dir_ / "outside");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path W(const std::string& name) const { return dir_ / "watched" / name; }
    std::vector<FolderEvent> ReadAll(platform::FolderWatch& watch) {
        std::vector<FolderEvent> events;
        // Ends at the first Read that adds nothing, normally after 200 ms of silence.
        while (watch.Read(200, events)) {
        }
        return events;
    }
    fs::path dir_;
};

// The default text writes no bytes, so a new file gives a creation without a modification.
void Touch(const fs::path& p, const char* text = "") { std::ofstream(p) << text; }

TEST_F(FolderWatchTest, EntriesAddedRemovedModifiedRenamed) {
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch(W("").string()));
    Touch(dir_ / "outside" / "in.jpg");
    Touch(W("a.jpg"));
    { std::ofstream(W("a.jpg"), std::ios::app) << "more"; }
    fs::rename(W("a.jpg"), W("b b.jpg"));
    fs::rename(dir_ / "outside" / "in.jpg", W("in.jpg"));
    fs::rename(W("in.jpg"), dir_ / "outside" / "away.jpg");
    fs::create_directory(W("sub"));
    Touch(W("sub") / "deep.jpg");  // inside a subfolder: not reported
    fs::rename(W("sub"), W("sub2"));
    fs::remove(W("b b.jpg"));

    const std::vector<FolderEvent> events = ReadAll(watch);
    struct Expect {
        FolderEvent::Kind kind;
        const char* old_name;
        const char* name;
    } expected[] = {
        {FolderEvent::kAdded, "", "a.jpg"},
        {FolderEvent::kModified, "", "a.jpg"},
        {FolderEvent::kRenamed, "a.jpg", "b b.jpg"},
        {FolderEvent::kAdded, "", "in.jpg"},
        {FolderEvent::kRemoved, "", "in.jpg"},
        {FolderEvent::kAdded, "", "sub"},
        {FolderEvent::kRenamed, "sub", "sub2"},
        {FolderEvent::kRemoved, "", "b b.jpg"},
    };
    // Writing may report the modification more than once; the rest is exact.
    std::vector<FolderEvent> distinct;
    // Collapses neighbouring modifications of one name: added, modified, modified for a.jpg
    // becomes added, modified.
    for (const FolderEvent& e : events)
        if (distinct.empty() || e.kind != FolderEvent::kModified || distinct.back().kind != FolderEvent::kModified ||
            distinct.back().name != e.name)
            distinct.push_back(e);
    // Must be fatal, because the loop below indexes expected by the size of distinct.
    ASSERT_EQ(distinct.size(), std::size(expected));
    for (size_t i = 0; i < distinct.size(); ++i) {
        EXPECT_EQ(distinct[i].kind, expected[i].kind) << i;
        EXPECT_EQ(distinct[i].old_name, expected[i].old_name) << i;
        EXPECT_EQ(distinct[i].name, expected[i].name) << i;
    }
}

TEST_F(FolderWatchTest, RefusesFilesAndMissingFoldersAndStopsWhenTheFolderGoes) {
    platform::FolderWatch watch;
    Touch(W("file.jpg"));
    EXPECT_FALSE(watch.Watch(W("file.jpg").string()));
    EXPECT_FALSE(watch.Watch(W("missing").string()));
    // An empty path is refused by Watch itself, before the kernel is asked.
    EXPECT_FALSE(watch.Watch(""));
    EXPECT_FALSE(watch.IsWatching());

    fs::create_directory(W("gone"));
    ASSERT_TRUE(watch.Watch(W("gone").string()));
    fs::remove(W("gone"));
    // The watch learns of the removal only while reading, so IsWatching turns false here and not
    // at fs::remove.
    ReadAll(watch);
    EXPECT_FALSE(watch.IsWatching());
}

TEST_F(FolderWatchTest, SwitchingFoldersDropsTheOldFoldersEvents) {
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch(W("").string()));
    Touch(W("old.jpg"));
    // The creation of old.jpg is still unread in the shared queue at this point; its watch
    // descriptor no longer matches, so Read drops it.
    ASSERT_TRUE(watch.Watch((dir_ / "outside").string()));
    Touch(dir_ / "outside" / "new.jpg");
    const std::vector<FolderEvent> events = ReadAll(watch);
    ASSERT_FALSE(events.empty());
    for (const FolderEvent& e : events) EXPECT_EQ(e.name, "new.jpg");
}

TEST_F(FolderWatchTest, QueueOverflowAsksForARescan) {
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // An unreadable limit stays 0 and skips the test, as does one that would need too many file
    // operations.
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch(W("").string()));
    // Each create and delete is one event; nothing is read meanwhile.
    const std::string path = W("f").string();
    // For a limit of 16384 this makes 8203 rounds, or 16406 events. Alternating creation and
    // deletion also keeps the kernel from merging identical neighbours.
    for (long i = 0; i <= limit / 2 + 10; ++i) {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(path.c_str());
    }
    const std::vector<FolderEvent> events = ReadAll(watch);
    ASSERT_FALSE(events.empty());
    // The kernel puts the overflow record at the end of the full queue and drops what follows, so
    // it is read last.
    EXPECT_EQ(events.back().kind, FolderEvent::kOverflow);
    EXPECT_EQ(events.back().name, "");
    EXPECT_TRUE(watch.IsWatching());
}

}  // namespace
