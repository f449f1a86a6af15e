/*
 * Tests the lists of color profiles: the installed ones gathered from folders, the built-in ones,
 * and the search by name across both. The fixture writes small profile files into a temporary
 * tree, BuildSystemProfileList fills a shared list from it, and the getters and finders then read
 * that list, so a build has to come first. The last test covers how the folders to search are
 * derived from environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/profile_lists.h"
#include "imageprocess/tests/color_test_util.h"

namespace {

using namespace ImageProcess::ColorProfile;
namespace fs = std::filesystem;

class ProfileFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Leftovers under the
        // same name are removed first, since a stray file would change the counts.
        root_ = fs::temp_directory_path() / ("lv_icc_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "a" / "vendor");
        fs::create_directories(root_ / "b");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, so the file is written out and closed when the statement
        // ends, before a list is built from it. An empty vector still creates a file of zero
        // length.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Reads the list left by the latest build, in its own order.
        for (const auto& p : GetSystemProfileList()) names.push_back(p->Name());
        return names;
    }
    std::vector<std::string> Folders() { return {(root_ / "a").string(), (root_ / "b").string()}; }

    fs::path root_;
};

TEST_F(ProfileFolders, ListsMonitorProfilesOnceSortedWithoutBuiltinNames) {
    // Each file tests one rule: a subfolder and an upper-case extension are accepted, a second
    // "alpha panel" is dropped, and the exact built-in sRGB name is left out while its lower-case
    // spelling stays. The printer class, the .txt file and the two unreadable files fall away,
    // which leaves 4.
    Write(root_ / "a" / "zeta.icc", colortest::MakeProfileBytes("Zeta Panel"));
    Write(root_ / "a" / "vendor" / "alpha.ICM", colortest::MakeProfileBytes("alpha panel"));
    Write(root_ / "b" / "alpha-copy.icc", colortest::MakeProfileBytes("alpha panel"));
    Write(root_ / "b" / "Beta.icc", colortest::MakeProfileBytes("Beta Panel"));
    Write(root_ / "b" / "srgb.icc", colortest::MakeProfileBytes("sRGB IEC61966-2.1"));
    Write(root_ / "b" / "srgb-lower.icc", colortest::MakeProfileBytes("srgb iec61966-2.1"));
    Write(root_ / "b" / "printer.icc",
          colortest::MakeProfileBytes("Printer", cmsSigOutputClass));
    Write(root_ / "b" / "notes.txt", colortest::MakeProfileBytes("Not A Profile Name"));
    Write(root_ / "b" / "broken.icc", {'a', 'c', 's', 'p', 0, 1, 2});
    Write(root_ / "b" / "empty.icc", {});

    ENUMTYPEW monitors;
    // The class is compared only because this flag marks the field as set.
    monitors.dwFields = ET_CLASS;
    monitors.dwClass = CLASS_MONITOR;
    EXPECT_EQ(BuildSystemProfileList(&monitors, Folders()), 4);
    const std::vector<std::string> expect = {"alpha panel", "Beta Panel", "srgb iec61966-2.1",
                                             "Zeta Panel"};
    // Sorting ignores case: by plain character codes "Beta Panel" and "Zeta Panel" would come
    // before "alpha panel".
    EXPECT_EQ(Names(), expect);
    EXPECT_EQ(BuildSystemProfileList(&monitors, Folders()), 4) << "a rebuild starts afresh";
    EXPECT_EQ(Names(), expect);
    // A stored name finds a built-in profile first, then an installed one.
    EXPECT_EQ(FindListedProfile(L"zeta PANEL"), FindProfileByName(GetSystemProfileList(), L"Zeta Panel"));
    EXPECT_NE(FindListedProfile(L"zeta PANEL"), nullptr);
    // The installed lower-case profile would match as well, because lookup ignores case. Getting
    // the built-in one shows that its list is searched first.
    EXPECT_EQ(FindListedProfile(L"srgb IEC61966-2.1"), FindProfileByName(GetBuiltinProfileList(), L"sRGB IEC61966-2.1"));
    EXPECT_EQ(FindListedProfile(L"No Such Profile"), nullptr);

    ENUMTYPEW any;
    // With no field marked there is no filter, so the printer profile joins the 4 others.
    EXPECT_EQ(BuildSystemProfileList(&any, Folders()), 5);
    // No criteria at all gives an empty list, which is not the same as criteria that filter
    // nothing. A missing folder also yields 0 and no error.
    EXPECT_EQ(BuildSystemProfileList(nullptr, Folders()), 0);
    EXPECT_EQ(BuildSystemProfileList(&monitors, {(root_ / "missing").string()}), 0);
}

TEST(ProfileLists, BuiltinListAndLookupByName) {
    EXPECT_EQ(BuildBuiltinProfileList(), 7);
    // A second build must replace the entries and not append to them, or the list would hold 14.
    EXPECT_EQ(BuildBuiltinProfileList(), 7);
    const ProfileList& list = GetBuiltinProfileList();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_STREQ(list[6]->Name(), "Wide Gamut RGB");
    EXPECT_NE(list[0]->Handle(), GetBuiltinProfile(0).Handle()) << "the list owns its profiles";
    EXPECT_EQ(FindProfileByName(list, L"adobe rgb (1998)"), list[1].get());
    EXPECT_EQ(FindProfileByName(list, L""), nullptr);
    EXPECT_EQ(FindProfileByName(list, nullptr), nullptr);
    // Case is ignored, but the whole name has to match; a leading part is not enough. Empty and
    // null names find nothing.
    EXPECT_EQ(FindProfileByName(list, L"Adobe RGB"), nullptr);
}

TEST(ProfileLists, FoldersFollowTheFreedesktopConvention) {
    const char* saved_home = std::getenv("XDG_DATA_HOME");
    const char* saved_dirs = std::getenv("XDG_DATA_DIRS");
    // The values are copied before setenv is called, since the pointers from getenv may not
    // survive a change to the environment. Afterwards the pointers serve only to tell whether a
    // variable was set.
    const std::string home = saved_home ? saved_home : "";
    const std::string dirs = saved_dirs ? saved_dirs : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share", 1);
    const std::vector<std::string> folders = GetColorProfileFolders();
    // Five folders: two under the user's home, two from XDG_DATA_DIRS and the fixed colord one.
    // The entry "relative" is dropped because it isn't an absolute path.
    ASSERT_EQ(folders.size(), 5u);
    EXPECT_EQ(folders[0], "/data/home/icc");
    EXPECT_NE(folders[1].find("/.color/icc"), std::string::npos);
    EXPECT_EQ(folders[2], "/opt/share/color/icc");
    EXPECT_EQ(folders[3], "/usr/share/color/icc");
    EXPECT_EQ(folders[4], "/var/lib/colord/icc");
    unsetenv("XDG_DATA_DIRS");
    // With the variable unset, the standard default takes over, whose first entry is
    // /usr/local/share.
    EXPECT_EQ(GetColorProfileFolders()[2], "/usr/local/share/color/icc");
    if (saved_home) setenv("XDG_DATA_HOME", home.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    // No else branch is needed: the variable was unset above, which is already the state to return
    // to.
    if (saved_dirs) setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
}

}  // namespace
