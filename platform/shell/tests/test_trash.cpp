// Which trash folder an item goes to, on a file system of its own (a private tmpfs,
// mounted in a child's own mount namespace) and in the home trash. A trash folder that
// another user owns, or a shared .Trash without the sticky bit, must never receive it.
#include "platform/shell/trash.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/child_test.h"
#include "tests/support/read_file.h"

namespace fs = std::filesystem;

namespace {

bool MakeFolder(const std::string& path, mode_t mode, uid_t owner = 0) {
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0 &&
           chown(path.c_str(), owner, owner) == 0;
}

// Runs body in a child as root, with `volume` a fresh tmpfs and XDG_DATA_HOME a folder
// on another file system; skips where root or a mount namespace is not available.
void WithPrivateVolume(const std::function<void(const std::string& volume, const std::string& data)>& body) {
    test_support::RunInChild([&body] {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: a mount of its own and folders of another owner";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace here";
        char volume[] = "/tmp/lv_trash_volume_XXXXXX";
        char data[] = "/tmp/lv_trash_data_XXXXXX";
        ASSERT_NE(mkdtemp(volume), nullptr);
        ASSERT_NE(mkdtemp(data), nullptr);
        ASSERT_EQ(mount("lv-trash-test", volume, "tmpfs", 0, "mode=0755"), 0);
        setenv("XDG_DATA_HOME", data, 1);
        body(volume, data);
        umount(volume);
        fs::remove_all(volume);
        fs::remove_all(data);
    });
}

TEST(Trash, VolumeTrashFolderIsTheUsersOwnAndShared) {
    WithPrivateVolume([](const std::string& volume, const std::string&) {
        const std::string uid = std::to_string(getuid());
        const std::string own = volume + "/.Trash-" + uid, shared = volume + "/.Trash";
        struct Case {
            const char* what;
            std::function<bool()> setup;
            std::string trash;  // where the item goes; empty: refused
        } cases[] = {
            {"no shared trash: the user's own", [] { return true; }, own},
            {"a shared trash with the sticky bit", [&] { return MakeFolder(shared, 01777); }, shared + "/" + uid},
            {"a shared trash without the sticky bit is passed over",
             [&] { return MakeFolder(shared, 0777); }, own},
            {"a link to a sticky folder is passed over",
             [&] { return MakeFolder(volume + "/sticky", 01777) && symlink("sticky", shared.c_str()) == 0; }, own},
            {"another user's folder in the shared trash is passed over",
             [&] { return MakeFolder(shared, 01777) && MakeFolder(shared + "/" + uid, 0700, test_support::kNobody); },
             own},
            {"another user's .Trash-uid refuses",
             [&] { return MakeFolder(own, 0700, test_support::kNobody); }, ""},
            {"another user's files/ in ours refuses",
             [&] { return MakeFolder(own, 0700) && MakeFolder(own + "/files", 0700, test_support::kNobody); }, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto& entry : fs::directory_iterator(volume)) fs::remove_all(entry.path());
            ASSERT_TRUE(c.setup());
            const std::string item = volume + "/photo.jpg";
            std::ofstream(item) << "pixels";
            EXPECT_EQ(platform::MoveToTrash({item}), !c.trash.empty());
            if (c.trash.empty()) {
                EXPECT_EQ(ReadFile(item), "pixels");
                continue;
            }
            EXPECT_FALSE(fs::exists(item));
            EXPECT_EQ(ReadFile(c.trash + "/files/photo.jpg"), "pixels");
            EXPECT_NE(ReadFile(c.trash + "/info/photo.jpg.trashinfo").find("\nPath=photo.jpg\n"), std::string::npos);
            // Nothing was placed in a folder that is not the user's.
            if (c.trash == own) {
                EXPECT_FALSE(fs::exists(shared + "/" + uid + "/files"));
            }
        }
    });
}

TEST(Trash, HomeTrashOfAnotherOwnerRefuses) {
    WithPrivateVolume([](const std::string&, const std::string& data) {
        const std::string item = data + "/photo.jpg";  // the data folder's own file system
        std::ofstream(item) << "pixels";
        ASSERT_TRUE(MakeFolder(data + "/Trash", 0700, test_support::kNobody));
        EXPECT_FALSE(platform::MoveToTrash({item}));
        EXPECT_EQ(ReadFile(item), "pixels");
        EXPECT_FALSE(fs::exists(data + "/Trash/files"));

        ASSERT_EQ(chown((data + "/Trash").c_str(), getuid(), getgid()), 0);
        EXPECT_TRUE(platform::MoveToTrash({item}));
        EXPECT_EQ(ReadFile(data + "/Trash/files/photo.jpg"), "pixels");
    });
}

// Why an item did not go to the trash is told with the item, and nothing of the set is
// moved: a folder the user may not change, an item that is gone, a volume without a
// trash the user may use.
TEST(Trash, EachRefusalSaysWhy) {
    test_support::RunUnprivileged([] {
        char base[] = "/tmp/lv_trash_reason_XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        const std::string root = base;
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ASSERT_EQ(mkdir((root + "/locked").c_str(), 0700), 0);
        std::ofstream(root + "/locked/photo.jpg") << "pixels";
        std::ofstream(root + "/free.jpg") << "free";
        ASSERT_EQ(chmod((root + "/locked").c_str(), 0500), 0);
        struct Case {
            const char* what;
            std::string refused;
            platform::TrashFailure reason;
            int error;
        } cases[] = {
            {"a folder without write permission", root + "/locked/photo.jpg", platform::TrashFailure::kPermission,
             EACCES},
            {"an item that is gone", root + "/gone.jpg", platform::TrashFailure::kGone, ENOENT},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            platform::TrashReport report;
            EXPECT_FALSE(platform::MoveToTrash({root + "/free.jpg", c.refused}, &report));
            EXPECT_EQ(report.failed_path, c.refused);
            EXPECT_EQ(report.reason, c.reason);
            EXPECT_EQ(report.error, c.error);
            EXPECT_TRUE(report.trashed.empty());
            EXPECT_EQ(ReadFile(root + "/free.jpg"), "free");
        }
        EXPECT_EQ(ReadFile(root + "/locked/photo.jpg"), "pixels");
        chmod((root + "/locked").c_str(), 0700);
        fs::remove_all(root);
    });
}

TEST(Trash, AVolumeWithoutAUsableTrashSaysSo) {
    WithPrivateVolume([](const std::string& volume, const std::string&) {
        ASSERT_TRUE(MakeFolder(volume + "/.Trash-" + std::to_string(getuid()), 0700, test_support::kNobody));
        const std::string item = volume + "/photo.jpg";
        std::ofstream(item) << "pixels";
        platform::TrashReport report;
        EXPECT_FALSE(platform::MoveToTrash({item}, &report));
        EXPECT_EQ(report.failed_path, item);
        EXPECT_EQ(report.reason, platform::TrashFailure::kNoTrash);
        EXPECT_EQ(ReadFile(item), "pixels");
    });
}

// Each item's place in the trash is handed back, in the order given, clashes renamed.
TEST(Trash, TellsWhereEachItemWent) {
    WithPrivateVolume([](const std::string&, const std::string& data) {
        ASSERT_EQ(mkdir((data + "/a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((data + "/b").c_str(), 0700), 0);
        std::ofstream(data + "/a/photo.jpg") << "one";
        std::ofstream(data + "/b/photo.jpg") << "two";
        platform::TrashReport report;
        ASSERT_TRUE(platform::MoveToTrash({data + "/a/photo.jpg", data + "/b/photo.jpg"}, &report));
        EXPECT_TRUE(report.failed_path.empty());
        EXPECT_EQ(report.reason, platform::TrashFailure::kNone);
        ASSERT_EQ(report.trashed.size(), 2u);
        EXPECT_EQ(report.trashed[0], data + "/Trash/files/photo.jpg");
        EXPECT_EQ(report.trashed[1], data + "/Trash/files/photo.jpg.2");
        EXPECT_EQ(ReadFile(report.trashed[1]), "two");
    });
}

}  // namespace
