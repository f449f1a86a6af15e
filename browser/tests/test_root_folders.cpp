// The computer root: the mount table read as outside input, and the entries it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/root_folders.h"
#include "browser/tests/folder_fixture.h"

namespace {

using LVCTRL::MOUNT_ENTRY;

// A line of the mount table, which writes a blank in a mount point as "\\040".
std::string MountLine(const std::string& mount_point, const std::string& type, const std::string& optional = "shared:1") {
    // Only blanks are escaped; a backslash passes through unchanged, so a caller can hand in
    // ready-made escapes. An empty `optional` leaves two blanks in a row before the dash, which
    // the parser has to accept.
    std::string escaped;
    for (char c : mount_point) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return "36 25 8:1 / " + escaped + " rw,relatime " + optional + " - " + type + " /dev/sda1 rw\n";
}

TEST(MountInfo, ParsesFieldsDecodesEscapesAndSkipsBrokenLines) {
    // Six lines go in and three come out: the dropped ones are plain garbage, lack the lone dash,
    // or end right after it. The octal escapes 040 and 134 stand for a blank and a backslash. The
    // kept lines have one, no and two optional fields before the dash, so the type cannot be read
    // from a fixed column.
    const std::string text = MountLine("/", "ext4") + MountLine("/media/u/My\\040Disk\\134x", "vfat", "") +
                             "garbage line\n" + "1 2 3 4 /no/separator rw x y\n" + "1 2 3 4 /short rw -\n" +
                             MountLine("/mnt/a", "nfs4", "master:3 shared:4");
    const auto mounts = LVCTRL::ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mount_point, "/");
    EXPECT_EQ(mounts[0].fs_type, "ext4");
    EXPECT_EQ(mounts[1].mount_point, "/media/u/My Disk\\x");
    EXPECT_EQ(mounts[1].fs_type, "vfat");
    EXPECT_EQ(mounts[2].mount_point, "/mnt/a");
    EXPECT_EQ(mounts[2].fs_type, "nfs4");
}

// A good type is not enough: "relative" is ext4 like "/home" and still refused, as its path is not
// absolute. A rule that refused everything under /run would lose /run/media/u/stick.
TEST(MountInfo, OnlyFileSystemsThatHoldUserFiles) {
    struct Case {
        MOUNT_ENTRY mount;
        bool user;
    };
    const Case cases[] = {
        {{"/home", "ext4"}, true},           {{"/media/u/card", "vfat"}, true},
        {{"/run/media/u/stick", "exfat"}, true}, {{"/mnt/share", "cifs"}, true},
        {{"/proc", "proc"}, false},           {{"/sys", "sysfs"}, false},
        {{"/sys/fs/cgroup", "cgroup2"}, false}, {{"/dev/shm", "tmpfs"}, false},
        {{"/dev/pts", "devpts"}, false},      {{"/run/user/1000", "tmpfs"}, false},
        {{"/run/user/1000/doc", "fuse.portal"}, false}, {{"/snap/core/1", "squashfs"}, false},
        {{"/proc/sys/fs/binfmt_misc", "binfmt_misc"}, false}, {{"relative", "ext4"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LVCTRL::IsUserMount(c.mount), c.user) << c.mount.mount_point;
}

// "/" first, home second, then the readable user mounts in natural order, each once;
// mounts that are files (bind mounts in containers) or missing are left out.
TEST(RootFolders, RootHomeThenUserMounts) {
    FolderTree tree;
    tree.Dir("home");
    tree.Dir("disk10");
    tree.Dir("disk2");
    tree.File("hosts");
    // The order is deliberately unhelpful: disk10 precedes disk2, which a plain string sort would
    // keep because '1' sorts before '2', disk2 comes twice, and home is a mount too but must
    // appear only in second place.
    const std::string text = MountLine("/", "overlay") + MountLine("/proc", "proc") + MountLine(tree.Path("disk10"), "ext4") +
                             MountLine(tree.Path("disk2"), "ext4") + MountLine(tree.Path("disk2"), "ext4") +
                             MountLine(tree.Path("hosts"), "ext4") + MountLine(tree.Path("gone"), "ext4") +
                             MountLine(tree.Path("home"), "ext4");
    const auto folders = LVCTRL::RootFoldersFrom(text, tree.Path("home"));
    EXPECT_EQ(folders, (std::vector<std::wstring>{L"/", tree.WidePath("home"), tree.WidePath("disk2"),
                                                  tree.WidePath("disk10")}));
}

TEST(RootFolders, TheComputerViewListsRootAndHome) {
    FolderTree tree;
    tree.Dir("home");
    const char* old_home = getenv("HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned. `old_home` is used
    // afterwards only to tell an unset variable from an empty one.
    const std::string saved = old_home ? old_home : "";
    setenv("HOME", tree.Path("home").c_str(), 1);
    LVCTRL::CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(LVCTRL::kComputerFolder));
    if (old_home) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
    const auto names = ItemNames(model);
    // Only a lower bound, since the entries after the first two are left open.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], L"/");
    EXPECT_EQ(names[1], tree.WidePath("home"));
    EXPECT_EQ(model.Items()[0]->up_level, 1);
    EXPECT_EQ(model.FileCount(), 0);
    EXPECT_EQ(model.FolderCount(), static_cast<std::ptrdiff_t>(names.size()));
}

}  // namespace
