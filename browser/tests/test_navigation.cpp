// Navigation: opening folders, the back/forward history with its remembered cells, and
// the step up by the text of the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/tests/folder_fixture.h"

namespace {

using LVCTRL::CFolderPhotoListModel;

// Records what the model reports, so that tests can check the order of the codes and the number of
// calls.
class RecordedEvents : public CFolderPhotoListModel::Events {
public:
    void Notify(UINT code) override { codes.push_back(code); }
    void ItemsClearing() override { ++clearings; }
    void FolderListed() override { ++listings; }
    void ScrollTo(std::ptrdiff_t index) override { scrolled_to = index; }
    std::vector<UINT> codes;
    // -1 stands for no scroll asked for yet, as a cell index is never negative.
    std::ptrdiff_t scrolled_to = -1;
    int clearings = 0;
    int listings = 0;
};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        // Parents come before their contents: mkdir makes one level only, so "real" must precede
        // "real/inner".
        for (const char* dir : {"a", "b", "c", "d", "real", "real/inner", "Sub", "sub"}) tree.Dir(dir);
        for (const char* file : {"a/1.jpg", "a/2.jpg", "a/3.jpg", "real/x.jpg"}) tree.File(file);
        // A relative target is resolved from the folder that holds the link, so this leads to
        // "real" in the same tree.
        tree.Link("lnk", "real");
    }
    std::wstring At(const std::string& name) const { return tree.WidePath(name); }

    FolderTree tree;
    // Declared before the model, which holds its address and so must be constructed later and
    // destroyed earlier.
    RecordedEvents events;
    CFolderPhotoListModel model{&events};
};

TEST_F(Navigation, OpeningAFolderNotifiesInOrderAndRecordsHistory) {
    EXPECT_EQ(model.HistoryPosition(), -1);
    ASSERT_TRUE(model.OpenFolder(At("a")));
    EXPECT_EQ(events.codes, (std::vector<UINT>{LVCTRL::FPLN_ITEMSCHANGED, LVCTRL::FPLN_FOLDERCHANGED,
                                               LVCTRL::FPLN_HOTCHANGED, LVCTRL::FPLN_SELCHANGED}));
    EXPECT_EQ(events.clearings, 1);
    EXPECT_EQ(events.listings, 1);
    // A newly opened folder has its anchor on the up-level cell.
    EXPECT_EQ(model.AnchorIndex(), 0);
    ASSERT_EQ(model.History().size(), 1u);
    EXPECT_EQ(model.History()[0].folder, At("a"));
    EXPECT_EQ(model.HistoryPosition(), 0);
}

TEST_F(Navigation, RelativePathsAreRefusedAndTheSamePathChangesNothing) {
    ASSERT_TRUE(model.OpenFolder(At("a")));
    // The selection serves as a witness: listing the folder anew would lose it, and the count
    // below would no longer be 1.
    model.SelectItem(2, false, false);
    events.codes.clear();
    EXPECT_FALSE(model.OpenFolder(L"a"));
    EXPECT_FALSE(model.OpenFolder(L""));
    // Extra trailing slashes are dropped before the comparison, so this is the current folder: the
    // call succeeds and no event is sent.
    EXPECT_TRUE(model.OpenFolder(At("a") + L"//"));
    EXPECT_TRUE(events.codes.empty());
    EXPECT_EQ(model.CurrentFolder(), At("a"));
    EXPECT_EQ(model.SelectedFileCount(), 1);
    EXPECT_EQ(model.History().size(), 1u);
}

// "Sub" and "sub" are two folders: going from one to the other navigates, and going up
// selects the one that was left.
TEST_F(Navigation, FoldersThatDifferInLetterCaseAreTwo) {
    ASSERT_TRUE(model.OpenFolder(At("sub")));
    ASSERT_TRUE(model.OpenFolder(At("Sub")));
    EXPECT_EQ(model.CurrentFolder(), At("Sub"));
    EXPECT_EQ(model.History().size(), 2u);
    model.GoUp();
    // Stops the test before the anchor is used as an index; 0 would be the up-level cell, meaning
    // the folder that was left was not found.
    ASSERT_GE(model.AnchorIndex(), 1);
    EXPECT_EQ(model.Items()[static_cast<size_t>(model.AnchorIndex())]->name, L"Sub");
    EXPECT_EQ(model.SelectedFolderCount(), 1);
}

TEST_F(Navigation, BackAndForwardRestoreTheCellThatHadTheFocus) {
    ASSERT_TRUE(model.OpenFolder(At("a")));
    model.SelectItem(2, false, false);  // 2.jpg, selected
    ASSERT_TRUE(model.OpenFolder(At("b")));
    ASSERT_TRUE(model.OpenFolder(At("c")));
    model.GoBack();
    EXPECT_EQ(model.CurrentFolder(), At("b"));
    model.GoBack();
    EXPECT_EQ(model.CurrentFolder(), At("a"));
    // History runs from newest to oldest: c is 0, b is 1 and a is 2. Going back raises the
    // position and leaves the entries in place.
    EXPECT_EQ(model.HistoryPosition(), 2);
    EXPECT_EQ(model.AnchorIndex(), 2);
    EXPECT_EQ(model.SelectedFileCount(), 1);
    model.GoBack();  // the oldest entry: nothing further back
    EXPECT_EQ(model.CurrentFolder(), At("a"));
    model.SelectItem(3, false, false);
    // The second call toggles the cell off but leaves the anchor there, so the history has a cell
    // to remember that is not selected.
    model.SelectItem(3, true, false);  // the anchor stays on 3.jpg, now not selected
    model.GoForward();
    EXPECT_EQ(model.CurrentFolder(), At("b"));
    model.GoBack();  // shown again, not selected
    // The remembered cell is brought into view, but its state is kept: unselected before,
    // unselected now. Compare the first return to "a", where 2.jpg came back selected.
    EXPECT_EQ(events.scrolled_to, 3);
    EXPECT_EQ(model.SelectedFileCount(), 0);
    model.GoForward();
    model.GoForward();
    EXPECT_EQ(model.CurrentFolder(), At("c"));
    model.GoForward();  // the newest entry: nothing further forward
    EXPECT_EQ(model.CurrentFolder(), At("c"));
}

TEST_F(Navigation, ANewStepAfterGoingBackDropsTheNewerEntries) {
    for (const char* dir : {"a", "b", "c"}) ASSERT_TRUE(model.OpenFolder(At(dir)));
    model.GoBack();
    model.GoBack();
    // The position is 2, on "a". The newer entries c and b are dropped and d goes in front, which
    // leaves d at 0 and a at 1.
    ASSERT_TRUE(model.OpenFolder(At("d")));
    ASSERT_EQ(model.History().size(), 2u);
    EXPECT_EQ(model.History()[0].folder, At("d"));
    EXPECT_EQ(model.History()[1].folder, At("a"));
    EXPECT_EQ(model.HistoryPosition(), 0);
    model.GoForward();
    EXPECT_EQ(model.CurrentFolder(), At("d"));
}

// A link to a folder opens that folder's contents under the link's own path; up goes to
// the folder holding the link and selects it.
TEST_F(Navigation, UpFromALinkedFolderIsTheTextualParent) {
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    const auto names = ItemNames(model);
    EXPECT_NE(std::find(names.begin(), names.end(), L"lnk"), names.end());
    ASSERT_TRUE(model.OpenFolder(At("lnk")));
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"inner", L"x.jpg"}));
    ASSERT_TRUE(model.OpenFolder(At("lnk/inner")));
    // Cutting the last name off "lnk/inner" gives "lnk". Going by the resolved folder would lead
    // to "real" instead.
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), At("lnk"));
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath());
    ASSERT_GE(model.AnchorIndex(), 1);
    // The selected cell is the link by its own name, not "real", which lies in the same folder.
    EXPECT_EQ(model.GetFocusedItemText(), L"lnk");
}

TEST_F(Navigation, UpFromTheFileSystemRootIsTheComputerAndUpFromThereTheStartFolder) {
    ASSERT_TRUE(model.OpenFolder(L"/"));
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), LVCTRL::kComputerFolder);
    // "/" comes first among the computer's entries, so it is the cell right behind the up-level
    // one.
    ASSERT_EQ(model.AnchorIndex(), 1);
    EXPECT_EQ(model.Items()[1]->name, L"/");
    EXPECT_EQ(model.Items()[1]->selected, 1);
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), model.StartFolder());
    ASSERT_TRUE(model.OpenFolder(L"/tmp"));
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), L"/");
    EXPECT_EQ(model.GetFocusedItemText(), L"tmp");
}

// The second argument toggles one cell and keeps the others; the third selects a range from the
// anchor. The folder holds three files, so the cells run from 0 to 3.
TEST_F(Navigation, SelectionKeepsItsCounts) {
    ASSERT_TRUE(model.OpenFolder(At("a")));
    model.SelectItem(0, false, false);
    EXPECT_EQ(model.AnchorIndex(), 0);
    model.SelectItem(1, false, false);
    // In a range, -1 means the last cell: from 1 to 3 makes three files, and the anchor stays at
    // 1.
    model.SelectItem(-1, false, true);  // from the anchor to the last item
    EXPECT_EQ(model.SelectedFileCount(), 3);
    EXPECT_EQ(model.AnchorIndex(), 1);
    model.SelectItem(2, true, false);
    EXPECT_EQ(model.SelectedFileCount(), 2);
    // Without a range, -1 clears the selection and puts the anchor back on the up-level cell.
    model.SelectItem(-1, false, false);
    EXPECT_EQ(model.SelectedFileCount(), 0);
    EXPECT_EQ(model.AnchorIndex(), 0);
    // 4 is one past the last cell and is refused.
    EXPECT_FALSE(model.ScrollToItem(4, true));
    EXPECT_TRUE(model.ScrollToItem(3, true));
    EXPECT_EQ(model.GetFocusedItemText(), L"3.jpg");
}

// The editor's file is marked only in its own folder and only by its exact name.
TEST_F(Navigation, TheCurrentFileIsFoundByItsExactName) {
    tree.File("a/Photo.jpg");
    tree.File("a/photo.jpg");
    // Set before its folder is shown: there is no cell to mark yet, but the path is remembered and
    // matched once "a" is open.
    model.SelectFile(At("a/photo.jpg"));
    EXPECT_EQ(model.CurrentFileItem(), nullptr);
    ASSERT_TRUE(model.OpenFolder(At("a")));
    ASSERT_NE(model.CurrentFileItem(), nullptr);
    EXPECT_EQ(model.CurrentFileItem()->name, L"photo.jpg");
    ASSERT_TRUE(model.OpenFolder(At("b")));
    EXPECT_EQ(model.CurrentFileItem(), nullptr);
}

TEST_F(Navigation, ResetForgetsFolderAndHistory) {
    ASSERT_TRUE(model.OpenFolder(At("a")));
    model.Reset();
    EXPECT_TRUE(model.CurrentFolder().empty());
    // Not even the up-level cell remains, unlike in a folder that is empty or cannot be listed.
    EXPECT_TRUE(model.Items().empty());
    EXPECT_EQ(model.HistoryPosition(), -1);
    // With no current folder there is nothing to step up from, and the call changes nothing.
    model.GoUp();
    EXPECT_TRUE(model.CurrentFolder().empty());
}

}  // namespace
