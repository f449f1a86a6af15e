/*
 * Creates folder trees under a fresh temporary folder and checks both the result and the modes
 * left on disk, then checks absolute paths against the real working folder.
 */
#include "platform/shell/fs_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Gives 0 for a missing path, so a folder that was not created cannot pass for 0700.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FsPath, CreateFolderTreeMakesPrivateParents) {
    char dir[] = "/tmp/lv_fs_path_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string root = dir;
    // mkdtemp makes the folder 0700; a different mode lets the last check show that existing
    // folders are left alone.
    chmod(root.c_str(), 0755);
    std::ofstream(root + "/file") << "x";

    // The order matters: the second case needs the folders of the first. The \xE9 bytes are not
    // valid UTF-8, so names must pass through as raw bytes.
    struct Case {
        const char* what;
        std::string path;
        bool ok;
    } cases[] = {
        {"three new levels", root + "/a/b c/\xE9t\xE9", true},
        {"again: already there", root + "/a/b c/\xE9t\xE9", true},
        {"trailing and doubled slashes", root + "/d//e///", true},
        {"a file in the way", root + "/file/sub", false},
        {"the file itself", root + "/file", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::CreateFolderTree(c.path), c.ok);
    }
    for (const char* made : {"/a", "/a/b c", "/a/b c/\xE9t\xE9", "/d", "/d/e"})
        EXPECT_EQ(ModeOf(root + made), 0700u) << made;
    EXPECT_EQ(ModeOf(root), 0755u);  // an existing folder keeps its mode
    std::filesystem::remove_all(root);
}

TEST(FsPath, AbsolutePathAgainstTheWorkingFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    EXPECT_EQ(platform::AbsolutePath("/x/y//"), "/x/y");
    EXPECT_EQ(platform::AbsolutePath("/"), "/");
    EXPECT_EQ(platform::AbsolutePath("-rf.jpg"), platform::JoinPath(here, "-rf.jpg"));
    EXPECT_EQ(platform::AbsolutePath(""), here);
}

}  // namespace
