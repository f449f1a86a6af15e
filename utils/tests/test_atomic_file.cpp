// The atomic writer of our own files: the target changes only by one rename of complete
// content, a target that appeared is never replaced when the caller says so, and nothing
// is left beside the target.
#include "utils/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "utils/file_write_ops.h"
#include "utils/tests/temp_folder.h"

namespace {

// What each flush saw: the flushed file's content and, beside it, the target's.
std::string g_target;
std::vector<std::pair<std::string, std::string>> g_flushes;

std::string ContentOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "<unreadable>";
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    return pread(fd, bytes.data(), bytes.size(), 0) == st.st_size ? bytes : "<unreadable>";
}

bool WatchFlush(int fd) {
    g_flushes.emplace_back(ContentOf(fd), ReadFile(g_target));
    return fsync(fd) == 0;
}

bool FailFlush(int) {
    errno = EIO;
    return false;
}

class FlushHook {
public:
    explicit FlushHook(bool (*hook)(int)) { fileops::SetSyncHookForTests(hook); }
    ~FlushHook() { fileops::SetSyncHookForTests(nullptr); }
};

TEST(AtomicFileWriter, ReplacesKeepsModeAndWritesThroughALink) {
    TempFolder dir;
    dir.WriteFile("settings.xml", "old");
    ASSERT_EQ(chmod(dir.Path("settings.xml").c_str(), 0640), 0);
    ASSERT_EQ(symlink("settings.xml", dir.Path("link.xml").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir.Path("link.xml"), "new", 3));
    EXPECT_EQ(dir.ReadFile("settings.xml"), "new");
    struct stat st;
    ASSERT_EQ(lstat(dir.Path("link.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.Path("settings.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(AtomicFileWriter, WithoutOverwriteATargetThatAppearedMeanwhileStays) {
    TempFolder dir;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(dir.Path("preset.xml")));
    ASSERT_TRUE(writer.Write("mine", 4));
    dir.WriteFile("preset.xml", "someone else's");  // after Open, before Commit
    EXPECT_FALSE(writer.Commit(false));
    EXPECT_EQ(dir.ReadFile("preset.xml"), "someone else's");
    EXPECT_EQ(dir.EntryCount(), 1u);

    ASSERT_TRUE(writer.Open(dir.Path("other.xml")));
    ASSERT_TRUE(writer.Write("mine", 4));
    EXPECT_TRUE(writer.Commit(false));
    EXPECT_EQ(dir.ReadFile("other.xml"), "mine");
}

// The new content is on the disk before its name replaces the target's: a power cut after
// the rename must not leave an empty or partial file under the target's name.
TEST(AtomicFileWriter, TheNewContentIsFlushedBeforeTheRename) {
    TempFolder dir;
    dir.WriteFile("settings.xml", "old");
    g_target = dir.Path("settings.xml");
    g_flushes.clear();
    {
        FlushHook hook(WatchFlush);
        ASSERT_TRUE(WriteFileAtomically(g_target, "new content", 11));
    }
    EXPECT_EQ(g_flushes, (std::vector<std::pair<std::string, std::string>>{{"new content", "old"}}));
    EXPECT_EQ(dir.ReadFile("settings.xml"), "new content");

    // A flush that fails stops the commit: the target keeps its content, nothing is left.
    {
        FlushHook hook(FailFlush);
        EXPECT_FALSE(WriteFileAtomically(g_target, "lost", 4));
    }
    EXPECT_EQ(dir.ReadFile("settings.xml"), "new content");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(AtomicFileWriter, DiscardAndRefusalsLeaveNothing) {
    TempFolder dir;
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(dir.Path("a.xml")));
        ASSERT_TRUE(writer.Write("x", 1));
    }
    EXPECT_EQ(dir.EntryCount(), 0u);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(dir.Path()));  // a folder
    EXPECT_FALSE(writer.Open(dir.Path("missing/a.xml")));
    EXPECT_FALSE(writer.Open(""));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(dir.EntryCount(), 0u);
}

}  // namespace
