// The preset panel, its menu and commands, the title bar and the create/update dialog,
// driven with the recording application stand-in over preset folders made per test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "editor/presets/global_preset_dialog.h"
#include "editor/presets/preset_group_checks.h"
#include "editor/presets/preset_panel.h"
#include "editor/presets/preset_title_panel.h"
#include "editor/presets/tests/preset_test_files.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/menu.h"
#include "platform/window/timer_clock.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/tests/modal_script.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

// The panel with the user's menu choice scripted: the menu it built is kept as the list
// of its entries ("2", "-", "Move To>", ...) and the chosen id is returned.
class ScriptedPresetPanel : public CPresetPanel {
public:
    using CPresetPanel::CPresetPanel;
    // The command id the next menu returns. 0 stands for a dismissed menu, so a test can look at
    // the entries without running a command.
    UINT choice = 0;
    // Both lists are rebuilt each time a menu is shown and keep their old content otherwise, which
    // lets a test detect that no menu was opened.
    std::vector<std::string> entries;
    std::vector<std::wstring> submenu_texts;

    using CPresetPanel::OnLButtonDown;
    using CPresetPanel::WindowProc;

protected:
    // Stands in for the popup, which would otherwise wait for a user. Top-level items are recorded
    // by id and submenus as "sub" or "sub(off)"; the texts of all submenus go into one flat list,
    // in menu order.
    UINT TrackMenu(CMenu& menu, POINT) override {
        entries.clear();
        submenu_texts.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            if (CMenu* sub = menu.GetSubMenu(i)) {
                const bool grayed = menu.GetMenuState(i, MF_BYPOSITION) & MF_GRAYED;
                entries.push_back(std::string("sub") + (grayed ? "(off)" : ""));
                for (int k = 0; k < sub->GetMenuItemCount(); ++k) {
                    std::wstring text;
                    sub->GetMenuString(k, text, MF_BYPOSITION);
                    submenu_texts.push_back(text);
                }
                // A submenu has no command id of its own, so it must not reach the id lookup
                // below.
                continue;
            }
            const UINT id = menu.GetMenuItemID(i);
            // Separators report id 0, which is recorded as a dash.
            entries.push_back(id == 0 ? "-" : std::to_string(id));
        }
        return choice;
    }
};

// Exposure 0.5 is the value a test looks for in the host's settings to see that a preset was
// applied.
const std::string kDoc = GlobalDoc("10.0.0.3", R"(<exposure value="0.5"/>)");

// Gives each test one official folder with three presets, two user folders, and a visible panel
// inside a plain top-level window.
class PresetPanelTest : public testing::Test, protected PresetRoots {
protected:
    FakeEditorHost host;
    LVCTRL::CD2DBaseWnd top;
    std::unique_ptr<ScriptedPresetPanel> panel;

    void SetUp() override {
        MakeFolder(official_root + L"/Portrait");
        for (const wchar_t* name : {L"Soft", L"Warm", L"Bright"})
            WriteBytes(official_root + L"/Portrait/" + name + L".znlvp", kDoc);
        MakeFolder(user_root + L"/Mine");
        MakeFolder(user_root + L"/Other");
        for (const wchar_t* name : {L"a1", L"a2", L"a3", L"a4", L"a5"})
            WriteBytes(user_root + L"/Mine/" + name + L".znlvp", kDoc);
        // Not a valid preset, so the folder Other lists nothing, yet the file occupies the name a1
        // on disk. The move test relies on this.
        WriteBytes(user_root + L"/Other/a1.znlvp", "mine");
        manager.LoadFolders(true);
        manager.LoadFolders(false);
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 400, 800}, L"host", nullptr, 0));
        // The folders are loaded before the panel is built, so it starts with a filled manager.
        // The panel gets pointers to the manager and the host, which both outlive it.
        panel = std::make_unique<ScriptedPresetPanel>(&manager, &host);
        ASSERT_TRUE(panel->Create(0, 0, 300, 0, &top));
        panel->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The panel is a child of the top window and has to go first. The handle is tested
        // afterwards because TearDown also runs when SetUp stopped before the window existed.
        panel.reset();
        if (top.m_hWnd) top.DestroyWindow();
    }
    std::vector<std::wstring> Selected() {
        std::vector<std::wstring> names;
        for (GlobalPreset* p : panel->SelectedPresets()) names.push_back(p->name);
        return names;
    }
    // Works only for a preset in the opened folder that has been laid out, because the rectangle
    // comes from its list item; an unknown name would dereference null.
    CPoint CenterOf(const std::wstring& name) {
        const RECT& r = panel->OpenedFolder()->FindPreset(name)->listItem->itemRect;
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(PresetPanelTest, GridMetricsFollowTheWidthAndColumns) {
    panel->OpenFolder(0, L"Mine", L"");
    panel->SetPreviewSize(3);
    panel->MoveWindow(0, 0, 40, 400, FALSE);
    ThemeFontSet* fs = GetThemeFontSet(96, 96);
    panel->LayoutChildren(40, 400, fs);
    // A third of 40 is 13.3, which comes out as a 14 pixel cell. Taking the inset of 1 from both
    // sides leaves 12, and the 3:2 sample then gives a height of 12 * 200 / 300 = 8.
    EXPECT_EQ(panel->cellWidth, 14);
    EXPECT_EQ(panel->inset, 1);
    EXPECT_EQ(panel->thumbWidth, 12);
    EXPECT_EQ(panel->thumbHeight, 8);  // the 300 x 200 sample

    const struct {
        int n, columns;
    } sizes[] = {{0, 1}, {-4, 1}, {2, 2}, {3, 3}, {9, 3}};
    // Column counts outside 1 to 3 are clamped: 0 and -4 become 1, and 9 becomes 3.
    for (const auto& s : sizes) {
        panel->SetPreviewSize(s.n);
        EXPECT_EQ(panel->columns, s.columns) << s.n;
    }
    MakeFolder(user_root + L"/Empty");
    manager.Reload();
    panel->OpenFolder(0, L"Empty", L"");
    EXPECT_EQ(panel->CalcHeight(fs), panel->headerHeight - 2);
    // An empty name opens the folder list, whose height counts official and user folders together.
    panel->OpenFolder(1, L"", L"");
    EXPECT_EQ(panel->CalcHeight(fs), 4 * panel->folderRowHeight);  // Portrait; Empty, Mine, Other
}

TEST_F(PresetPanelTest, OfficialAndUserFolderOfOneNameAreTwo) {
    MakeFolder(user_root + L"/Portrait");
    WriteBytes(user_root + L"/Portrait/Own.znlvp", kDoc);
    manager.Reload();
    // The first argument is 0 for user folders and 1 for official ones. The different preset
    // counts, 1 and 3, show which of the two Portrait folders was opened.
    panel->OpenFolder(0, L"Portrait", L"");
    ASSERT_NE(panel->OpenedFolder(), nullptr);
    EXPECT_EQ(panel->OpenedFolder()->presets.size(), 1u);
    panel->OpenFolder(1, L"Portrait", L"");
    EXPECT_EQ(panel->OpenedFolder()->presets.size(), 3u);
    panel->OpenFolder(1, L"Nowhere", L"");
    EXPECT_EQ(panel->OpenedFolder(), nullptr);  // the folder list
}

TEST_F(PresetPanelTest, ClicksSelectAsAListDoes) {
    panel->OpenFolder(0, L"Mine", L"");
    panel->OnLButtonDown(MK_LBUTTON, CenterOf(L"a4"));
    EXPECT_EQ(Selected(), std::vector<std::wstring>{L"a4"});
    // The plain click on a4 set the anchor, so Shift extends the selection backwards to a1. The
    // Ctrl click that follows toggles a2 alone and leaves the rest selected.
    panel->OnLButtonDown(MK_LBUTTON | MK_SHIFT, CenterOf(L"a1"));
    EXPECT_EQ(Selected(), (std::vector<std::wstring>{L"a1", L"a2", L"a3", L"a4"}));
    panel->OnLButtonDown(MK_LBUTTON | MK_CONTROL, CenterOf(L"a2"));
    EXPECT_EQ(Selected(), (std::vector<std::wstring>{L"a1", L"a3", L"a4"}));
    panel->OnLButtonDown(MK_LBUTTON, CPoint(5, 2));  // the header: no preset
    EXPECT_TRUE(Selected().empty());
}

TEST_F(PresetPanelTest, ARedrawForAPresetOfAnotherFolderChangesNothing) {
    panel->OpenFolder(0, L"Mine", L"");
    // The pointer stays valid after the panel changes folders, because the manager owns the
    // presets and is not reloaded in between.
    GlobalPreset* old = panel->OpenedFolder()->FindPreset(L"a1");
    panel->OpenFolder(1, L"Portrait", L"");
    // Sends the message a late thumbnail request would cause. The panel has to notice that the
    // preset is not in the opened folder and must not switch back to it.
    panel->WindowProc(WM_LV_REDRAW_PRESET, 0, reinterpret_cast<LPARAM>(old));
    EXPECT_EQ(panel->folderName, L"Portrait");
    EXPECT_TRUE(old->listItem->bitmap.empty());  // the closed folder keeps no thumbnails
}

// The expected lists spell out the whole menu in order, so an entry, separator or submenu that is
// added, lost or moved fails the case.
TEST_F(PresetPanelTest, MenusOfferWhatTheSelectionAllows) {
    const struct {
        const char* what;
        int kind;
        const wchar_t* folder;
        std::vector<std::wstring> selected;
        std::vector<std::string> entries;
    } cases[] = {
        {"user folder, one preset", 0, L"Mine", {L"a1"},
         {"2", "-", "3", "5", "4", "6", "-", "sub", "11", "-", "8", "7", "-", "sub(off)", "1"}},
        {"user folder, two presets", 0, L"Mine", {L"a1", L"a2"},
         {"2", "-", "6", "-", "sub", "-", "8", "7", "-", "sub(off)", "1"}},
        {"user folder, nothing selected", 0, L"Mine", {}, {"2", "-", "7", "-", "sub(off)", "1"}},
        {"official folder, one preset", 1, L"Portrait", {L"Soft"}, {"2", "-", "sub", "8", "-", "sub(off)", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panel->OpenFolder(c.kind, c.folder, L"");
        // Sets the selection directly on the items, so the menu is tested apart from the click
        // handling.
        for (auto& [key, p] : panel->OpenedFolder()->presets)
            p.listItem->selected = std::find(c.selected.begin(), c.selected.end(), key) != c.selected.end();
        panel->choice = 0;
        // The point lies at the lower left edge of the last preset, which none of the cases
        // selects. The expected menus show that a right click there leaves the selection as it
        // was.
        const RECT& below = std::prev(panel->OpenedFolder()->presets.end())->second.listItem->itemRect;
        panel->OnContextCommand(CPoint(below.left + 2, below.bottom - 2));
        EXPECT_EQ(panel->entries, c.entries);
    }
    // An empty folder opens no menu.
    MakeFolder(user_root + L"/Empty");
    manager.Reload();
    panel->OpenFolder(0, L"Empty", L"");
    // A marker that TrackMenu would clear; finding it intact proves that no menu was shown.
    panel->entries = {"unchanged"};
    panel->OnContextCommand(CPoint(5, 40));
    EXPECT_EQ(panel->entries, std::vector<std::string>{"unchanged"});
}

// Other lists no a1, because the file of that name is not a preset. The move must therefore look
// at the disk when it picks a name, or it would overwrite that file.
TEST_F(PresetPanelTest, MovingIntoAFolderWithThatNameNumbersTheFile) {
    panel->OpenFolder(0, L"Mine", L"");
    for (auto& [key, p] : panel->OpenedFolder()->presets) p.listItem->selected = key == L"a1";
    panel->choice = 22;  // the first target folder: Other
    panel->OnContextCommand(CenterOf(L"a1"));
    EXPECT_FALSE(FileExists(user_root + L"/Mine/a1.znlvp"));
    EXPECT_EQ(ReadBytes(user_root + L"/Other/a1.znlvp"), "mine");
    EXPECT_EQ(ReadBytes(user_root + L"/Other/a1 - 2.znlvp"), kDoc);
    // The moved preset must also leave the opened folder's list, not just its directory.
    EXPECT_EQ(panel->OpenedFolder()->FindPreset(L"a1"), nullptr);
}

TEST_F(PresetPanelTest, ApplyingAddsARecentEntryAndTheMenuListsIt) {
    panel->OpenFolder(1, L"Portrait", L"");
    for (auto& [key, p] : panel->OpenedFolder()->presets) p.listItem->selected = key == L"Warm";
    panel->choice = 0;
    panel->OnContextCommand(CenterOf(L"Warm"));
    // At this point no preset has been applied, so the texts cannot include a recent entry.
    EXPECT_TRUE(panel->submenu_texts.size() >= 1);  // the copy-to folders
    // Apply: official folders have no Apply entry; double click applies.
    panel->suppressDblClk = 0;
    // SendMessage returns after the panel has handled the double click, so the results can be
    // checked at once. MAKELPARAM packs x into the low word and y into the high word.
    panel->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(CenterOf(L"Warm").x, CenterOf(L"Warm").y));
    ASSERT_EQ(manager.recentPresets.size(), 1u);
    EXPECT_EQ(manager.recentPresets.front().name, L"Warm");
    EXPECT_FLOAT_EQ(host.settings.exposure, 0.5f);
    panel->OnContextCommand(CenterOf(L"Warm"));
    // Recent entries are labelled folder, backslash, preset, which tells apart presets of one name
    // in different folders.
    EXPECT_NE(std::find(panel->submenu_texts.begin(), panel->submenu_texts.end(), L"Portrait\\Warm"),
              panel->submenu_texts.end());
}

// A taken name is looked for without regard to case, but the preset being renamed must be left out
// of that search, or a1 could not become A1.
TEST_F(PresetPanelTest, RenameWarnsOnATakenNameAndRenamesInOtherCase) {
    panel->OpenFolder(0, L"Mine", L"");
    for (auto& [key, p] : panel->OpenedFolder()->presets) p.listItem->selected = key == L"a1";
    panel->choice = 4;
    {
        using namespace ctest;
        // The steps are consumed in order while the rename dialog runs its own message loop inside
        // OnContextCommand, so the script has to exist before that call.
        ModalScript script({
            TypeName(L"A2"),        // another preset's name in other letter case
            Answer(script, IDOK),   // "already exists"
            TypeName(L"A1"),        // its own name in other case: allowed
        });
        panel->OnContextCommand(CenterOf(L"a1"));
    }
    EXPECT_TRUE(FileExists(user_root + L"/Mine/A1.znlvp"));
    // Needs a file system that tells a1 from A1; on any other, this name would still find the
    // renamed file.
    EXPECT_FALSE(FileExists(user_root + L"/Mine/a1.znlvp"));
    EXPECT_NE(panel->OpenedFolder()->FindPreset(L"A1"), nullptr);
    EXPECT_EQ(panel->OpenedFolder()->FindPreset(L"a1"), nullptr);
}

// Deleting both user folders one after the other makes the second deletion the one that empties
// the list and brings back the initial folder.
TEST_F(PresetPanelTest, DeletingTheLastUserFolderListsANewInitialFolder) {
    panel->OpenFolder(1, L"", L"");
    for (const wchar_t* name : {L"Mine", L"Other"}) {
        panel->choice = 6;
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        // The row position is read anew for each folder, because the first deletion shifts the
        // rows below it. Five pixels below the top lies inside the row.
        panel->OnContextCommand(CPoint(10, manager.GetFolder(false, name)->rowRect.top + 5));
    }
    EXPECT_FALSE(FileExists(user_root + L"/Mine"));
    ASSERT_EQ(manager.userFolders.size(), 1u);
    EXPECT_EQ(manager.userFolders.begin()->first, localization::dictionary::LookupText(L"IDS_GLOBALPRESET_INITFOLDER"));
}

// ---- the title bar ----

TEST_F(PresetPanelTest, TitleButtonsSendTheirCommands) {
    CPresetTitlePanel title(1, &host);
    ASSERT_TRUE(title.CreateTitle(0, L"Presets", &top, 77));
    const struct {
        UINT id;
        const char* logged;
    } cases[] = {{1001, "command 235"}, {1002, "command 236"}, {1003, "command 237"}, {1004, "web page effect_presets"}};
    for (const auto& c : cases) {
        // Clearing the log for each button makes the comparison cover one click alone, so a button
        // that sends two commands fails.
        host.log.clear();
        title.SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(host.log, std::vector<std::string>{c.logged});
    }
    RECT add{}, folder{};
    title.buttons[0].GetWindowRect(&add);
    title.buttons[1].GetWindowRect(&folder);
    EXPECT_EQ(add.right - add.left, 20);
    // The buttons run from right to left: the second one ends 4 pixels before the first begins.
    EXPECT_EQ(add.left - folder.right, 4);
}

// ---- the dialog's check boxes ----

TEST(PresetGroupChecksTest, HeadersAndItemsFollowEachOther) {
    using S = std::vector<std::pair<int, int>>;  // id, expected state
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> clicks;  // id, the state the control took
        S expected;
    } cases[] = {
        {"header checked selects the group", {{1014, BST_CHECKED}},
         {{1014, BST_CHECKED}, {1015, BST_CHECKED}, {1019, BST_CHECKED}}},
        {"header indeterminate clears it", {{1014, BST_CHECKED}, {1014, BST_INDETERMINATE}},
         {{1014, BST_UNCHECKED}, {1015, BST_UNCHECKED}, {1019, BST_UNCHECKED}}},
        {"one item makes the header indeterminate", {{1026, BST_CHECKED}},
         {{1025, BST_INDETERMINATE}, {1026, BST_CHECKED}, {1027, BST_UNCHECKED}}},
        {"all items check the header", {{1030, BST_CHECKED}, {1031, BST_CHECKED}}, {{1029, BST_CHECKED}}},
        {"last item off clears the header", {{1030, BST_CHECKED}, {1030, BST_UNCHECKED}}, {{1029, BST_UNCHECKED}}},
        {"colour values bring the mode", {{1023, BST_CHECKED}},
         {{1021, BST_CHECKED}, {1022, BST_CHECKED}, {1023, BST_CHECKED}}},
        {"mode off keeps it while values stay", {{1023, BST_CHECKED}, {1022, BST_UNCHECKED}},
         {{1022, BST_CHECKED}}},
        {"auto white balance disables the box", {{1004, BST_CHECKED}}, {{1004, BST_CHECKED}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PresetGroupChecks checks;
        // Replays the clicks in order on a fresh object. The order matters: clicking 1022 off
        // after 1023 leaves it checked, since 1023 still needs it.
        for (const auto& [id, state] : c.clicks) checks.Clicked(id, state);
        for (const auto& [id, state] : c.expected) EXPECT_EQ(checks.State(id), state) << id;
    }
    PresetGroupChecks wb;
    wb.Clicked(1004, BST_CHECKED);
    EXPECT_FALSE(wb.WhiteBalanceEnabled());
}

// Each box of a group stands for one bit of its mask. Boxes 1015 and 1019, for instance, are the
// first and fifth of their group, which gives 0x01 | 0x10 = 0x11.
TEST(PresetGroupChecksTest, BoxesBecomeGroups) {
    const struct {
        const char* what;
        // Each case acts on the boxes through this function, so SetAll and single clicks can share
        // one table. With auto white balance on, the basic header yields 0xFE in place of 0xFF,
        // and the choice is reported in auto_wb.
        std::function<void(PresetGroupChecks&)> act;
        PRESET_GROUPS groups;
        int auto_wb;
    } cases[] = {
        {"none", [](PresetGroupChecks&) {}, {}, 0},
        {"all", [](PresetGroupChecks& c) { c.SetAll(true); }, {1, 0xFF, 0x1F, 1, 0x03, 1, 0x07, 0x03, 1}, 0},
        {"auto white balance with basic", [](PresetGroupChecks& c) {
             c.Clicked(1004, BST_CHECKED);
             c.Clicked(1005, BST_CHECKED);
         }, {0, 0xFE, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"colour values only", [](PresetGroupChecks& c) { c.Clicked(1023, BST_CHECKED); },
         {0, 0, 0, 0, 0x03, 0, 0, 0, 0}, 0},
        {"some levels", [](PresetGroupChecks& c) {
             c.Clicked(1015, BST_CHECKED);
             c.Clicked(1019, BST_CHECKED);
         }, {0, 0, 0x11, 0, 0, 0, 0, 0, 0}, 0},
        {"singles", [](PresetGroupChecks& c) {
             c.Clicked(1020, BST_CHECKED);
             c.Clicked(1033, BST_CHECKED);
         }, {1, 0, 0, 1, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PresetGroupChecks checks;
        c.act(checks);
        PRESET_GROUPS groups;
        // Starts at a value that no case expects, so a Read that forgets to write it is noticed.
        int auto_wb = -1;
        checks.Read(groups, auto_wb);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(auto_wb, c.auto_wb);
    }
}

// Changes part of one group and the whole of another, so that the preselection has to produce both
// an indeterminate and a checked header.
TEST(PresetGroupChecksTest, PreselectionShowsTheChangedGroups) {
    GlobalAdjustments s;
    s.exposure = 1.0f;
    s.contrast = 10;
    // Hues of 0 count as unchanged, so the colour header 1021 has to stay unchecked.
    for (int i = 0; i < kColorRangeCount; ++i) s.color_hue[i] = 0;
    // All five levels are moved, one of them downwards. If a negative value did not count as a
    // change, header 1014 would be indeterminate.
    s.levels_highlight = -5;
    s.levels_shadow = 5;
    s.levels_midtone = 5;
    s.levels_white = 5;
    s.levels_black = 5;
    PresetGroupChecks checks;
    checks.Preselect(s);
    // Exposure and contrast are only two of the values under this header, so it is neither checked
    // nor unchecked.
    EXPECT_EQ(checks.State(1005), BST_INDETERMINATE);
    EXPECT_EQ(checks.State(1007), BST_CHECKED);
    EXPECT_EQ(checks.State(1006), BST_UNCHECKED);
    EXPECT_EQ(checks.State(1014), BST_CHECKED);
    EXPECT_EQ(checks.State(1021), BST_UNCHECKED);
    EXPECT_EQ(checks.State(1004), BST_UNCHECKED);
}

// ---- the dialog ----

TEST_F(PresetPanelTest, DialogUpdateModeFillsThePresetFromTheCurrentSettings) {
    host.settings.vibrance = 40;
    // Works on a copy, so what the dialog writes into the preset does not touch the entry in the
    // folder. The dialog keeps access to this variable, which is read again after it closes.
    GlobalPreset preset = *manager.GetFolder(false, L"Mine")->FindPreset(L"a1");
    CGlobalPresetDlg dialog(preset, host.settings, &manager, L"Mine", &top);
    EXPECT_EQ(dialog.updateMode, 1);
    {
        using namespace ctest;
        // The step runs while DoModal is active, because the dialog's controls exist only then.
        ModalScript script({On<CGlobalPresetDlg>([](CGlobalPresetDlg& d) {
            EXPECT_FALSE(d.nameEdit.m_hWnd);  // no name or folder in update mode
            EXPECT_EQ(d.Box(1005).GetCheck(), BST_INDETERMINATE);
            Click(d.okButton);
        })});
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(preset.name, L"a1");
    EXPECT_EQ(preset.groups.basic, 0x80u);  // the changed groups, not the stored ones
    // The stored preset held exposure 0.5. Vibrance 40 comes from the host, so the values are
    // replaced by the current settings as well as the groups.
    EXPECT_EQ(preset.settings.vibrance, 40);
}

TEST_F(PresetPanelTest, DialogCreateModeAsksBeforeOverwritingAndNeverDeletes) {
    host.settings.grain = 30;
    host.settings.color_type = 3;
    GlobalPreset preset;
    CGlobalPresetDlg dialog(preset, host.settings, &manager, L"Mine", &top);
    const std::string before = ReadBytes(user_root + L"/Mine/a2.znlvp");
    {
        using namespace ctest;
        ModalScript script({
            On<CGlobalPresetDlg>([](CGlobalPresetDlg& d) {
                EXPECT_EQ(d.folderName, L"Mine");
                // The doubled ampersand is how a Windows label shows a single one; an undoubled &
                // would be taken as a shortcut mark and vanish.
                EXPECT_NE(d.Box(1022).GetWindowText().find(L"B&&W"), std::wstring::npos);
                d.nameEdit.SetWindowText(L"");
                EXPECT_FALSE(d.okButton.IsWindowEnabled());
                d.nameEdit.SetWindowText(L"a2");
                // The overwrite question opens inside this click and is answered by the next
                // script step before the click returns. The first answer is No, so the second
                // click finds the dialog still open and gets Yes.
                Click(d.okButton);
                // Answered No: still open, the file as it was.
                Click(d.okButton);
            }),
            Answer(script, IDNO),
            Answer(script, IDYES),
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Two messages mean the question was asked on both clicks; an earlier No is not
        // remembered.
        EXPECT_EQ(script.messages.size(), 2u);
    }
    EXPECT_EQ(ReadBytes(user_root + L"/Mine/a2.znlvp"), before);  // the caller writes, atomically
    EXPECT_EQ(preset.name, L"a2");
    EXPECT_EQ(preset.groups.effects, 0x02u);
    EXPECT_EQ(dialog.folderName, L"Mine");
}

// An empty folder name together with an emptied user root must still leave the dialog with a
// folder to save into.
TEST_F(PresetPanelTest, DialogCreatesTheInitialFolderWhenThereIsNone) {
    DeleteFolderTree(user_root.c_str(), false);
    manager.Reload();
    GlobalPreset preset;
    CGlobalPresetDlg dialog(preset, host.settings, &manager, L"", &top);
    {
        using namespace ctest;
        ModalScript script({Cancel()});
        // Cancelling creates no preset, but the initial folder stays on disk and the dialog still
        // reports it as its folder.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    const std::wstring first = localization::dictionary::LookupText(L"IDS_GLOBALPRESET_INITFOLDER");
    EXPECT_EQ(dialog.folderName, first);
    EXPECT_TRUE(FileExists(user_root + L"/" + first));
}

}  // namespace
