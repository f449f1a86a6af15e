// Metadata presets through the metadata dialog's preset row: made from the fields the user
// ticks, applied from the list, found again by a later start.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>

#include "browser/dialogs/metadata_dialog.h"
#include "browser/dialogs/metadata_presets.h"
#include "utils/tests/temp_folder.h"
#include "browser/dialogs/preset_create_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using LVCTRL::CMetadataDlg;
using LVCTRL::CMetadataEditPreset;
using LVCTRL::CMetaPresetCreateDlg;
namespace fs = std::filesystem;

void TypeInto(CWnd& edit, const char* text) {
    static_cast<QPlainTextEdit*>(edit.GetWidget())->setPlainText(QString::fromUtf8(text));  // as the user would
}

const ImageFile::MetadataModifyString* Slot(const CMetadataEditPreset& preset, int slot) {
    return static_cast<const ImageFile::MetadataModifyString*>(preset.items[slot]);
}

TEST(MetadataPresets, MadeFromTickedFieldsAppliedAndFoundAfterARestart) {
    TempFolder folder;
    auto& manager = LVCTRL::GetMetadataEditPresetsManager();
    ASSERT_EQ(manager.LoadPresets(folder.WidePath()), 0);
    std::vector<ImageFile::IMAGE_FILE_DATA> records(1);
    records[0].path = L"/nowhere/photo.jpg";
    CMetadataDlg dialog(false);
    dialog.SetFiles(&records);
    std::vector<bool> row_enabled;
    ModalScript script(
        {On<CMetadataDlg>([&](CMetadataDlg& d) {
             EXPECT_EQ(d.preset_list.GetCount(), 1);  // the custom entry alone
             TypeInto(d.edits[1], "Studio");
             TypeInto(d.edits[24], "Shot on film");
             Click(d.create_button);
             // The new preset is listed and chosen.
             EXPECT_EQ(d.preset_list.GetCount(), 2);
             EXPECT_EQ(d.preset_list.GetCurSel(), 1);
             // Applied from the list, it fills its fields and stays chosen.
             TypeInto(d.edits[1], "");
             TypeInto(d.edits[24], "");
             EXPECT_EQ(d.preset_list.GetCurSel(), 0);  // typing chose the custom entry
             static_cast<QComboBox*>(d.preset_list.GetWidget())->setCurrentIndex(1);  // as the user would
             EXPECT_EQ(d.edits[1].GetWindowText(), L"Studio");
             EXPECT_EQ(d.edits[24].GetWindowText(), L"");  // not in the preset: untouched
             EXPECT_EQ(d.preset_list.GetCurSel(), 1);
             Click(d.cancel_button);
         }),
         TypeName(L"Studio set"),
         On<CMetaPresetCreateDlg>([&](CMetaPresetCreateDlg& c) {
             for (auto& check : c.checks) row_enabled.push_back(check.IsWindowEnabled());
             // The comment is left out of the preset.
             Click(c.checks[ImageFile::MODIFY_COMMENT]);
             EXPECT_TRUE(c.ok_button.IsWindowEnabled());
             Click(c.check_none);
             EXPECT_FALSE(c.ok_button.IsWindowEnabled());
             Click(c.checks[ImageFile::MODIFY_COPYRIGHT]);
             EXPECT_TRUE(c.ok_button.IsWindowEnabled());
             Click(c.ok_button);
         })});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Only the fields with a value could be ticked.
    std::vector<bool> expected(ImageFile::MODIFY_ITEM_COUNT, false);
    expected[ImageFile::MODIFY_COPYRIGHT] = expected[ImageFile::MODIFY_COMMENT] = true;
    EXPECT_EQ(row_enabled, expected);
    // An ended dialog is no longer the one presets are applied to.
    EXPECT_EQ(manager.edit_dialog, nullptr);
    EXPECT_EQ(manager.ApplyPreset(manager.presets->presets.begin()->first), 0);

    // A later start finds it with what was ticked.
    ASSERT_TRUE(folder.Exists("Studio set.znmp"));
    LVCTRL::CMetadataEditPresets again;
    ASSERT_EQ(ScanPresetFolder(&again, folder.WidePath().c_str(), L".znmp"), 1);
    const auto& preset = static_cast<const CMetadataEditPreset&>(*again.presets.begin()->second);
    EXPECT_EQ(preset.name, L"Studio set");
    EXPECT_TRUE(preset.items[ImageFile::MODIFY_COPYRIGHT]->IsActive());
    EXPECT_EQ(std::wstring(Slot(preset, ImageFile::MODIFY_COPYRIGHT)->GetValueText()), L"Studio");
    EXPECT_FALSE(preset.items[ImageFile::MODIFY_COMMENT]->IsActive());
    manager.LoadPresets(L"");
}

}  // namespace
