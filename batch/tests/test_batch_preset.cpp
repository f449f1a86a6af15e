/*
 * Saves, loads and applies batch presets through real files in a temporary folder. One test
 * compares the bytes of two saves, one changes the root element's name and expects the load to
 * fail, and one lets a manager read a folder and hand presets to Target. Target keeps a call count
 * and the last pointer for the test to read, and can call back into the manager during an apply.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/settings/app_paths.h"
#include "batch/batch_preset.h"
#include "batch/tests/batch_xml_fixture.h"
#include "utils/tests/temp_folder.h"

using LVCTRL::CBatchPreset;
using LVCTRL::CBatchPresetsManager;

namespace {

// Records what the manager hands over.
class Target : public LVCTRL::IBatchPresetTarget {
public:
    CBatchPresetsManager* manager = nullptr;
    int calls = 0;
    const CBatchPreset* last = nullptr;
    UniqueID reenter;

    int ApplyPreset(const CBatchPreset* preset) override {
        ++calls;
        last = preset;
        // Both fields have to be set for the nested call; it must return 0 while the outer apply
        // is still running.
        if (manager && reenter != ZeroUniqueID) {
            EXPECT_EQ(manager->ApplyPreset(reenter), 0);
        }
        // The manager returns this value to its caller, so 1 means a preset arrived. An unknown id
        // and a zero id both give 0, and only the call count tells them apart.
        return preset ? 1 : 0;
    }
};

// The dialog's manager makes presets from its settings; here nothing is made.
class Manager : public CBatchPresetsManager {
public:
    int CreatePresetFromCurrent(const wchar_t*, UniqueID*) override { return 0; }
    BOOL UpdatePresetFromCurrent(CAdjustmentPreset*) override { return FALSE; }
};

TEST(BatchPreset, SaveLoadSaveGivesTheSameBytes) {
    TempFolder dir;
    CBatchPreset preset;
    preset.name = L"Web \u00E9 export";
    preset.params->mode = 0;
    preset.params->output.filename = L"$Y-*";
    preset.params->basic_edit.resize_enable = true;
    ASSERT_TRUE(preset.SaveToFolder(dir.WidePath().c_str(), LVCTRL::kBatchPresetExtension));
    const std::string file = "Web \xC3\xA9 export.znlvbat";
    const std::string bytes = dir.ReadFile(file);
    EXPECT_EQ(bytes.find("<filename_list>"), std::string::npos);

    CBatchPreset back;
    ASSERT_TRUE(back.LoadFromFile(dir.WidePath(file).c_str(), FALSE));
    EXPECT_EQ(back.id, preset.id);
    EXPECT_EQ(back.name, preset.name);
    EXPECT_EQ(back.params->output.filename, L"$Y-*");
    ASSERT_TRUE(back.SaveToFile(dir.WidePath("again.znlvbat").c_str()));
    // Comparing whole files also catches a lost or reformatted field that has no check of its own
    // above.
    EXPECT_EQ(dir.ReadFile("again.znlvbat"), bytes);
}

TEST(BatchPreset, OtherRootIsNotLoaded) {
    TempFolder dir;
    CBatchPreset preset;
    ASSERT_TRUE(preset.SaveToFile(dir.WidePath("a.znlvbat").c_str()));
    std::string bytes = dir.ReadFile("a.znlvbat");
    // Renames the opening and the closing tag alike, so the XML stays well formed and only the
    // root name differs. The loop ends because the new name does not contain the old one.
    for (size_t at; (at = bytes.find("znlv_batch_preset")) != std::string::npos;) bytes.replace(at, 17, "zn_watermark_pre");
    dir.WriteFile("b.znlvbat", bytes);
    CBatchPreset other;
    EXPECT_FALSE(other.LoadFromFile(dir.WidePath("b.znlvbat").c_str(), FALSE));
}

TEST(BatchPresetsManager, LoadsTheFolderAndApplies) {
    TempFolder dir;
    for (const wchar_t* name : {L"Small", L"small"}) {  // two files: names are exact
        CBatchPreset preset;
        preset.name = name;
        ASSERT_TRUE(preset.SaveToFolder(dir.WidePath().c_str(), LVCTRL::kBatchPresetExtension));
    }
    dir.WriteFile("ignored.xml", "<znlv_batch_preset/>");
    LVCTRL::AppFolders folders;
    folders.batchPresetsFolder = dir.WidePath();
    Manager manager;
    EXPECT_EQ(manager.LoadPresets(folders), 2);
    EXPECT_EQ(manager.folder, dir.WidePath());

    const UniqueID first = manager.presets->presets.begin()->first;
    EXPECT_EQ(manager.ApplyPreset(first), 0);  // no target yet

    Target target;
    manager.target = &target;
    EXPECT_EQ(manager.ApplyPreset(first), 1);
    // The target gets the manager's own object, not a copy.
    EXPECT_EQ(target.last, manager.presets->Find(first));

    UniqueID unknown;
    unknown.Generate();
    EXPECT_EQ(manager.ApplyPreset(unknown), 0);  // deleted meanwhile: nothing applied
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(manager.ApplyPreset(ZeroUniqueID), 0);  // the target is asked with no preset
    EXPECT_EQ(target.calls, 2);
    EXPECT_EQ(target.last, nullptr);

    target.manager = &manager;  // an apply during an apply is refused
    target.reenter = first;
    EXPECT_EQ(manager.ApplyPreset(first), 1);
    // The count goes from 2 to 3, not 4: the nested call never reached the target.
    EXPECT_EQ(target.calls, 3);
    target.reenter = ZeroUniqueID;
    EXPECT_EQ(manager.ApplyPreset(first), 1);  // and the next one works
}

}  // namespace
