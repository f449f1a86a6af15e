/*
 * Checks what settings come out of a configs.xml. Each table row pairs a file's text with the
 * values expected from it, and one test body writes that text to a fresh folder, loads it through
 * CreateConfigs and compares. Rows whose file is missing, broken or lacks the section expect the
 * defaults 1, 1 and 11.
 */
#include "app/settings/app_configs.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/tests/temp_folder.h"

namespace {

struct ConfigsCase {
    const char* name;
    const char* file;  // null: no configs.xml
    int hwAccl;
    // "high" gives 2; "HIGH" leaves the default 1, as matching is case-sensitive.
    int vramUsage;
    int demosaic;
    int cameraWhiteLevel;  // of "Maker Model"; 0: no entry
};

// In Malformed the 0 precedes the missing end tags, yet 1 is expected: a broken file contributes
// nothing.
const ConfigsCase kCases[] = {
    {"NoFile", nullptr, 1, 1, 11, 0},
    {"Malformed", "<appConfigs><IPConfigs><hwAccl>0</hwAccl>", 1, 1, 11, 0},
    {"OtherRootWithoutSection", "<config><IPConfigs><hwAccl>0</hwAccl></IPConfigs></config>", 1, 1, 11, 0},
    {"RootIsTheSection",
     "<appConfigs><IPConfigs><hwAccl>0</hwAccl><vramUsage>high</vramUsage></IPConfigs></appConfigs>", 0, 2, 11, 0},
    {"NestedWithOnlyTheCameraSection",
     "<config><appConfigs><IFConfigs><demosaic>VNG</demosaic><cameras>"
     "<camera model=\"Maker Model\" whiteLevel=\"4000\"/></cameras></IFConfigs></appConfigs></config>",
     1, 1, 1, 4000},
    {"CapitalVramUsageIsNotKnown", "<appConfigs><IPConfigs><vramUsage>HIGH</vramUsage></IPConfigs></appConfigs>", 1, 1,
     11, 0},
    {"HwAcclWithoutTextIsOn", "<appConfigs><IPConfigs><hwAccl/></IPConfigs></appConfigs>", 1, 1, 11, 0},
};

class Configs : public ::testing::TestWithParam<ConfigsCase> {};

TEST_P(Configs, SectionsReadTheirElements) {
    const ConfigsCase& c = GetParam();
    TempFolder folder;
    if (c.file) folder.WriteFile("configs.xml", c.file);
    const auto configs = LVCTRL::CreateConfigs(folder.WidePath("configs.xml"));
    // Even without a file there must be an object, and the lines below dereference it.
    ASSERT_NE(configs, nullptr);
    EXPECT_EQ(configs->ipConfigs.hwAccl, c.hwAccl);
    EXPECT_EQ(configs->ipConfigs.vramUsage, c.vramUsage);
    EXPECT_EQ(configs->ifConfigs.defaultDemosaic, c.demosaic);
    const ImageFile::CAMERA_CONFIG* camera = configs->ifConfigs.FindCamera("Maker Model");
    if (c.cameraWhiteLevel) {
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->whiteLevel, c.cameraWhiteLevel);
    } else {
        EXPECT_EQ(camera, nullptr);
    }
}

// The row names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Files, Configs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
