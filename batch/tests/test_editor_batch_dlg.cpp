// The editor's batch dialog with its edit pane: the menus' items with and without an open
// photo, choices restored from stored names, steppers filled from a preset, Reset All,
// Auto, the pane following the mode, the current design written anew each time it is
// chosen, presets that bring the choices back, and metadata edits kept while the pane is
// disabled. The pictures of the pane at 96 and 144 DPI go to LUMIVUE_SHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "batch/ui/editor_batch_dlg.h"
#include "editor/presets/global_preset_manager.h"
#include "imagefile/tests/image_file_fixture.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/tests/temp_folder.h"
#include "watermark/presets/wf_presets_manager.h"

namespace {

using namespace ctest;
using LVCTRL::CBatchDlg;
using LVCTRL::CBatchEditParamChild;
namespace wf = WatermarkFrame;

class FakeHost : public LVCTRL::IBatchEditorHost {
public:
    FakeHost(const std::wstring& temp) : temp_(temp), presets_(root_, root_) {
        GlobalPresetFolder& folder = presets_.userFolders[L"Mine"];
        folder.name = L"Mine";
        GlobalPreset warm;
        GlobalAdjustments values;
        values.Reset();
        values.temp = 30;
        values.exposure = 0.5f;
        values.contrast = 20;
        PRESET_GROUPS groups;
        groups.basic = 0x07;
        warm.Set(L"Warm & Bright", values, groups, 0);
        folder.presets[warm.name] = warm;
        auto signature = std::make_unique<wf::CWFPreset>();
        signature->name = L"Sig & Co";
        wf::WFInitFrameSettings(signature->model);
        signature->model.frame.top = 40;
        wm_presets_.presets->presets[signature->id] = std::move(signature);
        wf::WFInitFrameSettings(design);
        current.Reset();
    }
    bool ImageOpen() const override { return open; }
    void CurrentSettings(GlobalAdjustments& out) const override { out = current; }
    void CurrentWatermark(wf::WF_SETTINGS& out) const override { out = design; }
    GlobalPresetManager* GlobalPresets() const override { return &presets_; }
    wf::CWFPresetsManager* WatermarkPresets() const override { return &wm_presets_; }
    std::wstring TempFolder() const override { return temp_; }

    bool open = false;
    GlobalAdjustments current;
    wf::WF_SETTINGS design;

private:
    std::wstring temp_, root_;
    mutable GlobalPresetManager presets_;
    mutable wf::CWFPresetsManager wm_presets_;
};

std::vector<std::wstring> Titles(const CBatchEditParamChild& child, bool global) {
    std::vector<std::wstring> titles;
    for (const auto& item : child.MenuItems(global)) titles.push_back(item.second);
    return titles;
}

class EditorBatchDialog : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = new FakeHost(folder_.WidePath());
        dialog_ = std::make_unique<CBatchDlg>(nullptr, std::unique_ptr<LVCTRL::IBatchEditorHost>(host_));
    }
    void WithDialog(const std::function<void(CBatchDlg&)>& check) {
        ModalScript script({On<CBatchDlg>([&](CBatchDlg& d) {
            check(d);
            Click(d.cancel);
        })});
        dialog_->RunModal(nullptr);
    }
    fixture::LibraryTemp library_temp_;
    TempFolder folder_;
    FakeHost* host_ = nullptr;  // owned by the dialog
    std::unique_ptr<CBatchDlg> dialog_;
};

// With a photo open: None, the current settings and every preset ("&" doubled), and the
// current choices whatever names were stored. Without one: no current item, stored
// names select (a user preset only from the user folders, letter case aside), and
// "<current>" falls back to None.
TEST_F(EditorBatchDialog, MenusAndStoredNames) {
    host_->open = true;
    dialog_->editor_params->global_preset = L"<user>\\Mine\\Warm & Bright";
    WithDialog([](CBatchDlg& d) {
        CBatchEditParamChild& child = d.edit_pane.child;
        EXPECT_EQ(Titles(child, true),
                  (std::vector<std::wstring>{L"<None>", L"<Current settings>", L"Mine\\Warm && Bright"}));
        EXPECT_EQ(Titles(child, false), (std::vector<std::wstring>{L"<None>", L"<Current settings>", L"Sig && Co"}));
        EXPECT_EQ(child.global_choice, 2);
        EXPECT_EQ(child.wm_choice, 2);
        EXPECT_EQ(d.editor_params->global_preset, L"<current>");
    });
    host_->open = false;
    struct Row {
        const wchar_t* stored;
        int choice;
    } rows[] = {{L"<user>\\mine\\WARM & bright", 10}, {L"Mine\\Warm & Bright", 1}, {L"<current>", 1}, {L"", 1},
                {L"<user>\\Mine", 1}};
    for (const Row& row : rows) {
        dialog_->editor_params->global_preset = row.stored;
        dialog_->editor_params->watermark_preset = L"Sig & Co";
        WithDialog([&](CBatchDlg& d) {
            EXPECT_EQ(Titles(d.edit_pane.child, true).size(), 2u);
            EXPECT_EQ(d.edit_pane.child.global_choice, row.choice) << std::string(row.stored, row.stored + wcslen(row.stored));
            EXPECT_EQ(d.edit_pane.child.wm_choice, 10);
            EXPECT_EQ(d.edit_pane.child.wm_button.GetWindowText(), L"Sig && Co");
        });
    }
}

// A preset fills the steppers (its values become their reset values); Reset All shows
// None and the defaults but keeps the stored name; Auto disables temperature and tint; a
// stepper after the current settings edits even at the editor's default.
TEST_F(EditorBatchDialog, StepperRowsFollowTheChoice) {
    WithDialog([](CBatchDlg& d) {
        CBatchEditParamChild& child = d.edit_pane.child;
        ASSERT_TRUE(d.edit_settings.Enabled());
        child.ChooseGlobal(10);
        EXPECT_EQ(child.global_button.GetWindowText(), L"Warm && Bright");
        EXPECT_EQ(child.steppers[0].value, 30);
        EXPECT_EQ(child.steppers[2].value, 50);
        EXPECT_EQ(child.steppers[2].default_value, 50);
        EXPECT_EQ(child.steppers[3].value, 20);
        EXPECT_EQ(child.steppers[14].value, 100);
        EXPECT_TRUE(d.edit_settings.HasAnyEdit());
        EXPECT_EQ(d.editor_params->global_preset, L"<user>\\Mine\\Warm & Bright");

        Click(child.reset_all);
        EXPECT_EQ(child.global_choice, 1);
        EXPECT_EQ(child.global_button.GetWindowText(), L"<None>");
        EXPECT_EQ(child.steppers[0].value, 0);
        EXPECT_FALSE(d.edit_settings.HasAnyEdit());
        EXPECT_EQ(d.editor_params->global_preset, L"<user>\\Mine\\Warm & Bright");

        Click(child.auto_check);
        EXPECT_FALSE(child.steppers[0].IsWindowEnabled());
        EXPECT_FALSE(child.steppers[1].IsWindowEnabled());
        EXPECT_TRUE(child.steppers[2].IsWindowEnabled());
        EXPECT_TRUE(d.edit_settings.HasAnyEdit());
        Click(child.auto_check);
        EXPECT_FALSE(d.edit_settings.HasAnyEdit());

        Click(child.steppers[3].buttons[3]);  // contrast +5
        EXPECT_EQ(child.steppers[3].value, 5);
        EXPECT_TRUE(d.edit_settings.HasAnyEdit());
        LVCTRL::BATCH_EDIT_SETTINGS s;
        d.edit_settings.Get(s);
        EXPECT_EQ(s.preset.settings.contrast, 5);
    });
}

// Only the editing mode enables the pane; elsewhere nothing edits.
TEST_F(EditorBatchDialog, PaneFollowsTheMode) {
    WithDialog([](CBatchDlg& d) {
        d.edit_pane.child.ChooseGlobal(10);
        struct Row {
            LVCTRL::CButtonDef* mode;
            bool on;
        } rows[] = {{&d.mode_convert, false}, {&d.mode_rename, false}, {&d.mode_edit, true}};
        for (const Row& row : rows) {
            Click(*row.mode);
            EXPECT_EQ(d.edit_pane.IsWindowEnabled() != FALSE, row.on);
            EXPECT_EQ(d.edit_pane.child.wm_button.IsWindowEnabled() != FALSE, row.on);
            EXPECT_EQ(d.edit_settings.HasAnyEdit(), row.on);
            EXPECT_EQ(d.EditProcessor()->HasAnyEdit(), row.on);
        }
    });
}

// The current design is written to its temporary preset every time it is chosen: a file
// an earlier choice left does not stand in for the design of now.
TEST_F(EditorBatchDialog, CurrentDesignIsWrittenAnew) {
    host_->open = true;
    wf::CWFPreset stale;
    stale.name = L"WMPRESET_CURRENT";
    wf::WFInitFrameSettings(stale.model);
    stale.model.frame.top = 300;
    ASSERT_TRUE(stale.SaveToFile(folder_.WidePath("WMPRESET_CURRENT.znwmp").c_str()));
    wf::WATERMARK_SETTINGS layer;
    layer.text = L"{(TITLE)}";
    host_->design.layers.items.push_back(layer);
    WithDialog([](CBatchDlg& d) {
        LVCTRL::BATCH_EDIT_SETTINGS s;
        d.edit_settings.Get(s);
        EXPECT_EQ(d.edit_pane.child.wm_choice, 2);
        ASSERT_EQ(s.model.layers.items.size(), 1u);
        EXPECT_EQ(s.model.layers.items[0].text, L"{(TITLE)}");
        EXPECT_EQ(s.model.frame.top, 0);
        EXPECT_EQ(s.preview_model.layers.items.size(), 1u);
        d.edit_pane.child.ChooseWatermark(CBatchEditParamChild::kMenuNone);
        d.edit_settings.Get(s);
        EXPECT_TRUE(s.model.layers.items.empty());
    });
}

// A preset keeps both names and applying it re-selects them without the photo check;
// metadata edits handed over in the conversion mode reach the text watermark later.
TEST_F(EditorBatchDialog, PresetsAndMetadataEdits) {
    host_->open = true;
    WithDialog([this](CBatchDlg& d) {
        CBatchEditParamChild& child = d.edit_pane.child;
        child.ChooseGlobal(10);
        child.ChooseWatermark(10);
        LVCTRL::CEditorBatchPreset preset;
        d.SaveParamsToPreset(preset);
        const auto& saved = static_cast<const LVCTRL::CEditorBatchParams&>(*preset.params);
        EXPECT_EQ(saved.global_preset, L"<user>\\Mine\\Warm & Bright");
        EXPECT_EQ(saved.watermark_preset, L"Sig & Co");
        Click(child.reset_all);
        child.ChooseWatermark(CBatchEditParamChild::kMenuNone);
        d.ApplyPreset(&preset);
        EXPECT_EQ(child.global_choice, 10);
        EXPECT_EQ(child.wm_choice, 10);

        // A design with a text layer, then the title edit while converting.
        host_->design.layers.items.push_back(wf::WATERMARK_SETTINGS());
        child.ChooseWatermark(CBatchEditParamChild::kMenuCurrent);
        Click(d.mode_convert);
        auto* title = static_cast<ImageFile::MetadataModifyString*>(d.params->metadata_items[ImageFile::MODIFY_TITLE]);
        title->enabled = true;
        title->value->SetText(L"Trip");
        const uint32_t before = d.edit_settings.Stamp();
        d.metadata_check.SetCheck(BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::CBatchProcessDlg::kMetadataCheck, BN_CLICKED),
                      reinterpret_cast<LPARAM>(d.metadata_check.m_hWnd));
        EXPECT_GT(d.edit_settings.Stamp(), before);
        LVCTRL::BATCH_EDIT_SETTINGS s;
        d.edit_settings.Get(s);
        EXPECT_TRUE(s.metadata[ImageFile::MODIFY_TITLE]->IsActive());
    });
}

}  // namespace
