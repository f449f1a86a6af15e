// The atomic writer of our own files: the target changes only by one rename of complete
// content, a target that appeared is never replaced when the caller says so, and nothing
// is left beside the target.
#include "utils/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "utils/tests/temp_folder.h"

namespace {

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
