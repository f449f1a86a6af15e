// The mask list: its rows against the history's masks, each operation a click makes
// (new, select, rename, hide and show, delete, remove all) with what it records, the
// confirmations, the hit testing and the height.
#include <functional>

#include "editor/tests/regional_panel_fixture.h"
#include "ui/controls/tests/modal_script.h"

namespace {

using MaskListTest = RegionalPanelTest;

// A table drives the list through its commands. Each case starts from a fresh history, adds masks,
// performs one action, then compares the logged operations, the growth of the history, the rows
// and the list's height. An operation is worth exactly one record, so cases with an empty
// operation list also prove that the history did not grow.
TEST_F(MaskListTest, EachOperationRecordsItsStepAndShowsTheMasks) {
    using namespace ctest;
    struct Case {
        const char* name;
        int masks_before;  // masks made with New before the action (mask 1 is always there)
        std::function<void(RegionalPanelTest&)> act;
        std::vector<std::string> ops;   // the application's mask operations
        std::vector<std::string> rows;  // from the top, '*' the current mask
    } cases[] = {
        {"new", 0, [](RegionalPanelTest& t) { Click(t.mask.new_button); }, {"mask 74"}, {"*Mask - 2", "Mask - 1"}},
        {"select the oldest by its name", 1, [](RegionalPanelTest& t) { t.ClickList(t.RowPoint(1)); }, {},
         {"Mask - 2", "*Mask - 1"}},
        {"select below the last row", 1,
         [](RegionalPanelTest& t) { t.ClickList({10, t.list.client_size[1] - 1}); }, {}, {"Mask - 2", "*Mask - 1"}},
        {"rename", 0,
         [](RegionalPanelTest& t) {
             // The script has to exist before the click, because the rename dialog is modal and
             // runs inside ClickList.
             ModalScript script({TypeName(L"Sky")});
             t.ClickList(t.RowPoint(0, CMaskListPanel::kRename));
         },
         {"mask 77 Sky"}, {"*Sky"}},
        {"rename left unchanged", 0,
         [](RegionalPanelTest& t) {
             // Confirming the name the mask already has is no change, so no record is made.
             ModalScript script({TypeName(L"Mask - 1")});
             t.ClickList(t.RowPoint(0, CMaskListPanel::kRename));
         },
         {}, {"*Mask - 1"}},
        {"hide then show", 0,
         [](RegionalPanelTest& t) {
             // The same icon toggles: the first click hides (80), the second shows (81), giving
             // two records.
             t.ClickList(t.RowPoint(0, CMaskListPanel::kHideShow));
             t.ClickList(t.RowPoint(0, CMaskListPanel::kHideShow));
         },
         {"mask 80", "mask 81"}, {"*Mask - 1"}},
        {"delete the older of two", 1,
         [](RegionalPanelTest& t) {
             // The script is named in its own initializer, so Answer may hold on to its address
             // but must not use it before construction ends.
             ModalScript script({Answer(script, IDYES)});
             // Rows run from newest to oldest, so row 1 of two is mask 1. Mask 2 is left and is
             // current.
             t.ClickList(t.RowPoint(1, CMaskListPanel::kDelete));
         },
         {"mask 76"}, {"*Mask - 2"}},
        {"delete answered no only selects", 1,
         [](RegionalPanelTest& t) {
             // Refusing the deletion still leaves the clicked mask current, as the star moves from
             // mask 2 to mask 1 without a record.
             ModalScript script({Answer(script, IDNO)});
             t.ClickList(t.RowPoint(1, CMaskListPanel::kDelete));
         },
         {}, {"Mask - 2", "*Mask - 1"}},
        {"feather asks the application", 0,
         [](RegionalPanelTest& t) { t.ClickList(t.RowPoint(0, CMaskListPanel::kFeather)); }, {}, {"*Mask - 1"}},
        {"remove all", 2,
         [](RegionalPanelTest& t) {
             // Three masks go in one operation, and a single new mask 1 takes their place.
             ModalScript script({Answer(script, IDYES)});
             Click(t.mask.remove_all_button);
         },
         {"mask 75"}, {"*Mask - 1"}},
        {"remove all answered no", 1,
         [](RegionalPanelTest& t) {
             // Unlike a refused row deletion, this leaves the selection alone, since no row was
             // clicked.
             ModalScript script({Answer(script, IDNO)});
             Click(t.mask.remove_all_button);
         },
         {}, {"*Mask - 2", "Mask - 1"}},
    };
    for (const Case& c : cases) {
        // A fresh image: one record with mask 1.
        host.history.Reset();
        host.history.StartWithImage(std::make_shared<CImageDataInfo>(16, 12, 3, 2, IMAGE_STORAGE_BUFFER),
                                    std::make_shared<CImageDataInfo>(8, 6, 3, 2, IMAGE_STORAGE_BUFFER),
                                    DEVELOP_BLOCK(), 300.0, 16);
        // Command 242 makes a new mask, which becomes the current one. With masks_before at 2 the
        // list holds three.
        for (int i = 0; i < c.masks_before; ++i) host.SendCommand(242);
        panel.RefreshPanels();
        wtest::Pump();
        // Cleared after the masks are added, and the record count is taken after them too, so the
        // preparation is not counted as part of the action.
        host.log.clear();
        const int64_t rows_before = host.history.GetCount();
        c.act(*this);
        EXPECT_EQ(MaskOps(), c.ops) << c.name;
        // "hide then show" must add two records, "rename left unchanged" none.
        EXPECT_EQ(host.history.GetCount(), rows_before + static_cast<int64_t>(c.ops.size())) << c.name;
        // Numbers restart when the masks are replaced, so the names above read the same.
        EXPECT_EQ(Rows(), c.rows) << c.name;
        // One gap above the rows and one after each: two masks need three gaps and twice
        // metrics[3].
        EXPECT_EQ(list.GetHeight(list.ContextInUse()->font_set),
                  CMaskListPanel::RowGap(list.ContextInUse()->font_set) +
                      static_cast<int>(Masks().size()) *
                          (list.ContextInUse()->font_set->metrics[3] +
                           CMaskListPanel::RowGap(list.ContextInUse()->font_set)))
            << c.name;
    }
}

// Three masks exist after the two commands, and each pass deletes the top row. The third deletion
// would leave none, so a fresh mask 1 appears and is current.
TEST_F(MaskListTest, DeletingTheLastMaskLeavesANewMaskOne) {
    host.SendCommand(242);
    host.SendCommand(242);
    for (int i = 0; i < 3; ++i) {
        // Each deletion asks once, so every pass brings its own script with one answer.
        ctest::ModalScript script({ctest::Answer(script, IDYES)});
        ClickList(RowPoint(0, CMaskListPanel::kDelete));
    }
    ASSERT_EQ(Masks().size(), 1u);
    EXPECT_EQ(Masks()[0].number, 1);
    EXPECT_EQ(host.history.current_state.current_mask, 1);
    EXPECT_EQ(Rows(), std::vector<std::string>{"*Mask - 1"});
}

TEST_F(MaskListTest, ClickingAMaskLoadsItsChosenEffect) {
    // Mask 1 brightened, then a new mask 2 (current, at its defaults).
    mask.rows[CMaskSubPanel::kExposureRow].slider.SetPos(0);
    // The drag ends at 100, which is an exposure of 1.0, as the check after the selection shows.
    Drag(mask.rows[CMaskSubPanel::kExposureRow].slider, {50, 100});
    host.SendCommand(242);
    // The new mask starts at its defaults, so the slider leaves mask 1's value behind.
    EXPECT_EQ(mask.rows[CMaskSubPanel::kExposureRow].slider.position, 0);
    host.log.clear();
    // Row 1 is the older mask, so its exposure has to come back from the history into both the
    // host's settings and the slider.
    ClickList(RowPoint(1));
    EXPECT_EQ(host.history.current_state.current_mask, 1);
    EXPECT_FLOAT_EQ(host.regional.exposure, 1.0f);
    EXPECT_EQ(mask.rows[CMaskSubPanel::kExposureRow].slider.position, 100);
    // Selecting records nothing; with the overlay on the image is drawn again.
    EXPECT_TRUE(Steps().empty());
    // Exactly one drawing of the main image: a second would be wasted work.
    EXPECT_EQ(host.Entries("render main").size(), 1u);
}

// Hovering tracks the row and the command separately, and the label of the hide and show command
// follows the mask's state.
TEST_F(MaskListTest, HoverShowsTheCommandsLabelAndAHiddenMaskOffersShow) {
    QWidget* w = list.GetWidget();
    wtest::Move(w, RowPoint(0, CMaskListPanel::kDelete));
    EXPECT_EQ(list.hover_row, 0);
    EXPECT_EQ(list.hover_command, CMaskListPanel::kDelete);
    EXPECT_EQ(Narrow(list.CommandLabel(list.hover_command, Masks()[0])), "Delete\u2026");
    wtest::Move(w, RowPoint(0));
    // Over the name no command is hovered, which is -1.
    EXPECT_EQ(list.hover_command, -1);
    ClickList(RowPoint(0, CMaskListPanel::kHideShow));
    EXPECT_EQ(Masks()[0].shown, 0);
    EXPECT_EQ(Narrow(list.CommandLabel(CMaskListPanel::kHideShow, Masks()[0])), "Show");
    EXPECT_EQ(LastRow().first, "Hide Mask");
}

TEST_F(MaskListTest, DoubleClickRenamesOnTheNameOnly) {
    QWidget* w = list.GetWidget();
    {
        // On an icon: the click hides the mask, the double click opens nothing.
        const QPoint icon = RowPoint(0, CMaskListPanel::kHideShow);
        // The events come in the order Qt sends for a real double click: press, release, double
        // click, release.
        wtest::Move(w, icon);
        wtest::Press(w, icon);
        wtest::Release(w, icon);
        wtest::DoubleClickEvent(w, icon);
        wtest::Release(w, icon);
    }
    // A single entry shows that the second half of the double click did not toggle the mask back.
    EXPECT_EQ(MaskOps(), std::vector<std::string>{"mask 80"});
    {
        ctest::ModalScript script({ctest::TypeName(L"Face")});
        const QPoint name = RowPoint(0);
        wtest::Move(w, name);
        // The double click event alone opens the dialog, which the script above answers while the
        // call is running.
        wtest::DoubleClickEvent(w, name);
        wtest::Release(w, name);
    }
    EXPECT_EQ(Rows(), std::vector<std::string>{"*Face"});
}

TEST_F(MaskListTest, TheRenameDialogTakesFiftyCharactersAtMost) {
    // The checks run inside the open dialog. The handler has to close it, or ClickList would not
    // return.
    ctest::ModalScript script({ctest::On<LVCTRL::CTextInputDlg>([](LVCTRL::CTextInputDlg& d) {
        EXPECT_EQ(d.max_length, CMaskListPanel::kMaxNameLength);
        EXPECT_EQ(d.forbidden_chars, LVCTRL::kFileNameForbiddenChars);
        ctest::Click(d.cancel_button);
    })});
    ClickList(RowPoint(0, CMaskListPanel::kRename));
    // Cancelling records nothing.
    EXPECT_TRUE(MaskOps().empty());
}

// The list is built on a host without an image and outside the panel fixture, so only its own
// height rule is tested.
TEST(MaskListHeightTest, NoImageMeansNoRows) {
    FakeEditorHost host(false);
    CMaskListPanel list(&host);
    list.Refresh();
    ThemeFontSet* fs = GetThemeFontSet(144, 144);
    // 3 pixels at 96 DPI, 4.5 rounded away from zero at 144.
    EXPECT_EQ(CMaskListPanel::RowGap(fs), 5);
    // Two gaps of 5. The sum used for lists with masks would give one gap, 5, for zero rows, so
    // the empty list is a case of its own.
    EXPECT_EQ(list.GetHeight(fs), 10);
}

}  // namespace
