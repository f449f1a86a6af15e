/*
 * Checks how the program sets up its image library and how its save journal recovers after a
 * crash. Each test gets its own home folder under /tmp, and folders_ carries the paths made from
 * it into the LVCTRL calls. The crash tests kill a child process in the middle of overwriting a
 * photo, then call StartSaveJournal in the parent, which plays the next start of the program. What
 * the two processes share is on disk: the photo, the temporary folder and the journal.
 */
#include "app/shell/app_startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagefile/camera_config.h"
#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"
#include "tests/support/read_file.h"
#include "tests/support/child_test.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace {

// SIGKILL cannot be caught, so no destructor or exit handler tidies up: the half-written photo,
// the working copy and the backup stay on disk as after a real crash.
void KillWhenTheRewriteStarted(FileReplacement::Stage stage) {
    if (stage == FileReplacement::REWRITE_STARTED) raise(SIGKILL);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/lv_app_startup_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        // Set before SetupFolders, so that the folders are made for this test's home.
        setenv("LUMIVUE_HOME", root_.c_str(), 1);
        folders_.SetupFolders();
    }
    void TearDown() override {
        // The journal path is state of the whole process; it is cleared so that the next test does
        // not inherit a path in a folder deleted below.
        replace_journal::SetJournalPath("");
        LVCTRL::ExitImageFileLibrary();
        unsetenv("LUMIVUE_HOME");
        std::filesystem::remove_all(root_);
    }

    // In a child that is killed while it rewrites `photo` in place with `size` new bytes;
    // returns how the child ended.
    int KillARewrite(const std::string& photo, size_t size) {
        std::string temp;
        WideToUtf8(folders_.tempFolder, temp);
        // The journal and the stage hook are set inside the child, so the parent's own state stays
        // untouched. A result of 1 means Begin refused, 2 that Commit ran to its end without the
        // kill; the callers accept only -SIGKILL.
        return test_support::RunAs([&] {
            LVCTRL::StartSaveJournal(folders_);
            FileReplacement::SetStageHookForTests(KillWhenTheRewriteStarted);
            FileReplacement replacement;
            if (!replacement.Begin(photo, temp)) return 1;
            // The stream is a temporary, closed at the end of this statement, so all the bytes are
            // in the working copy before Commit.
            std::ofstream(replacement.WorkingPath(), std::ios::binary) << std::string(size, 'n');
            replacement.Commit();
            return 2;
        });
    }

    std::string root_;
    LVCTRL::AppFolders folders_;
};

TEST_F(Startup, SetsTheLibrarySettingsAndStartsExifTool) {
    ImageFile::IFConfigs configs;
    LVCTRL::InitImageFileLibrary(folders_, &configs, L"zn-lumivue photo.jpg");
    EXPECT_EQ(ImageFile::GetSoftwareText(), "ZN Lumivue");
    EXPECT_EQ(ImageFile::GetTempFolder(), folders_.tempFolder);
    EXPECT_EQ(ImageFile::GetCameraConfigs(), &configs);
    EXPECT_NE(ImageFile::ExifTool::Instance(), nullptr);
    // TearDown calls this again, so it has to bear a second call.
    LVCTRL::ExitImageFileLibrary();
    EXPECT_EQ(ImageFile::ExifTool::Instance(), nullptr);
    // The library was given the address of a local; it is cleared before configs goes out of
    // scope.
    ImageFile::SetCameraConfigs(nullptr);
}

TEST_F(Startup, PipeInTheCommandLineSkipsExifToolAndAMissingTempFolderIsNone) {
    folders_.tempFolder = folders_.dataFolder + L"/missing";
    LVCTRL::InitImageFileLibrary(folders_, nullptr, L"zn-lumivue a|b");
    EXPECT_EQ(ImageFile::ExifTool::Instance(), nullptr);
    EXPECT_TRUE(ImageFile::GetTempFolder().empty());
}

TEST_F(Startup, TheNextStartPutsBackAFileWhoseRewriteWasCutShort) {
    const std::string photo = root_ + "/photo.jpg";
    const std::string old_content(3 << 20, 'o');  // more than one piece of a copy
    std::ofstream(photo, std::ios::binary) << old_content;
    ASSERT_EQ(link(photo.c_str(), (root_ + "/link.jpg").c_str()), 0);  // so it is rewritten in place
    std::string temp;
    WideToUtf8(folders_.tempFolder, temp);
    ASSERT_EQ(KillARewrite(photo, 2 << 20), -SIGKILL);
    // Proves that the kill left the photo damaged; otherwise the recovery below would have nothing
    // to show.
    ASSERT_NE(ReadFile(photo), old_content);

    const ReplacementRecovery counts = LVCTRL::StartSaveJournal(folders_);
    EXPECT_EQ(counts.restored, 1);
    EXPECT_EQ(counts.removed, 2);  // the working copy and the backup
    EXPECT_TRUE(ReadFile(photo) == old_content);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::string journal;
    WideToUtf8(folders_.journalFile, journal);
    EXPECT_EQ(replace_journal::GetJournalPath(), journal);
    // With nothing left to recover the journal file is gone, though its path stays set for later
    // saves.
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A backup whose photo is not there now (a drive not attached) is the only copy left:
// emptying the temporary folder spares it; everything else in temp and cache goes.
TEST_F(Startup, EmptyingTheWorkFoldersSparesWhatTheJournalKeeps) {
    const std::string photo = root_ + "/card/photo.jpg";
    std::filesystem::create_directories(root_ + "/card");
    std::ofstream(photo, std::ios::binary) << std::string(1 << 20, 'o');
    ASSERT_EQ(link(photo.c_str(), (root_ + "/card/link.jpg").c_str()), 0);
    std::string temp, cache;
    WideToUtf8(folders_.tempFolder, temp);
    WideToUtf8(folders_.cacheFolder, cache);
    ASSERT_EQ(KillARewrite(photo, 1 << 20), -SIGKILL);
    // The journal's path to the photo now leads nowhere, so the backup can be neither restored nor
    // dropped.
    std::filesystem::rename(root_ + "/card", root_ + "/card-away");  // the card is out

    std::filesystem::create_directories(temp + "/left/deep");
    std::ofstream(temp + "/left/deep/tip_1.html") << "x";
    std::ofstream(temp + "/metadata.dat") << "x";
    std::ofstream(cache + "/1A2B.dat") << "x";
    std::filesystem::create_directory_symlink(root_ + "/card-away", cache + "/link");

    const ReplacementRecovery counts = LVCTRL::StartSaveJournal(folders_);
    EXPECT_EQ(counts.kept, 1);
    LVCTRL::EmptyWorkFolders(folders_);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u);  // the backup
    EXPECT_EQ(ReadFile(left[0]), std::string(1 << 20, 'o'));
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/card-away/photo.jpg"));  // not followed

    // With the card back, the next start puts the photo back and the backup goes.
    std::filesystem::rename(root_ + "/card-away", root_ + "/card");
    // This works only if the journal entry, as well as the backup, outlived the emptying above.
    EXPECT_EQ(LVCTRL::StartSaveJournal(folders_).restored, 1);
    EXPECT_EQ(ReadFile(photo), std::string(1 << 20, 'o'));
    LVCTRL::EmptyWorkFolders(folders_);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
