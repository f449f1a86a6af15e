// The menu combo box and the folder box: choices and their notifications (none while an
// update runs), group removal, the menu's texts and choices, and folder history with a
// folder check that may hang off the UI thread.
#include <QMenu>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/window/monitors.h"
#include "ui/controls/folder_combo.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CMenuComboBox;

// The box is a child of the panel with id 77, so each change of choice shows up in the log as
// "COMMAND 77 1".
class Combo : public Host {
public:
    CMenuComboBox combo;
    void SetUp() override {
        Open(96, {400, 200});
        ASSERT_TRUE(combo.Create({10, 10, 200, 30}, &panel, 77));
        Log().clear();
    }
};

TEST_F(Combo, TheFirstStringIsChosenAndLaterOnesChangeNothingShown) {
    combo.AddString(L"Fit", 0, false);
    EXPECT_EQ(Entries(), (Seq{"COMMAND 77 1"}));
    EXPECT_EQ(combo.GetWindowText(), L"Fit");
    combo.AddString(L"100%", 0, false);
    // The last argument puts the string at the front, so the call returns 0. "Fit" moves from 0 to
    // 1 and the chosen index has to move with it, without a notification.
    EXPECT_EQ(combo.AddString(L"Fill", 0, true), 0);
    EXPECT_EQ(combo.selected_index, 1) << "the same string stays chosen";
    EXPECT_EQ(*combo.SelectedString(), L"Fit");
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(Combo, AnUpdateReportsAtMostOneChange) {
    combo.AddString(L"A", 0, false);
    combo.AddString(L"B", 0, false);
    Log().clear();
    struct Case {
        int64_t index;
        size_t commands;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        combo.BeginUpdate();
        // With two strings, 1 - index switches between 0 and 1.
        combo.selected_index = 1 - combo.selected_index;
        combo.ApplySelection();  // locked: fields only
        // The first row goes back to the choice saved at the start of the update, so EndUpdate has
        // nothing to report although the choice moved in between. The second row ends on the other
        // string and gives one command.
        combo.selected_index = c.index == 0 ? combo.saved_index : 1 - combo.saved_index;
        EXPECT_TRUE(Entries().empty());
        combo.EndUpdate();
        EXPECT_EQ(Entries().size(), c.commands) << c.index;
        Log().clear();
    }
    // The second row started on A, so its one change ends on B.
    EXPECT_EQ(combo.GetWindowText(), L"B");
}

TEST_F(Combo, RemovingTheThirdGroupRepairsTheChoice) {
    // RemoveGroup takes out the group at index 2. A choice inside it falls to the first string of
    // the group that moves into its place, or of group 1 if none follows. A choice in group 3
    // moves to 2 with its index kept, and one in group 1 stays as it is.
    struct Case {
        int groups;
        int64_t group, index;
        int64_t want_group, want_index;
        std::wstring text;
    } cases[] = {
        {4, 2, 1, 2, 0, L"g3-0"},  // the former group 3 moves down
        {3, 2, 1, 1, 0, L"g1-0"},
        {4, 3, 1, 2, 1, L"g3-1"},
        {4, 1, 1, 1, 1, L"g1-1"},
    };
    for (const Case& c : cases) {
        combo.groups.clear();
        for (int g = 0; g < c.groups; ++g)
            combo.groups.push_back({L"g" + std::to_wstring(g) + L"-0", L"g" + std::to_wstring(g) + L"-1"});
        combo.selected_group = c.group;
        combo.selected_index = c.index;
        EXPECT_EQ(combo.RemoveGroup(), 1);
        EXPECT_EQ(combo.selected_group, c.want_group) << c.groups << " " << c.group;
        EXPECT_EQ(combo.selected_index, c.want_index);
        EXPECT_EQ(*combo.SelectedString(), c.text);
    }
    // With two groups there is no third to remove, and the call says so with 0.
    combo.groups.resize(2);
    EXPECT_EQ(combo.RemoveGroup(), 0);
}

// Where the last popup opened (screen coordinates).
QRect& LastPopup() {
    static QRect where;
    return where;
}

// Chooses the item with this text of the popup that opens next and records where it opened.
void ChooseInNextPopup(const QString& text) {
    // Emptied first, so that a null rectangle afterwards means that no popup opened.
    LastPopup() = {};
    // Must be called before the press: the press returns only after the menu has closed, so the
    // choice has to be waiting in the event loop that the menu runs.
    QTimer::singleShot(20, [text] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) return;
        LastPopup() = popup->geometry();
        for (QAction* a : popup->actions())
            if (a->text() == text) {
                a->trigger();
                break;
            }
        // Also closes the menu when no item has the text; otherwise the press would never return.
        popup->close();
    });
}

TEST_F(Combo, TheMenuShowsLiteralAmpersandsAndChoosesAcrossGroups) {
    combo.AddString(L"Black & white", 0, false);
    combo.AddString(L"Colour", 1, false);
    Log().clear();
    ChooseInNextPopup("Colour");
    wtest::Press(combo.GetWidget(), {5, 5});
    wtest::Release(combo.GetWidget(), {5, 5});
    EXPECT_EQ(combo.selected_group, 1);
    EXPECT_EQ(Entries(), (Seq{"COMMAND 77 1"}));
    // In a Qt menu a single ampersand marks the shortcut letter and a double one shows as one. The
    // action's text is therefore doubled while the box keeps the plain string.
    ChooseInNextPopup("Black && white");
    wtest::Press(combo.GetWidget(), {5, 5});
    EXPECT_EQ(combo.GetWindowText(), L"Black & white");
    Log().clear();
    ChooseInNextPopup("Black && white");  // the current choice again: nothing
    wtest::Press(combo.GetWidget(), {5, 5});
    EXPECT_TRUE(Entries().empty());
}

TEST_F(Combo, TheMenuOpensBelowOrAboveWhereThereIsRoom) {
    combo.AddString(L"Fit", 0, false);
    combo.AddString(L"Fill", 0, false);
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(top.m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    for (const bool low : {false, true}) {
        // The window is 50 high. Placed 60 above the monitor's lower edge, it leaves too little
        // room for the menu under the field; near the upper edge there is plenty.
        top.MoveWindow(monitor.rcMonitor.left + 50, low ? monitor.rcMonitor.bottom - 60 : monitor.rcMonitor.top + 20, 400, 50);
        // No item has this text, so the popup is only measured and closed.
        ChooseInNextPopup("nothing");
        wtest::Press(combo.GetWidget(), {5, 5});
        RECT field{};
        combo.GetWindowRect(&field);
        ASSERT_FALSE(LastPopup().isNull());
        // QRect's bottom() and right() name the last pixel inside, while a RECT's edges lie one
        // past it, hence the + 1.
        if (low) EXPECT_LE(LastPopup().bottom() + 1, field.top) << "near the bottom it opens upwards";
        else EXPECT_GE(LastPopup().top(), field.bottom);
        EXPECT_EQ(LastPopup().right() + 1, field.right);
    }
}

// ---- the folder box ----

// A folder check that never returns while the test runs (a dead mount), released after it.
struct HangingCheck {
    struct Gate {
        std::mutex lock;
        std::condition_variable open;
        bool released = false;
        int calls = 0;
    };
    // Shared with the function that check() returns, so the mutex and the condition stay alive for
    // a thread that is still waiting after this object is gone.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    LVCTRL::FolderCheck check() {
        return [g = gate](const std::wstring&) {
            std::unique_lock<std::mutex> guard(g->lock);
            ++g->calls;
            // The condition looks at the flag, so a release that comes before the wait, or a
            // wakeup without cause, does no harm.
            g->open.wait(guard, [&] { return g->released; });
            return true;
        };
    }
    // Lets a waiting check return, so that its thread does not stay blocked after the test.
    ~HangingCheck() {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->released = true;
        gate->open.notify_all();
    }
};

class FolderBox : public Host {
public:
    LVCTRL::CFolderComboBox box;
    std::filesystem::path root;
    void SetUp() override {
        Open(96, {400, 200});
        root = std::filesystem::path(::testing::TempDir()) / "folderbox";
        // Clears what an interrupted earlier run may have left, since the tests count on certain
        // folders not existing.
        std::filesystem::remove_all(root);
        // "Pictures" and "pictures" are two folders only on a file system that tells letter case
        // apart, and the history test relies on that.
        for (const char* d : {"Pictures", "pictures", "a", "b", "c"}) std::filesystem::create_directories(root / d);
        ASSERT_TRUE(box.Create({10, 10, 300, 30}, &panel, 88));
        Log().clear();
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        Host::TearDown();
    }
    std::wstring Dir(const char* name) { return (root / name).wstring(); }
};

TEST_F(FolderBox, HistoryKeepsNewestFirstWithoutRepeats) {
    ASSERT_EQ(box.groups.size(), 2u);
    EXPECT_EQ(box.groups[1][0], L"Choose a folder\u2026");
    // The slash at the end is dropped, so the same folder typed with and without it is one entry.
    EXPECT_TRUE(box.SetFolder(Dir("Pictures") + L"/"));
    EXPECT_EQ(box.GetWindowText(), Dir("Pictures"));
    EXPECT_EQ(Entries(), (Seq{"COMMAND 88 1"}));
    // A name that differs only in letter case is another folder here.
    EXPECT_TRUE(box.SetFolder(Dir("pictures")));
    EXPECT_TRUE(box.SetFolder(Dir("Pictures")));
    // Choosing "Pictures" again moves it to the front instead of adding it a second time.
    EXPECT_EQ(box.groups[0], (std::vector<std::wstring>{Dir("Pictures"), Dir("pictures")}));
    EXPECT_FALSE(box.SetFolder(Dir("gone")));
    EXPECT_EQ(box.groups[0].size(), 2u);
    EXPECT_TRUE(box.SetFolder(L"<COMPUTER>"));
    std::wstring shown = box.GetWindowText();
    // Rewrites the string in place into the text meant for display.
    box.FormatChoiceText(shown);
    EXPECT_EQ(shown, L"Computer");

    box.history_limit = 3;
    for (const char* d : {"a", "b", "c"}) EXPECT_TRUE(box.SetFolder(Dir(d)));
    // Three new folders fill the limit of 3 and push out everything chosen before them.
    EXPECT_EQ(box.groups[0], (std::vector<std::wstring>{Dir("c"), Dir("b"), Dir("a")}));

    // The history is c, b, a by now, so index 2 is the folder removed here, and index 1 is b,
    // which still exists.
    std::filesystem::remove(root / "a");
    EXPECT_FALSE(box.CanSelect(2, 0)) << "a vanished folder cannot be chosen";
    EXPECT_TRUE(box.CanSelect(1, 0));
}

// A folder check that hangs: the UI thread gets its answer ("no") within the limit and
// goes on handling its messages.
TEST_F(FolderBox, AHangingFolderCheckDoesNotFreezeTheUiThread) {
    // A local, so its destructor frees the waiting check at the end of the test body, before
    // TearDown.
    HangingCheck hanging;
    box.folder_check = hanging.check();
    EXPECT_FALSE(box.SetFolder(L"/mnt/dead-share/photos"));
    EXPECT_TRUE(box.groups[0].empty());
    EXPECT_NE(box.selected_group, 0) << "no folder is chosen";
    bool handled = false;
    panel.on[WM_USER + 40] = [&](WPARAM, LPARAM) { handled = true; };
    // Posted, not sent, so it is handled only if the UI thread gets back to its message loop while
    // the check still hangs.
    panel.PostMessage(WM_USER + 40);
    wtest::Pump();
    EXPECT_TRUE(handled);
    // The hanging check is still in place, so a yes here can only come from skipping it.
    EXPECT_TRUE(box.SetFolder(L"//server/share")) << "network paths are taken without a check";
}

}  // namespace
