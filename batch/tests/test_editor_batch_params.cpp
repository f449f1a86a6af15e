// The editor's batch parameters: the names of the pane's two choices in both XML forms
// and in presets, beside everything of the batch framework.
#include <gtest/gtest.h>

#include <string>

#include "batch/editor_batch_params.h"
#include "batch/tests/batch_xml_fixture.h"
#include "utils/tests/temp_folder.h"

using LVCTRL::CEditorBatchParams;

namespace {

// Each form, written, read back and written again, gives the same bytes; the names sit
// after the framework's last element of that form.
TEST(EditorBatchParams, NamesRoundTripInBothForms) {
    struct Row {
        int presetForm;
        const char* last;  // the framework's last element of the form
    } rows[] = {{0, "</last_input_folder>"}, {1, "</remove_processed>"}};
    for (const Row& row : rows) {
        CEditorBatchParams p;
        p.global_preset = L"<user>\\Travel & more\\Warm \u00E9";
        p.watermark_preset = L"<current>";
        const std::string text = Written(p, row.presetForm);
        const size_t last = text.find(row.last);
        ASSERT_NE(last, std::string::npos) << text;
        EXPECT_LT(last, text.find("<global_preset>"));
        EXPECT_LT(text.find("<global_preset>"), text.find("<watermark_preset>"));
        CEditorBatchParams back;
        ReadText(back, text, row.presetForm);
        EXPECT_EQ(back.global_preset, p.global_preset);
        EXPECT_EQ(back.watermark_preset, L"<current>");
        EXPECT_EQ(Written(back, row.presetForm), text);
    }
}

// None writes no element; a document without them (a framework preset, an old
// batch.xml) reads as None even over stored names; an empty element is None too.
TEST(EditorBatchParams, AbsentNamesAreNone) {
    CEditorBatchParams p;
    const std::string text = Written(p, 1);
    EXPECT_EQ(text.find("global_preset"), std::string::npos);
    EXPECT_EQ(text.find("watermark_preset"), std::string::npos);
    p.global_preset = L"Folder\\Name";
    p.watermark_preset = L"Frame";
    ReadText(p, text, 1);
    EXPECT_TRUE(p.global_preset.empty());
    EXPECT_TRUE(p.watermark_preset.empty());
    p.global_preset = L"x";
    ReadText(p, "<b><global_preset></global_preset><watermark_preset>W</watermark_preset></b>", 0);
    EXPECT_TRUE(p.global_preset.empty());
    EXPECT_EQ(p.watermark_preset, L"W");
}

// Applying copies both names always (empty ones too); a framework record applies as
// None; copying carries them only into an editor record.
TEST(EditorBatchParams, ApplyAndCopyCarryTheNames) {
    CEditorBatchParams source, target;
    target.global_preset = L"old";
    target.watermark_preset = L"old";
    source.watermark_preset = L"Frame";
    target.AssignFromPreset(source);
    EXPECT_TRUE(target.global_preset.empty());
    EXPECT_EQ(target.watermark_preset, L"Frame");

    LVCTRL::CBatchParams plain;
    plain.mode = 0;
    target.AssignFromPreset(plain);
    EXPECT_EQ(target.mode, 0);
    EXPECT_TRUE(target.watermark_preset.empty());

    source.global_preset = L"Folder\\P";
    source.CopyTo(target);
    EXPECT_EQ(target.global_preset, L"Folder\\P");
    source.CopyTo(plain);  // no names to take; the rest copies
    EXPECT_EQ(plain.mode, source.mode);
}

// A ".znlvbat" preset keeps the names; the collection makes editor presets, so a file of
// the framework loads with both choices None.
TEST(EditorBatchPreset, FileKeepsTheNames) {
    TempFolder dir;
    LVCTRL::CEditorBatchPreset preset;
    preset.name = L"Web";
    auto& params = static_cast<CEditorBatchParams&>(*preset.params);
    params.global_preset = L"Looks\\Warm";
    params.watermark_preset = L"Signature";
    ASSERT_TRUE(preset.SaveToFolder(dir.WidePath().c_str(), LVCTRL::kBatchPresetExtension));

    LVCTRL::CEditorBatchPresets presets;
    auto item = presets.CreateItem();
    ASSERT_TRUE(item->LoadFromFile(dir.WidePath("Web.znlvbat").c_str(), FALSE));
    auto* loaded = dynamic_cast<LVCTRL::CEditorBatchPreset*>(item.get());
    ASSERT_NE(loaded, nullptr);
    const auto& back = static_cast<const CEditorBatchParams&>(*loaded->params);
    EXPECT_EQ(back.global_preset, L"Looks\\Warm");
    EXPECT_EQ(back.watermark_preset, L"Signature");

    LVCTRL::CBatchPreset framework;
    framework.name = L"Plain";
    ASSERT_TRUE(framework.SaveToFolder(dir.WidePath().c_str(), LVCTRL::kBatchPresetExtension));
    auto plain = presets.CreateItem();
    ASSERT_TRUE(plain->LoadFromFile(dir.WidePath("Plain.znlvbat").c_str(), FALSE));
    const auto& none = static_cast<const CEditorBatchParams&>(*static_cast<LVCTRL::CBatchPreset&>(*plain).params);
    EXPECT_TRUE(none.global_preset.empty());
    EXPECT_TRUE(none.watermark_preset.empty());
}

}  // namespace
