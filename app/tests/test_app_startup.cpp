#include "app/app_startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "imagefile/camera_config.h"
#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"
#include "tests/support/read_file.h"
#include "tests/support/child_test.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/lv_app_startup_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        setenv("LUMIVUE_HOME", root_.c_str(), 1);
        folders_.SetupFolders();
    }
    void TearDown() override {
        replace_journal::SetJournalPath("");
        LVCTRL::ExitImageFileLibrary();
        unsetenv("LUMIVUE_HOME");
        std::filesystem::remove_all(root_);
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
    LVCTRL::ExitImageFileLibrary();
    EXPECT_EQ(ImageFile::ExifTool::Instance(), nullptr);
    ImageFile::SetCameraConfigs(nullptr);
}

TEST_F(Startup, PipeInTheCommandLineSkipsExifToolAndAMissingTempFolderIsNone) {
    folders_.tempFolder = folders_.dataFolder + L"/missing";
    LVCTRL::InitImageFileLibrary(folders_, nullptr, L"zn-lumivue a|b");
    EXPECT_EQ(ImageFile::ExifTool::Instance(), nullptr);
    EXPECT_TRUE(ImageFile::GetTempFolder().empty());
}

void KillWhenTheRewriteStarted(FileReplacement::Stage stage) {
    if (stage == FileReplacement::REWRITE_STARTED) raise(SIGKILL);
}

TEST_F(Startup, TheNextStartPutsBackAFileWhoseRewriteWasCutShort) {
    const std::string photo = root_ + "/photo.jpg";
    const std::string old_content(3 << 20, 'o');  // more than one piece of a copy
    std::ofstream(photo, std::ios::binary) << old_content;
    ASSERT_EQ(link(photo.c_str(), (root_ + "/link.jpg").c_str()), 0);  // so it is rewritten in place
    std::string temp;
    WideToUtf8(folders_.tempFolder, temp);
    const int code = test_support::RunAs([&] {
        LVCTRL::StartSaveJournal(folders_);
        FileReplacement::SetStageHookForTests(KillWhenTheRewriteStarted);
        FileReplacement replacement;
        if (!replacement.Begin(photo, temp)) return 1;
        std::ofstream(replacement.WorkingPath(), std::ios::binary) << std::string(2 << 20, 'n');
        replacement.Commit();
        return 2;
    });
    ASSERT_EQ(code, -SIGKILL);
    ASSERT_NE(ReadFile(photo), old_content);

    const ReplacementRecovery counts = LVCTRL::StartSaveJournal(folders_);
    EXPECT_EQ(counts.restored, 1);
    EXPECT_EQ(counts.removed, 2);  // the working copy and the backup
    EXPECT_TRUE(ReadFile(photo) == old_content);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::string journal;
    WideToUtf8(folders_.journalFile, journal);
    EXPECT_EQ(replace_journal::GetJournalPath(), journal);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

}  // namespace
