#include "app/app_startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "imagefile/camera_config.h"
#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"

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

}  // namespace
