// The preset manager's operations as a user meets them, on a real folder: new presets
// with their proposed names and the overwrite question, renames (letter case only, names
// taken, names too long), exports that never overwrite, imports that always give a fresh
// identifier, deletes of write-protected files, and the messages of every failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/read_file.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/controls/tests/test_preset_kind.h"
#include "utils/dictionary.h"

namespace fs = std::filesystem;

namespace {

using namespace ctest;
using localization::dictionary;
using ptest::TestManager;
using ptest::TestPreset;

std::wstring Text(const wchar_t* key) { return dictionary::LookupText(key); }

std::string IdInFile(const fs::path& path) {
    const std::string text = ReadFile(path);
    const size_t open = text.find("<id>");
    return open == std::string::npos ? "" : text.substr(open + 4, 36);
}

class PresetsManager : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("presets_manager_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "presets");
        fs::create_directories(root_ / "out");
        manager_.folder = (root_ / "presets").wstring();
        manager_.extension = ptest::kExt;
    }
    void TearDown() override { fs::remove_all(root_); }

    UniqueID Add(const std::wstring& name, const std::string& value = "v") {
        std::unique_ptr<CAdjustmentPreset> preset = manager_.presets->CreateItem();
        preset->name = name;
        static_cast<TestPreset*>(preset.get())->value = value;
        const UniqueID id = preset->id;
        EXPECT_TRUE(manager_.AddPreset(preset));
        return id;
    }
    fs::path File(const std::string& name) const { return root_ / "presets" / (name + ".lvtp"); }
    std::vector<std::wstring> Names() const {
        std::vector<CAdjustmentPreset*> sorted;
        manager_.presets->GetSortedPresets(sorted);
        std::vector<std::wstring> names;
        for (auto* p : sorted) names.push_back(p->name);
        return names;
    }

    fs::path root_;
    TestManager manager_;
};

TEST_F(PresetsManager, NewPresetProposesAFreeName) {
    const std::wstring b = Text(L"IDS_NEW_PRESET");
    struct Case {
        std::vector<std::wstring> existing;
        std::wstring proposal;
    } cases[] = {
        {{}, b},
        {{b}, b + L"-1"},
        {{b, b + L"-1"}, b + L"-2"},
        {{b + L"-1"}, b},
        {{b + L"-2", b}, b + L"-1"},
    };
    for (const Case& c : cases) {
        manager_.presets->RemoveAll();
        fs::remove_all(root_ / "presets");
        fs::create_directories(root_ / "presets");
        for (const std::wstring& name : c.existing) Add(name);
        std::wstring shown;
        manager_.saved.clear();
        // Accepting the proposal unchanged creates the preset.
        ModalScript script({On<LVCTRL::CTextInputDlg>([&](LVCTRL::CTextInputDlg& d) {
            shown = d.GetDlgItem(1000)->GetWindowText();
            EXPECT_EQ(d.title, Text(L"IDS_PRESET_NAME_TITLE"));
            // The names of the folder are offered in the list.
            EXPECT_EQ(d.list.m_hWnd != nullptr, !c.existing.empty());
            Click(d.ok_button);
        })});
        manager_.NewPresetFromPrompt();
        EXPECT_EQ(shown, c.proposal);
        ASSERT_EQ(manager_.saved.size(), 1u);
        EXPECT_EQ(manager_.saved[0].second, FALSE);
        EXPECT_EQ(manager_.Get(manager_.saved[0].first)->name, c.proposal);
        EXPECT_TRUE(fs::exists(File(fs::path(c.proposal).string())));
    }
}

TEST_F(PresetsManager, ANameInUseAsksBeforeOverwriting) {
    const UniqueID warm = Add(L"Warm", "old");
    manager_.current = "new";
    // No: asked again; Cancel there ends it with nothing written.
    {
        ModalScript script({TypeName(L"warm"), Answer(script, IDNO), TypeName(L"", false)});
        manager_.NewPresetFromPrompt();
        ASSERT_EQ(script.messages.size(), 1u);
        // The question names the preset it would overwrite.
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {L"Warm"}) + L"\n" +
                                          Text(L"IDS_MSG_PRESET_OVERWRITE"));
        EXPECT_EQ(manager_.Get(warm)->value, "old");
        EXPECT_TRUE(manager_.saved.empty());
    }
    // Yes: the preset is rewritten from the current settings.
    {
        ModalScript script({TypeName(L"Warm"), Answer(script, IDYES)});
        manager_.NewPresetFromPrompt();
        EXPECT_EQ(manager_.Get(warm)->value, "new");
        EXPECT_NE(ReadFile(File("Warm")).find("<value>new</value>"), std::string::npos);
        ASSERT_EQ(manager_.saved.size(), 1u);
        EXPECT_EQ(manager_.saved[0], std::make_pair(warm, TRUE));
    }
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Warm"});
    // The owner may decline the update: nothing is written, and it counts as done.
    manager_.decline_update = true;
    manager_.current = "declined";
    EXPECT_TRUE(manager_.UpdatePreset(warm));
    EXPECT_EQ(ReadFile(File("Warm")).find("declined"), std::string::npos);
    EXPECT_FALSE(manager_.UpdatePreset(ZeroUniqueID));
}

TEST_F(PresetsManager, AFailedUpdateIsToldAndKeepsTheOldFile) {
    const UniqueID id = Add(L"Keep", "old");
    const std::string before = ReadFile(File("Keep"));
    manager_.current = std::string(64 * 1024, 'n');
    // The write fails part way: the file size limit stops it.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    ModalScript script({Answer(script, IDOK)});
    const BOOL updated = manager_.UpdatePreset(id);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(updated);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_UPDATE_FAIL", {L"Keep"}));
    EXPECT_EQ(ReadFile(File("Keep")), before);
}

TEST_F(PresetsManager, AddRefusesNamesAndFilesInUse) {
    Add(L"Sunset");
    // A damaged file the scan skipped still owns its name: it is not overwritten.
    std::ofstream(File("Broken")) << "not a preset";
    struct Case {
        std::wstring name;
    } cases[] = {{L"Sunset"}, {L"SUNSET"}, {L"Broken"}, {std::wstring(251, L'x')}};
    for (const Case& c : cases) {
        std::unique_ptr<CAdjustmentPreset> preset = manager_.presets->CreateItem();
        preset->name = c.name;
        ModalScript script({Answer(script, IDOK)});
        EXPECT_FALSE(manager_.AddPreset(preset));
        EXPECT_NE(preset, nullptr);  // the caller keeps what was refused
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_CREATE_FAIL", {c.name}));
    }
    EXPECT_EQ(ReadFile(File("Broken")), "not a preset");
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Sunset"});
    std::unique_ptr<CAdjustmentPreset> none;
    EXPECT_FALSE(manager_.AddPreset(none));
}

TEST_F(PresetsManager, RenameFollowsTheFile) {
    const UniqueID sunset = Add(L"Sunset");
    Add(L"Dawn");
    // OK on the unchanged name renames nothing.
    {
        ModalScript script({TypeName(L"", true)});
        EXPECT_EQ(manager_.RenamePreset(sunset), nullptr);
    }
    // Only the letter case changes: the file is renamed.
    {
        ModalScript script({TypeName(L"sunset")});
        const wchar_t* name = manager_.RenamePreset(sunset);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::wstring(name), L"sunset");
        EXPECT_TRUE(fs::exists(File("sunset")));
        EXPECT_FALSE(fs::exists(File("Sunset")));
        EXPECT_EQ(manager_.Get(sunset)->file_path, File("sunset").wstring());
    }
    // Another preset's name: told, asked again, cancelled.
    {
        ModalScript script({TypeName(L"DAWN"), Answer(script, IDOK), TypeName(L"", false)});
        EXPECT_EQ(manager_.RenamePreset(sunset), nullptr);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_EXIST", {L"DAWN"}));
    }
    // A file of that name that is no listed preset is never replaced, and a name too
    // long for a file is refused; both are told and the preset keeps its name.
    std::ofstream(File("Noon")) << "someone's file";
    for (const std::wstring& target : {std::wstring(L"Noon"), std::wstring(300, L'n')}) {
        ModalScript script({TypeName(target), Answer(script, IDOK)});
        EXPECT_EQ(manager_.RenamePreset(sunset), nullptr);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_RENAME_FAIL", {L"sunset", target}));
        EXPECT_EQ(manager_.Get(sunset)->name, L"sunset");
    }
    EXPECT_EQ(ReadFile(File("Noon")), "someone's file");
    EXPECT_EQ(manager_.RenamePreset(ZeroUniqueID), nullptr);
}

TEST_F(PresetsManager, ExportGivesCopiesAFreshIdentifierAndNeverOverwrites) {
    const UniqueID sunset = Add(L"Sunset", "s");
    const UniqueID dawn = Add(L"Dawn", "d");
    const std::string out = (root_ / "out").string();
    // One preset through the save dialog, typed without the extension.
    {
        std::string title;
        ModalScript script({Choose(out, {"Evening"}, &title), Answer(script, IDOK)});
        EXPECT_TRUE(manager_.ExportPreset(sunset));
        EXPECT_EQ(title, "Export Presets");
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESET", {L"Sunset", (root_ / "out").wstring()}));
    }
    const fs::path evening = root_ / "out" / "Evening.lvtp";
    ASSERT_TRUE(fs::exists(evening));
    EXPECT_NE(IdInFile(evening), manager_.Get(sunset)->id.ToString());
    EXPECT_EQ(manager_.last_export_folder, (root_ / "out").wstring());

    // Several into a folder that holds their names already: copies named -1, -2.
    std::ofstream(root_ / "out" / "Dawn.lvtp") << "mine";
    {
        ModalScript script({Choose(out, {}), Answer(script, IDOK)});
        EXPECT_EQ(manager_.ExportPresets({sunset, dawn, ZeroUniqueID}), 2);
        EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_EXPORT_PRESETS", {2, (root_ / "out").wstring()}));
    }
    {
        ModalScript script({Choose(out, {}), Answer(script, IDOK)});
        EXPECT_EQ(manager_.ExportPresets({dawn}), 1);
    }
    EXPECT_EQ(ReadFile(root_ / "out" / "Dawn.lvtp"), "mine");
    for (const char* name : {"Sunset.lvtp", "Dawn-1.lvtp", "Dawn-2.lvtp"}) {
        ASSERT_TRUE(fs::exists(root_ / "out" / name)) << name;
        EXPECT_NE(IdInFile(root_ / "out" / name), manager_.Get(dawn)->id.ToString()) << name;
        EXPECT_NE(IdInFile(root_ / "out" / name), manager_.Get(sunset)->id.ToString()) << name;
    }
    EXPECT_NE(IdInFile(root_ / "out" / "Dawn-1.lvtp"), IdInFile(root_ / "out" / "Dawn-2.lvtp"));
    // Cancelled pickers export nothing; an empty list asks nothing.
    {
        ModalScript script({Cancel()});
        EXPECT_EQ(manager_.ExportPresets({dawn}), 0);
    }
    EXPECT_EQ(manager_.ExportPresets({}), 0);
}

TEST_F(PresetsManager, ImportAlwaysWritesAFreshIdentifierAndNamesWhatFailed) {
    const UniqueID sunset = Add(L"Sunset", "mine");
    const fs::path in = root_ / "out";
    const std::string listed_id = manager_.Get(sunset)->id.ToString();
    // A file that claims the listed preset's identifier, under the same name.
    std::ofstream(in / "Sunset.lvtp") << "<zn_test_preset><id>" << listed_id
                                     << "</id><value>theirs</value></zn_test_preset>";
    std::ofstream(in / "Other.lvtp") << "<zn_other><id>" << listed_id << "</id><value>x</value></zn_other>";
    std::ofstream(in / "Noise.lvtp") << "noise";
    {
        ModalScript script({Choose(in.string(), {"Sunset.lvtp", "Other.lvtp", "Noise.lvtp"}), Answer(script, IDOK)});
        EXPECT_EQ(manager_.ImportPresets(), 1);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0],
                  dictionary::LookupFormat(L"IDS_MSG_PRESET_IMPORT_FAIL", {L"Other.lvtp\nNoise.lvtp"}));
    }
    EXPECT_EQ(manager_.last_import_folder, in.wstring());
    // The listed preset keeps its identifier and content; the copy is another preset.
    EXPECT_EQ(manager_.Get(sunset)->value, "mine");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Sunset", L"Sunset-1"}));
    const UniqueID copy = manager_.presets->FindIdByName(L"Sunset-1");
    EXPECT_NE(copy, sunset);
    EXPECT_EQ(IdInFile(File("Sunset-1")), manager_.Get(copy)->id.ToString());
    EXPECT_EQ(manager_.Get(copy)->value, "theirs");
    // The same file again: another name and another identifier.
    {
        ModalScript script({Choose(in.string(), {"Sunset.lvtp"})});
        EXPECT_EQ(manager_.ImportPresets(), 1);
    }
    const UniqueID again = manager_.presets->FindIdByName(L"Sunset-2");
    ASSERT_NE(again, ZeroUniqueID);
    EXPECT_NE(again, copy);
    // What is on disk reads back the same.
    TestManager reread;
    EXPECT_EQ(ScanPresetFolder(reread.presets.get(), manager_.folder.c_str(), ptest::kExt), 3);
}

TEST_F(PresetsManager, DeleteKeepsWriteProtectedFilesAndSaysSo) {
    const UniqueID a = Add(L"A"), b = Add(L"B"), c = Add(L"C");
    fs::permissions(File("B"), fs::perms::owner_read);
    fs::remove(File("C"));  // gone already: the preset goes too
    ModalScript script({Answer(script, IDOK)});
    EXPECT_EQ(manager_.DeletePresets({a, b, c, ZeroUniqueID}), 2);
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"B"});
    EXPECT_FALSE(fs::exists(File("A")));
    EXPECT_TRUE(fs::exists(File("B")));
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], dictionary::LookupFormat(L"IDS_MSG_PRESET_DELETE_FAIL", {L"B"}));
}

TEST_F(PresetsManager, ReplacingTheIdentifierReportsWhetherItHappened) {
    const UniqueID a = Add(L"A");
    UniqueID id;
    id.Generate();
    EXPECT_TRUE(manager_.ReplacePresetIdInFile(File("A").wstring().c_str(), id));
    EXPECT_EQ(IdInFile(File("A")), UniqueID(id).ToString());
    EXPECT_FALSE(manager_.ReplacePresetIdInFile((root_ / "missing.lvtp").wstring().c_str(), id));
    std::ofstream(File("Junk")) << "junk";
    EXPECT_FALSE(manager_.ReplacePresetIdInFile(File("Junk").wstring().c_str(), id));
    EXPECT_EQ(ReadFile(File("Junk")), "junk");
    (void)a;
}

}  // namespace
