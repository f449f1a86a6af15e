/*
 * Checks preset loading, saving, copying and importing against real files: a test writes folders
 * and presets below its roots, has the manager load them, acts on the result and compares the
 * in-memory lists with the disk. Loading is a separate step, so what a test writes directly has to
 * be in place before LoadFolders or Reload is called. Common to the tests are the rules that a
 * damaged file is skipped without stopping the others, that copies take a free name, and that
 * names differing only in letter case clash. The last test runs the same loader over the presets
 * installed with the program.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/presets/global_preset_manager.h"
#include "editor/presets/tests/preset_test_files.h"
#include "utils/dictionary.h"
#include "ui/framework/file_helpers.h"
#include "utils/text_functions.h"

namespace {

// Loads without complaint and carries one value, contrast 20, so a test can tell a preset that was
// really read from a default one.
const std::string kGood = GlobalDoc("10.0.0.3", R"(<contrast value="20"/>)");

class PresetManagerTest : public testing::Test, protected PresetRoots {
protected:
    void SetUp() override {
        // The static runs the load once per process and keeps its result, so a failed load stops
        // each test here. The dictionary is needed because the initial folder takes its name from
        // it.
        static const bool loaded = localization::dictionary::LoadDictionaryFile(LUMIVUE_DICT_DIR L"/en.lc");
        ASSERT_TRUE(loaded);
    }
    // Creates the folder on disk only; the manager does not list it until LoadFolders or Reload
    // runs.
    std::wstring UserFolder(const std::wstring& name) {
        MakeFolder(user_root + L"/" + name);
        return user_root + L"/" + name;
    }
    // Returns the keys in the container's own order, so comparisons against a literal list check
    // the sorting as well as the content.
    static std::vector<std::wstring> Keys(const GlobalPresetFolder& folder) {
        std::vector<std::wstring> keys;
        for (const auto& [key, preset] : folder.presets) keys.push_back(key);
        return keys;
    }
};

// Each bad file fails in a different way, and the two good ones must still load. Comparing the
// full key list also catches a bad file that slips in under its own name.
TEST_F(PresetManagerTest, DamagedFilesAreLeftOutAndTheRestLoads) {
    const std::wstring dir = UserFolder(L"Mixed");
    WriteBytes(dir + L"/Good one.znlvp", kGood);
    WriteBytes(dir + L"/Good two.znlvp", kGood);
    WriteBytes(dir + L"/Not xml.znlvp", "hello");
    WriteBytes(dir + L"/Wrong root.znlvp", "<settings/>");
    WriteBytes(dir + L"/NaN.znlvp", GlobalDoc("10.0.0.3", R"(<exposure value="nan"/>)"));
    // 10 << 20 is 10,485,760 spaces inside an otherwise ordinary document, so size is the only
    // thing that can keep this file out.
    WriteBytes(dir + L"/Huge.znlvp", GlobalDoc("10.0.0.3", std::string(10 << 20, ' ')));
    // 1e300 is a finite double but lies far beyond the float maximum of about 3.4e38, so a check
    // for NaN and infinity on the parsed double alone would let it through.
    WriteBytes(dir + L"/Far.znlvp", GlobalDoc("10.0.0.3", R"(<exposure value="1e300"/>)"));
    WriteBytes(dir + L"/Curve.znlvp", GlobalDoc("10.0.0.3", "<curve_rgb>0,0,1</curve_rgb>"));
    // This file and the next hold good content, so only the leading dot and the extension can
    // exclude them.
    WriteBytes(dir + L"/.Hidden.znlvp", kGood);
    WriteBytes(dir + L"/Other.xml", kGood);
    manager.LoadFolders(false);
    GlobalPresetFolder* folder = manager.FindFolder(L"Mixed");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Keys(*folder), (std::vector<std::wstring>{L"Good one", L"Good two"}));
    EXPECT_EQ(folder->FindPreset(L"Good two")->settings.contrast, 20);
}

// The setup needs a file system that keeps Warm and warm apart. On one that does not, the second
// write would replace the first file and temp would read 90 instead of 10.
TEST_F(PresetManagerTest, CaseTwinsAreNotMergedAndNewTwinsRefused) {
    const std::wstring dir = UserFolder(L"Twins");
    WriteBytes(dir + L"/Warm.znlvp", GlobalDoc("10.0.0.3", R"(<temp value="10"/>)"));
    WriteBytes(dir + L"/warm.znlvp", GlobalDoc("10.0.0.3", R"(<temp value="90"/>)"));
    UserFolder(L"twins");
    manager.LoadFolders(false);
    EXPECT_EQ(manager.userFolders.size(), 1u);
    GlobalPresetFolder* folder = manager.FindFolder(L"Twins");
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->presets.size(), 1u);
    EXPECT_EQ(folder->FindPreset(L"Warm")->settings.temp, 10);  // one file, never a mix of both

    GlobalPreset twin;
    // WARM is a third spelling with no file of its own, so an exact name comparison would find it
    // free; the refusal has to come from comparing without regard to case.
    twin.Set(L"WARM", GlobalAdjustments(), PRESET_GROUPS{}, 0);
    EXPECT_FALSE(folder->SavePreset(twin));
    EXPECT_FALSE(FileExists(dir + L"/WARM.znlvp"));
    EXPECT_FALSE(manager.CreateFolder(L"TWINS"));
}

TEST_F(PresetManagerTest, OfficialFoldersAreReadOnlyAndKeyedByFileName) {
    MakeFolder(official_root + L"/Portrait");
    WriteBytes(official_root + L"/Portrait/Soft skin.znlvp", kGood);
    manager.LoadFolders(true);
    // The first argument chooses between official and user folders. The same name asked for with
    // false at the end gives null, which shows that an official folder does not leak into the user
    // set.
    GlobalPresetFolder* folder = manager.GetFolder(true, L"Portrait");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->official, 1);
    GlobalPreset* preset = folder->FindPreset(L"Soft skin");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->readOnly, 1);
    EXPECT_EQ(manager.GetFolder(false, L"Portrait"), nullptr);
}

TEST_F(PresetManagerTest, EmptyUserRootGetsTheInitialFolder) {
    manager.LoadFolders(false);
    const std::wstring first = localization::dictionary::LookupText(L"IDS_GLOBALPRESET_INITFOLDER");
    // Guards the checks below: if the lookup handed back its own key, a folder named after that
    // key would still satisfy them.
    EXPECT_NE(first, L"IDS_GLOBALPRESET_INITFOLDER");
    ASSERT_EQ(manager.userFolders.size(), 1u);
    EXPECT_EQ(manager.userFolders.begin()->first, first);
    EXPECT_TRUE(FileExists(user_root + L"/" + first));
}

TEST_F(PresetManagerTest, SavePresetWritesAndListsTheReadBackCopy) {
    ASSERT_TRUE(manager.CreateFolder(L"Mine"));
    GlobalPresetFolder* folder = manager.FindFolder(L"Mine");
    GlobalAdjustments settings;
    settings.exposure = 0.75f;
    GlobalPreset preset;
    // The nine values are group masks, and only 0x02 in the second one is set, so the exposure
    // change is saved as part of a single group.
    preset.Set(L"Bright", settings, PRESET_GROUPS{0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0);
    ASSERT_TRUE(folder->SavePreset(preset));
    GlobalPreset* listed = folder->FindPreset(L"Bright");
    ASSERT_NE(listed, nullptr);
    EXPECT_FLOAT_EQ(listed->settings.exposure, 0.75f);
    // None of the masks given to Set is 1, yet the listed preset reports 1 here, so the entry is
    // not simply the object that was passed in.
    EXPECT_EQ(listed->groups.amount, 1u);

    // An update that cannot be written keeps the file and the entry as they were.
    const std::string before = ReadBytes(user_root + L"/Mine/Bright.znlvp");
    // NaN is what makes the save fail. The name is still Bright, so this is an update of an
    // existing file, the case where a careless write would destroy good data.
    settings.exposure = std::nanf("");
    GlobalPreset broken;
    broken.Set(L"Bright", settings, PRESET_GROUPS{0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 0);
    EXPECT_FALSE(folder->SavePreset(broken));
    EXPECT_EQ(ReadBytes(user_root + L"/Mine/Bright.znlvp"), before);
    EXPECT_FLOAT_EQ(folder->FindPreset(L"Bright")->settings.exposure, 0.75f);
}

// Makes three changes behind the manager's back, a folder removed, a file damaged and a folder
// added, and expects one Reload to pick up all of them.
TEST_F(PresetManagerTest, ReloadFollowsTheDisk) {
    const std::wstring a = UserFolder(L"A");
    UserFolder(L"B");
    WriteBytes(a + L"/one.znlvp", kGood);
    WriteBytes(a + L"/two.znlvp", kGood);
    manager.LoadFolders(false);
    ASSERT_EQ(manager.userFolders.size(), 2u);

    DeleteFolderTree((user_root + L"/B").c_str(), true);
    WriteBytes(a + L"/two.znlvp", "");  // damaged meanwhile
    UserFolder(L"C");
    manager.Reload();
    EXPECT_EQ(manager.FindFolder(L"B"), nullptr);
    ASSERT_NE(manager.FindFolder(L"C"), nullptr);
    // Preset two was listed before its file was emptied, so Reload has to drop entries that no
    // longer parse as well as add new ones.
    EXPECT_EQ(Keys(*manager.FindFolder(L"A")), std::vector<std::wstring>{L"one"});
}

TEST_F(PresetManagerTest, DeleteFolderRemovesItsFilesForGood) {
    const std::wstring dir = UserFolder(L"Gone");
    WriteBytes(dir + L"/x.znlvp", kGood);
    manager.LoadFolders(false);
    // Joined to the user root, ".." would name its parent and an empty name the root itself, so
    // accepting either would delete far more than one preset folder.
    EXPECT_FALSE(manager.DeleteFolder(L".."));
    EXPECT_FALSE(manager.DeleteFolder(L""));
    ASSERT_TRUE(manager.DeleteFolder(L"Gone"));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_EQ(manager.FindFolder(L"Gone"), nullptr);
    EXPECT_TRUE(FileExists(user_root));
}

// CopyPresetFiles takes preset names without extension, returns how many files it copied and cuts
// the list down to those that succeeded.
TEST_F(PresetManagerTest, CopiesNeverOverwrite) {
    const std::wstring from = UserFolder(L"From");
    const std::wstring to = UserFolder(L"To");
    WriteBytes(from + L"/a.znlvp", kGood);
    WriteBytes(from + L"/b.znlvp", kGood);
    WriteBytes(to + L"/a.znlvp", "theirs");
    // With both a and a - 2 taken, the search for a free name has to go on to a - 3.
    WriteBytes(to + L"/a - 2.znlvp", "theirs too");

    // The third name would resolve to the existing file b, so it is skipped for being a path and
    // not for being absent.
    std::vector<std::wstring> names{L"a", L"missing", L"../From/b"};
    EXPECT_EQ(CopyPresetFiles(from, to, names, false), 1);
    // The list keeps the source name a, not the a - 3 it was given in the target.
    EXPECT_EQ(names, std::vector<std::wstring>{L"a"});
    EXPECT_EQ(ReadBytes(to + L"/a - 3.znlvp"), kGood);
    EXPECT_EQ(ReadBytes(to + L"/a.znlvp"), "theirs");
    EXPECT_TRUE(FileExists(from + L"/a.znlvp"));

    names = {L"b"};
    EXPECT_EQ(CopyPresetFiles(from, to, names, true), 1);
    EXPECT_FALSE(FileExists(from + L"/b.znlvp"));
    EXPECT_EQ(ReadBytes(to + L"/b.znlvp"), kGood);

    names = {L"a"};
    // A missing target folder gives -1, which callers can tell from 0, the count when no file
    // could be copied.
    EXPECT_EQ(CopyPresetFiles(from, scratch / L"nowhere", names, false), -1);
}

// A target folder that holds a name differing only in letter case: the copy (or the
// move) takes a free name, so both presets stay visible and a moved one is not lost.
TEST_F(PresetManagerTest, CopiesAndMovesNeverMakeCaseTwins) {
    const std::wstring from = UserFolder(L"Mine");
    const std::wstring to = UserFolder(L"Shared");
    const std::string ours = GlobalDoc("10.0.0.3", R"(<temp value="10"/>)");
    const std::string theirs = GlobalDoc("10.0.0.3", R"(<temp value="90"/>)");
    WriteBytes(from + L"/Warm.znlvp", ours);
    WriteBytes(from + L"/Cold.znlvp", ours);
    WriteBytes(to + L"/warm.znlvp", theirs);
    WriteBytes(to + L"/COLD.znlvp", theirs);
    struct Case {
        const char* name;
        const wchar_t* preset;
        bool move;
        const wchar_t* taken;  // the target's twin, untouched
        const wchar_t* copied;
    } cases[] = {
        {"copy", L"Warm", false, L"warm", L"Warm - 2"},
        {"move", L"Cold", true, L"COLD", L"Cold - 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> names{c.preset};
        EXPECT_EQ(CopyPresetFiles(from, to, names, c.move), 1);
        EXPECT_EQ(ReadBytes(to + L"/" + c.taken + L".znlvp"), theirs);
        EXPECT_EQ(ReadBytes(to + L"/" + c.copied + L".znlvp"), ours);
        // The preset's own spelling must not appear beside the twin: Warm next to warm would be
        // two files of which the loader lists one.
        EXPECT_FALSE(FileExists(to + L"/" + c.preset + L".znlvp"));
        EXPECT_EQ(FileExists(from + L"/" + c.preset + L".znlvp"), !c.move);
    }
    manager.LoadFolders(false);
    GlobalPresetFolder* folder = manager.FindFolder(L"Shared");
    ASSERT_NE(folder, nullptr);
    // The order ignores case. By plain character codes "Warm - 2" would come before "warm",
    // because W sorts ahead of w.
    EXPECT_EQ(Keys(*folder), (std::vector<std::wstring>{L"COLD", L"Cold - 2", L"warm", L"Warm - 2"}));
}

TEST_F(PresetManagerTest, ExportCopiesTheWholeFolderUnderFreeNames) {
    const std::wstring dir = UserFolder(L"Out");
    WriteBytes(dir + L"/p.znlvp", kGood);
    WriteBytes(dir + L"/q.znlvp", kGood);
    manager.LoadFolders(false);
    const std::wstring target = scratch / L"export";
    MakeFolder(target);
    WriteBytes(target + L"/p.znlvp", "keep");
    // The count is 2 although p was renamed: a renamed copy counts as exported.
    EXPECT_EQ(ExportFolderPresets(manager.FindFolder(L"Out"), target), 2);
    EXPECT_EQ(ReadBytes(target + L"/p.znlvp"), "keep");
    EXPECT_TRUE(FileExists(target + L"/p - 2.znlvp"));
    EXPECT_EQ(ExportFolderPresets(nullptr, target), -1);
}

// Import loads each file before taking it, so junk is dropped without a count, and the callback
// decides whether presets from a newer program version are taken.
TEST_F(PresetManagerTest, ImportTakesPresetsUnderFreeNamesAndSelectsThem) {
    const std::wstring dir = UserFolder(L"In");
    WriteBytes(dir + L"/look.znlvp", kGood);
    manager.LoadFolders(false);
    const std::wstring outside = scratch / L"outside";
    MakeFolder(outside);
    WriteBytes(outside + L"/look.znlvp", kGood);
    WriteBytes(outside + L"/fresh.znlvp", kGood);
    WriteBytes(outside + L"/junk.znlvp", "junk");
    WriteBytes(outside + L"/newer.znlvp", GlobalDoc("11.0.0.0", ""));
    WriteBytes(outside + L"/unversioned.znlvp", GlobalDoc("", ""));

    GlobalPresetFolder* folder = manager.FindFolder(L"In");
    std::vector<std::wstring> names;
    int asked = 0;
    const std::vector<std::wstring> files{outside + L"/look.znlvp", outside + L"/junk.znlvp",
                                          outside + L"/fresh.znlvp"};
    // The lambda counts its calls and then returns true through the comma operator. It must stay
    // uncalled here, since none of these files is newer.
    EXPECT_EQ(ImportPresetsIntoFolder(folder, files, names, [&] { return ++asked, true; }), 2);
    EXPECT_EQ(asked, 0);
    // Unlike CopyPresetFiles, the import reports the names the presets received, so look appears
    // as look - 2.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"look - 2", L"fresh"}));
    // The old look is the one entry that was there before, so it alone must be unselected.
    for (const auto& [key, preset] : folder->presets)
        EXPECT_EQ(preset.listItem->selected, key != L"look") << key;

    // Newer files: one question per import; No imports nothing.
    const std::vector<std::wstring> newer{outside + L"/newer.znlvp", outside + L"/unversioned.znlvp"};
    // Declining returns 0, not the -1 of an impossible import. The counter runs on across calls,
    // so 1 and then 2 mean one question per import even with two files.
    EXPECT_EQ(ImportPresetsIntoFolder(folder, newer, names, [&] { return ++asked, false; }), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(FileExists(dir + L"/newer.znlvp"));
    EXPECT_EQ(ImportPresetsIntoFolder(folder, newer, names, [&] { return ++asked, true; }), 2);
    EXPECT_EQ(asked, 2);

    GlobalPresetFolder official;
    // The target being official is enough for -1; the files are good, and the null callback is not
    // needed to reach that answer.
    official.official = 1;
    EXPECT_EQ(ImportPresetsIntoFolder(&official, files, names, nullptr), -1);
}

// Ten additions leave p9 in front and p0 at the back. Adding p3 again only reorders them; adding
// the official p3 is an eleventh entry, so p0 falls off and p1 becomes the last.
TEST_F(PresetManagerTest, RecentListKeepsTenDistinctEntries) {
    for (int i = 0; i < 10; ++i) manager.AddRecentPreset(false, L"F", L"p" + std::to_wstring(i));
    manager.AddRecentPreset(false, L"F", L"p3");  // already listed: moves to the front
    ASSERT_EQ(manager.recentPresets.size(), 10u);
    EXPECT_EQ(manager.recentPresets.front().name, L"p3");
    EXPECT_EQ(manager.recentPresets.back().name, L"p0");
    manager.AddRecentPreset(true, L"F", L"p3");  // the official one is another entry
    EXPECT_EQ(manager.recentPresets.size(), 10u);
    EXPECT_EQ(manager.recentPresets[1].name, L"p3");
    EXPECT_EQ(manager.recentPresets.back().name, L"p1");
}

TEST_F(PresetManagerTest, RegionalPresetsLoadWithoutTheBadOnes) {
    const std::wstring dir = scratch / L"regional";
    MakeFolder(dir);
    WriteBytes(dir + L"/Brighten.znlvp",
               R"(<preset><appver>10.0.0.3</appver><type>regional</type><values><exposure value="0.5"/></values></preset>)");
    WriteBytes(dir + L"/Global.znlvp", kGood);
    WriteBytes(dir + L"/Bad.znlvp", R"(<preset><type>regional</type><values><amount value="inf"/></values></preset>)");
    RegionalPresetMap map;
    // operator[] inserts an empty entry, which must be gone afterwards: loading replaces the map's
    // content and does not add to it.
    map[L"stale"];
    LoadRegionalPresets(map, dir, true);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_FLOAT_EQ(map.at(L"Brighten").values.exposure, 0.5f);
}

}  // namespace

namespace {

// Every preset installed with the program loads: none is left out, each changes something,
// and what it holds survives being saved and read again.
TEST(BuiltInPresetsTest, EveryFileLoadsUnchanged) {
    const std::wstring root = LUMIVUE_BUILTIN_PRESETS_DIR;
    const std::wstring global_root = root + L"/Global";
    const std::wstring none;
    GlobalPresetManager manager(global_root, none);
    manager.LoadFolders(true);
    // The lower limits here and below keep the test from passing on a wrong or empty directory,
    // where the loops would have nothing to check.
    EXPECT_GE(manager.officialFolders.size(), 2u);
    size_t files = 0;
    for (auto& [key, folder] : manager.officialFolders) {
        EXPECT_GE(folder.presets.size(), 3u) << key;
        std::vector<std::wstring> found;
        // Counts the preset files without the loader; a difference from the number of loaded
        // presets means that one was silently left out.
        ScanFolder(folder.Path() + L"/", {L".znlvp"}, found, false);
        files += found.size();
        EXPECT_EQ(found.size(), folder.presets.size()) << key;
        for (auto& [name, preset] : folder.presets) {
            EXPECT_FALSE(preset.IsDefault()) << name;
            // A new folder for each preset keeps saved files from meeting one another under the
            // same name.
            ScratchFolder out;
            // Saving goes through a copy, so the comparison below is made against the preset
            // exactly as it was loaded.
            GlobalPreset copy = preset;
            ASSERT_TRUE(copy.Save(out.path()));
            GlobalPreset back;
            ASSERT_TRUE(back.Load(PresetFilePath(out.path(), name)));
            EXPECT_TRUE(back.settings == preset.settings) << name;
            EXPECT_EQ(back.groups, preset.groups) << name;
        }
    }
    EXPECT_GE(files, 10u);
    RegionalPresetMap regional;
    LoadRegionalPresets(regional, root + L"/Regional", true);
    EXPECT_GE(regional.size(), 3u);
}

}  // namespace
