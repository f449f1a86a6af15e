// The presets management dialog driven by clicks and keys: the sorted list with the
// default's "*", which buttons the selection enables, default on and off, apply from the
// list, delete and rename from the keyboard, and the layout with and without a default.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "ui/controls/presets_manage_dialog.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/controls/tests/test_preset_kind.h"
#include "ui/framework/theme_fonts.h"
#include "utils/dictionary.h"

namespace fs = std::filesystem;

namespace {

using namespace ctest;
using LVCTRL::CPresetsManageDlg;

// Drives a real modal dialog over a manager that keeps its files in a temporary folder. A test
// first fills the manager, then hands its clicks and checks to Run, because DoModal does not
// return until the dialog closes. Run passes them to a ModalScript, which must exist before the
// dialog opens. The dialog and the test share one manager, so what the list shows can be compared
// with what the manager holds, and checks after Run see the final state.
class ManageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate folders; the
        // removal below clears what an earlier run may have left under the same id.
        dir_ = fs::temp_directory_path() / ("manage_dialog_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        manager_.folder = dir_.wstring();
        manager_.extension = ptest::kExt;
    }
    void TearDown() override { fs::remove_all(dir_); }
    UniqueID Add(const std::wstring& name) {
        std::unique_ptr<CAdjustmentPreset> preset = manager_.presets->CreateItem();
        preset->name = name;
        // The identifier is read before AddPreset, which may take the preset over and leave the
        // pointer empty.
        const UniqueID id = preset->id;
        EXPECT_TRUE(manager_.AddPreset(preset));
        return id;
    }
    // Runs the dialog; `act` drives it and closes it.
    void Run(const std::function<void(CPresetsManageDlg&)>& act, int show_apply = 1) {
        CPresetsManageDlg dialog(&manager_, nullptr);
        dialog.show_apply = show_apply;
        ModalScript script({On<CPresetsManageDlg>([&](CPresetsManageDlg& d) {
            act(d);
            // Closes the dialog if the actions left it open, since DoModal would otherwise keep
            // waiting.
            if (d.m_hWnd) Click(d.close_button);
        })});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    static std::vector<std::wstring> Column(CPresetsManageDlg& d, int column) {
        std::vector<std::wstring> texts;
        for (int i = 0; i < d.list.GetItemCount(); ++i) texts.push_back(d.list.GetItemText(i, column));
        return texts;
    }
    // Enabled state of Rename, Delete, Default, Apply, Export, Import, Close.
    static std::vector<bool> Buttons(CPresetsManageDlg& d) {
        // The order here fixes the meaning of each position in the expected vectors: the first is
        // Rename, the last Close.
        std::vector<bool> enabled;
        for (LVCTRL::CButtonDef* b : {&d.rename_button, &d.delete_button, &d.default_button, &d.apply_button,
                              &d.export_button, &d.import_button, &d.close_button})
            enabled.push_back(b->IsWindowEnabled());
        return enabled;
    }
    // A click on a row, with Ctrl held to add it to the selection.
    static void ClickRow(CPresetsManageDlg& d, int row, bool add = false) {
        auto* tree = static_cast<QTreeWidget*>(d.list.GetWidget());
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the tree itself. The row must exist, as topLevelItem gives null for one out of range.
        const QRect r = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, add ? Qt::ControlModifier : Qt::NoModifier, r.center());
    }

    fs::path dir_;
    ptest::TestManager manager_;
};

TEST_F(ManageDialog, AnEmptyCollectionOffersImportAndClose) {
    Run([](CPresetsManageDlg& d) {
        EXPECT_EQ(d.list.GetItemCount(), 0);
        EXPECT_EQ(Buttons(d), (std::vector<bool>{false, false, false, false, false, true, true}));
        std::wstring caption;
        d.GetWindowText(caption);
        EXPECT_EQ(caption, L"Manage Presets");
        EXPECT_EQ(d.export_button.GetWindowText(), L"Export\u2026");
    });
}

TEST_F(ManageDialog, SelectionDefaultAndApply) {
    Add(L"b10");
    const UniqueID b2 = Add(L"B2");
    const UniqueID a = Add(L"a");
    manager_.default_preset = b2;
    Run([&](CPresetsManageDlg& d) {
        // Added as b10, B2, a. The expected order ignores letter case, which puts a before B2, and
        // compares digits as numbers, which puts 2 before 10.
        EXPECT_EQ(Column(d, 1), (std::vector<std::wstring>{L"a", L"B2", L"b10"}));
        EXPECT_EQ(Column(d, 0), (std::vector<std::wstring>{L"", L"*", L""}));
        ClickRow(d, 0);
        EXPECT_EQ(Buttons(d), (std::vector<bool>{true, true, true, true, true, true, true}));
        ClickRow(d, 2, true);
        // With two rows selected, Rename, Default and Apply go off because they work on a single
        // preset; Delete and Export stay on.
        EXPECT_EQ(Buttons(d), (std::vector<bool>{false, true, false, false, true, true, true}));
        std::vector<UniqueID> ids;
        EXPECT_EQ(d.GetSelectedIds(ids), 2);
        EXPECT_EQ(ids[0], a);

        // Default on the default preset takes it away; on another it moves there.
        const struct {
            int row;
            UniqueID now;
            std::vector<std::wstring> marks;
        } clicks[] = {{1, ZeroUniqueID, {L"", L"", L""}}, {0, a, {L"*", L"", L""}}, {1, b2, {L"", L"*", L""}}};
        // The steps depend on each other, as each starts from the default the last one left: b2 is
        // cleared, a is set, then the mark moves from a back to b2. The plain click also reduces
        // the selection to one row, without which Default would be disabled.
        for (const auto& c : clicks) {
            ClickRow(d, c.row);
            Click(d.default_button);
            EXPECT_EQ(manager_.default_preset, c.now) << c.row;
            EXPECT_EQ(Column(d, 0), c.marks) << c.row;
        }
        ClickRow(d, 0);

        // Apply, Enter in the list and a double click apply the marked preset; the dialog stays.
        Click(d.apply_button);
        d.list.SetFocus();
        QTest::keyClick(d.list.GetWidget(), Qt::Key_Return);
        auto* tree = static_cast<QTreeWidget*>(d.list.GetWidget());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                           tree->visualItemRect(tree->topLevelItem(0)).center());
        EXPECT_TRUE(d.IsWindowVisible());
    });
    // One entry each for the button, Enter and the double click, so a double click that applied
    // twice would fail here.
    EXPECT_EQ(manager_.applied, (std::vector<UniqueID>{a, a, a}));
}

TEST_F(ManageDialog, DeleteAndRenameFromTheKeyboard) {
    Add(L"Alpha");
    const UniqueID beta = Add(L"Beta");
    Add(L"Gamma");
    Run([&](CPresetsManageDlg& d) {
        // F2 renames; the item keeps its place although the new name sorts first.
        ClickRow(d, 1);
        {
            // The script has to be in place before F2 is sent, because the name prompt is modal
            // and the key press returns only once it has closed.
            ModalScript rename({TypeName(L"Aardvark")});
            QTest::keyClick(d.list.GetWidget(), Qt::Key_F2);
        }
        // Sorted afresh, Aardvark would come before Alpha; row 1 still holding it shows that the
        // list was not refilled.
        EXPECT_EQ(Column(d, 1), (std::vector<std::wstring>{L"Alpha", L"Aardvark", L"Gamma"}));
        EXPECT_EQ(manager_.Get(beta)->name, L"Aardvark");
        // Delete asks first: No keeps everything, Yes deletes the selection and refills.
        ClickRow(d, 0);
        ClickRow(d, 2, true);
        {
            // Answer is given the script itself so that it can store the text of the question in
            // messages.
            ModalScript no({Answer(no, IDNO)});
            QTest::keyClick(d.list.GetWidget(), Qt::Key_Delete);
            EXPECT_EQ(no.messages[0], std::wstring(localization::dictionary::LookupText(L"IDS_MSG_PRESET_DELETE_SELECTED")));
        }
        EXPECT_EQ(d.list.GetItemCount(), 3);
        {
            ModalScript yes({Answer(yes, IDYES)});
            Click(d.delete_button);
        }
        // Rows 0 and 2 were selected, so the renamed preset between them is the one left.
        EXPECT_EQ(Column(d, 1), std::vector<std::wstring>{L"Aardvark"});
        // The refill leaves nothing selected, so the buttons match those of an empty list although
        // one preset remains.
        EXPECT_EQ(Buttons(d), (std::vector<bool>{false, false, false, false, false, true, true}));
    });
    EXPECT_FALSE(fs::exists(dir_ / "Alpha.lvtp"));
    EXPECT_TRUE(fs::exists(dir_ / "Aardvark.lvtp"));
}

TEST_F(ManageDialog, ImportRefillsTheList) {
    Add(L"Mine");
    // A subfolder of the test folder, so TearDown removes it too, yet apart from the files the
    // manager keeps in dir_.
    const fs::path other = dir_ / "elsewhere";
    fs::create_directories(other);
    // The root tag has to equal kTag and the value element has to be present, or the file would
    // not read as a TestPreset.
    std::ofstream(other / "Theirs.lvtp") << "<zn_test_preset><id>11111111-2222-3333-4444-555555555555</id>"
                                            "<value>t</value></zn_test_preset>";
    Run([&](CPresetsManageDlg& d) {
        ModalScript import({Choose(other.string(), {"Theirs.lvtp"})});
        Click(d.import_button);
        EXPECT_EQ(Column(d, 1), (std::vector<std::wstring>{L"Mine", L"Theirs"}));
    });
}

TEST_F(ManageDialog, LayoutWithAndWithoutDefaultAndApply) {
    Add(L"One");
    const ThemeFontSet* fs = GetThemeFontSet(96, 96);
    // Sizes come from the theme's metrics at 96 dpi, so the expected layout follows the theme: m
    // is the outer margin and g the gap between list and buttons.
    const int m = fs->metrics[11], g = fs->metrics[4], h = fs->metrics[12];
    // With m = 10, g = 5 and h = 20, for example, the height is 2 * (5 + 20 + 80) = 210, and a
    // default button adds h + g for 235. Hiding Apply leaves the height alone, as the last two
    // cases show.
    struct Case {
        bool with_default;
        int show_apply;
        int height;
        bool default_shown, apply_shown;
    } cases[] = {
        {true, 1, 2 * (g + 2 * m + 4 * h) + h + g, true, true},
        {false, 1, 2 * (g + 2 * m + 4 * h), false, true},
        {false, 0, 2 * (g + 2 * m + 4 * h), false, false},
    };
    for (const Case& c : cases) {
        manager_.with_default = c.with_default;
        Run(
            [&](CPresetsManageDlg& d) {
                RECT client{}, list{}, close{};
                d.GetClientRect(&client);
                d.list.GetWindowRect(&list);
                d.close_button.GetWindowRect(&close);
                // GetWindowRect gives screen coordinates, which must be converted before they are
                // compared with the client area.
                d.ScreenToClient(&list);
                d.ScreenToClient(&close);
                EXPECT_EQ(client.bottom, c.height);
                EXPECT_EQ(list.left, m);
                EXPECT_EQ(list.right - list.left, 200);
                EXPECT_EQ(list.bottom - list.top, c.height - 2 * m);
                EXPECT_EQ(close.left, m + 200 + g);
                EXPECT_LE(close.bottom, client.bottom - m);
                // The names fill the list inside its border: nothing to scroll sideways.
                auto* tree = static_cast<QTreeWidget*>(d.list.GetWidget());
                EXPECT_EQ(d.list.GetColumnWidth(0), 20);
                EXPECT_EQ(d.list.GetColumnWidth(1), tree->viewport()->width() - 20);
                // Of the list's 200 units the mark column takes 20, leaving 180; the bound of 170
                // allows up to 10 for the border.
                EXPECT_GE(d.list.GetColumnWidth(1), 170);
                EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
                // Comparing with 0 turns the BOOL into a bool that can be matched with the
                // expected flag.
                EXPECT_EQ(d.default_button.IsWindowVisible() != 0, c.default_shown);
                EXPECT_EQ(d.apply_button.IsWindowVisible() != 0, c.apply_shown);
            },
            c.show_apply);
    }
}

}  // namespace
