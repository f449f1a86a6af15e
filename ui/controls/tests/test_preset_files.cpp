// Preset files on disk: their layout, the loader's refusals, the folder scan over damaged
// and hostile files, names that differ only in letter case or are not UTF-8, and saves
// that fail or meet a write-protected file without touching the old one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_test.h"
#include "tests/support/read_file.h"
#include "ui/controls/tests/test_preset_kind.h"
#include "utils/text_functions.h"

namespace fs = std::filesystem;

namespace {

using ptest::kExt;
using ptest::TestPreset;
using ptest::TestPresets;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string PresetText(const std::string& id, const std::string& value, const char* root = ptest::kTag) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<") + root + ">\n    <id>" + id +
           "</id>\n    <value>" + value + "</value>\n</" + root + ">\n";
}

constexpr char kId1[] = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
constexpr char kId2[] = "11111111-2222-3333-4444-555555555555";

class PresetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("preset_files_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    fs::path Path(const std::string& name) const { return dir_ / name; }
    std::wstring WPath(const std::string& name) const { return Path(name).wstring(); }
    fs::path dir_;
};

TEST_F(PresetFiles, SaveWritesTheCommonLayoutAndLoadReadsItBack) {
    TestPreset preset;
    preset.name = L"Sunset";
    preset.value = "warm & <soft>";
    ASSERT_TRUE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    EXPECT_EQ(preset.file_path, WPath("Sunset.lvtp"));
    const std::string text = ReadFile(Path("Sunset.lvtp"));
    // Declaration, no byte-order mark, the tag as root, "id" first, then the content.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("<zn_test_preset>\n    <id>") + preset.id.ToString() + "</id>\n    <value>"),
              std::string::npos)
        << text;

    TestPreset loaded;
    ASSERT_TRUE(loaded.LoadFromFile(WPath("Sunset.lvtp").c_str(), FALSE));
    EXPECT_EQ(loaded.id, preset.id);
    EXPECT_EQ(loaded.value, "warm & <soft>");
    EXPECT_EQ(loaded.name, L"Sunset");  // the file title; the name is not stored inside
    TestPreset fresh;
    ASSERT_TRUE(fresh.LoadFromFile(WPath("Sunset.lvtp").c_str(), TRUE));
    EXPECT_NE(fresh.id, preset.id);
    EXPECT_EQ(fresh.value, "warm & <soft>");
}

TEST_F(PresetFiles, SaveToFolderRefusesWhatCannotBeAFileOfThatFolder) {
    TestPreset preset;
    preset.name = L"A";
    EXPECT_FALSE(preset.SaveToFolder((dir_ / "missing").wstring().c_str(), kExt));
    EXPECT_FALSE(preset.SaveToFolder(dir_.wstring().c_str(), L"lvtp"));
    EXPECT_FALSE(preset.SaveToFolder(nullptr, kExt));
    // A file name may hold 255 bytes: 250 letters and ".lvtp" fit, one more does not.
    preset.name = std::wstring(250, L'a');
    EXPECT_TRUE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    preset.name = std::wstring(251, L'a');
    EXPECT_FALSE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    preset.name = std::wstring(125, L'\u00E9');  // two bytes each
    EXPECT_TRUE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    preset.name += L'\u00E9';
    EXPECT_FALSE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
}

// Files that are no presets, or no files a loader may read whole, are refused one by one
// and skipped by the scan, which lists the good file and does not hang.
TEST_F(PresetFiles, DamagedAndHostileFilesAreRefusedAndSkipped) {
    WriteBytes(Path("Good.lvtp"), PresetText(kId1, "ok"));
    const std::string good = PresetText(kId2, "x");
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"not xml", "this is not a preset at all"},
        {"empty", ""},
        {"other root", PresetText(kId2, "x", "zn_other_preset")},
        {"no id", "<zn_test_preset><value>x</value></zn_test_preset>"},
        {"bad id", PresetText("not-an-identifier", "x")},
        {"short id", PresetText("11111111-2222-3333-4444-55555555555", "x")},
        {"zero id", PresetText("00000000-0000-0000-0000-000000000000", "x")},
        {"content refused", "<zn_test_preset><id>" + std::string(kId2) + "</id></zn_test_preset>"},
        {"deeply nested", "<zn_test_preset><id>" + std::string(kId2) + "</id><value>x</value>" + deep +
                              "</zn_test_preset>"},
        {"not utf8", "<zn_test_preset><id>" + std::string(kId2) + "</id><value>\xFF\xFE</value></zn_test_preset>"},
    };
    for (const Case& c : cases) {
        WriteBytes(Path(std::string(c.name) + ".lvtp"), c.bytes);
        TestPreset preset;
        EXPECT_FALSE(preset.LoadFromFile(WPath(std::string(c.name) + ".lvtp").c_str(), FALSE)) << c.name;
    }
    // Far larger than any preset: a sparse file of 200 MB.
    { std::ofstream(Path("huge.lvtp")); }
    fs::resize_file(Path("huge.lvtp"), 200u << 20);
    ASSERT_EQ(mkfifo(Path("fifo.lvtp").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Path("zero.lvtp"));
    fs::create_directory(Path("folder.lvtp"));
    fs::create_symlink(Path("gone"), Path("dangling.lvtp"));
    for (const char* name : {"huge.lvtp", "fifo.lvtp", "zero.lvtp", "folder.lvtp", "dangling.lvtp"}) {
        TestPreset preset;
        EXPECT_FALSE(preset.LoadFromFile(WPath(name).c_str(), FALSE)) << name;
        EXPECT_FALSE(preset.LoadFromFile(WPath(name).c_str(), TRUE)) << name;
    }

    TestPresets presets;
    EXPECT_EQ(ScanPresetFolder(&presets, dir_.wstring().c_str(), kExt), 1);
    ASSERT_EQ(presets.presets.size(), 1u);
    EXPECT_EQ(presets.presets.begin()->second->name, L"Good");
}

TEST_F(PresetFiles, ScanListsWhatItShouldInAFixedOrder) {
    WriteBytes(Path("b2.lvtp"), PresetText(kId1, "first"));
    WriteBytes(Path("b10.lvtp"), PresetText(kId1, "same id, later"));  // not listed
    WriteBytes(Path("Sunset.lvtp"), PresetText(kId2, "upper"));
    WriteBytes(Path("sunset.lvtp"), PresetText("33333333-2222-3333-4444-555555555555", "lower"));
    WriteBytes(Path(".hidden.lvtp"), PresetText("44444444-2222-3333-4444-555555555555", "hidden"));
    WriteBytes(Path("Upper.LVTP"), PresetText("55555555-2222-3333-4444-555555555555", "other case"));
    WriteBytes(Path("plain.xml"), PresetText("66666666-2222-3333-4444-555555555555", "other extension"));
    // A file name that is not UTF-8 opens and keeps its bytes.
    WriteBytes(dir_ / "caf\xE9.lvtp", PresetText("77777777-2222-3333-4444-555555555555", "latin-1 name"));

    TestPresets presets;
    EXPECT_EQ(ScanPresetFolder(&presets, dir_.wstring().c_str(), kExt), 4);
    std::vector<CAdjustmentPreset*> sorted;
    presets.GetSortedPresets(sorted);
    std::vector<std::wstring> names;
    for (CAdjustmentPreset* p : sorted) names.push_back(DisplayText(p->name));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b2", L"caf\uFFFD", L"Sunset", L"sunset"}));
    UniqueID id1;
    id1.FromString(kId1);
    ASSERT_NE(presets.Find(id1), nullptr);
    EXPECT_EQ(static_cast<TestPreset*>(presets.Find(id1))->value, "first");

    // Two files whose names differ in letter case are two presets; the exact name wins.
    UniqueID id2;
    id2.FromString(kId2);
    EXPECT_EQ(presets.FindIdByName(L"Sunset"), id2);
    EXPECT_NE(presets.FindIdByName(L"sunset"), id2);
    EXPECT_NE(presets.FindIdByName(L"SUNSET"), ZeroUniqueID);
    EXPECT_EQ(presets.FindIdByName(L"B10"), ZeroUniqueID);
    EXPECT_EQ(presets.FindIdByName(L""), ZeroUniqueID);
    EXPECT_EQ(presets.FindIdByName(nullptr), ZeroUniqueID);

    // The escaped name saves back to the same bytes.
    CAdjustmentPreset* latin = presets.Find(presets.FindIdByName(sorted[1]->name.c_str()));
    ASSERT_NE(latin, nullptr);
    static_cast<TestPreset*>(latin)->value = "saved again";
    ASSERT_TRUE(latin->SaveToFolder(dir_.wstring().c_str(), kExt));
    EXPECT_NE(ReadFile(dir_ / "caf\xE9.lvtp").find("saved again"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 8);

    // A folder that does not exist empties the collection.
    EXPECT_EQ(ScanPresetFolder(&presets, (dir_ / "missing").wstring().c_str(), kExt), 0);
    EXPECT_TRUE(presets.presets.empty());
}

TEST_F(PresetFiles, AFailedOrRefusedSaveLeavesTheOldFileByteIdentical) {
    TestPreset preset;
    preset.name = L"Keep";
    preset.value = "old";
    ASSERT_TRUE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    const std::string before = ReadFile(Path("Keep.lvtp"));

    // The new content cannot be written whole (the file size limit stops the write).
    preset.value = std::string(64 * 1024, 'n');
    const int code = test_support::RunAs([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return preset.SaveToFolder(dir_.wstring().c_str(), kExt) ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(Path("Keep.lvtp")), before);

    // A write-protected preset is left alone, even by root.
    fs::permissions(Path("Keep.lvtp"), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(preset.SaveToFolder(dir_.wstring().c_str(), kExt));
    EXPECT_EQ(ReadFile(Path("Keep.lvtp")), before);
    EXPECT_TRUE(IsWriteProtected(WPath("Keep.lvtp")));
    EXPECT_FALSE(IsWriteProtected(WPath("missing.lvtp")));

    // A folder the user may not write keeps the file as well.
    fs::permissions(Path("Keep.lvtp"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const int unprivileged = test_support::RunAs(
        [&] { return preset.SaveToFolder(dir_.wstring().c_str(), kExt) ? 1 : 0; }, test_support::UnprivilegedUid(),
        test_support::UnprivilegedGid());
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_NE(unprivileged, 1);
    EXPECT_EQ(ReadFile(Path("Keep.lvtp")), before);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PresetFiles, AnIdentifierIsWrittenIntoACopyAndNothingElseChanges) {
    WriteBytes(Path("src.lvtp"), PresetText(kId1, "kept"));
    WriteBytes(Path("noid.lvtp"), "<zn_test_preset><value>kept</value><extra a=\"1\"/></zn_test_preset>");
    UniqueID id;
    id.Generate();
    const std::string text = id.ToString();
    struct Case {
        const char* source;
        const char* target;
        bool overwrite;
        bool ok;
    } cases[] = {
        {"src.lvtp", "copy.lvtp", false, true},
        {"src.lvtp", "copy.lvtp", false, false},  // exists now: never replaced
        {"src.lvtp", "copy.lvtp", true, true},
        {"noid.lvtp", "noid-copy.lvtp", false, true},
        {"missing.lvtp", "x.lvtp", true, false},
        {"src.lvtp", "no-folder/x.lvtp", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WritePresetFileWithId(WPath(c.source).c_str(), WPath(c.target).c_str(), id, c.overwrite), c.ok)
            << c.source << " -> " << c.target;
    }
    TestPreset copy;
    ASSERT_TRUE(copy.LoadFromFile(WPath("copy.lvtp").c_str(), FALSE));
    EXPECT_EQ(copy.id, id);
    EXPECT_EQ(copy.value, "kept");
    EXPECT_EQ(ReadFile(Path("src.lvtp")), PresetText(kId1, "kept"));
    // A file without "id" gets it as the root's first child; the rest stays.
    const std::string added = ReadFile(Path("noid-copy.lvtp"));
    EXPECT_NE(added.find("<zn_test_preset>\n    <id>" + text + "</id>\n    <value>kept</value>\n    <extra a=\"1\" />"),
              std::string::npos)
        << added;
}

}  // namespace
