// Single changes of the shown folder: items added, removed and renamed in place, with the
// counts, the anchor and the selection kept right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/tests/folder_fixture.h"

namespace {

using LVCTRL::CFolderPhotoListModel;

// Starts each test with the cells 0 up-level, 1 sub, 2 img1.jpg, 3 img3.jpg and 4 img10.jpg; the
// indexes in the tests refer to these. Tests change the disk after the listing and then tell the
// model of the single change.
class ItemChanges : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("sub");
        for (const char* file : {"img1.jpg", "img3.jpg", "img10.jpg"}) tree.File(file);
        ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    }
    // The disk comes first, so the new name exists when the model hears of it. If the rename
    // fails, the helper returns without telling the model.
    void Rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(std::rename(tree.Path(from).c_str(), tree.Path(to).c_str()), 0);
        std::wstring wide_from, wide_to;
        Utf8ToWide(from, wide_from);
        Utf8ToWide(to, wide_to);
        model.RenameItem(wide_from, wide_to);
    }
    // Declared before the model, so the folder is still there while the model is destroyed.
    FolderTree tree;
    CFolderPhotoListModel model;
};

TEST_F(ItemChanges, AddedNamesTakeTheirSortedPlaceAndMoveTheAnchor) {
    model.SelectItem(3, false, false);  // img3.jpg
    tree.File("img2.jpg");
    tree.Dir("a");
    EXPECT_TRUE(model.AddItem(L"img2.jpg"));
    EXPECT_TRUE(model.AddItem(L"a"));
    EXPECT_EQ(ItemNames(model),
              (std::vector<std::wstring>{L"a", L"sub", L"img1.jpg", L"img2.jpg", L"img3.jpg", L"img10.jpg"}));
    // The anchor was index 3. img2.jpg goes in before it and makes it 4, then "a" makes it 5; the
    // name shows that it stayed on the same item.
    EXPECT_EQ(model.GetFocusedItemText(), L"img3.jpg");
    EXPECT_EQ(model.FolderCount(), 2);
    EXPECT_EQ(model.FileCount(), 4);
}

TEST_F(ItemChanges, NamesTheListingLeavesOutAreNotAdded) {
    tree.File(".hidden.jpg");
    tree.File("notes.txt");
    tree.Fifo("pipe.jpg");
    tree.Link("broken.jpg", "missing");
    tree.File("IMG1.jpg");
    // gone.jpg was never created, and img1.jpg is already listed, so adding it again must not give
    // a second cell.
    for (const wchar_t* name : {L".hidden.jpg", L"notes.txt", L"pipe.jpg", L"broken.jpg", L"gone.jpg", L"img1.jpg"})
        EXPECT_FALSE(model.AddItem(name)) << name;
    EXPECT_TRUE(model.AddItem(L"IMG1.jpg"));  // another name than img1.jpg
    EXPECT_EQ(model.FileCount(), 4);
}

TEST_F(ItemChanges, RemovingASelectedItemUpdatesCountsAndAnchor) {
    model.SelectItem(2, false, false);
    model.SelectItem(4, true, false);  // img1 and img10 selected, anchor on img10
    // The file stays on disk: removal goes by the name alone. The anchor's index drops from 4 to 3
    // while its item stays the same.
    model.RemoveItem(L"img1.jpg");
    EXPECT_EQ(model.SelectedFileCount(), 1);
    EXPECT_EQ(model.FileCount(), 2);
    EXPECT_EQ(model.GetFocusedItemText(), L"img10.jpg");
    model.RemoveItem(L"img10.jpg");
    // With its own item gone the anchor falls back to the up-level cell.
    EXPECT_EQ(model.AnchorIndex(), 0);
    EXPECT_EQ(model.SelectedFileCount(), 0);
    model.RemoveItem(L"IMG3.jpg");  // no such item
    EXPECT_EQ(model.FileCount(), 1);
}

TEST_F(ItemChanges, RenamesMoveAddOrDropTheItem) {
    model.SelectItem(2, false, false);  // img1.jpg
    Rename("img1.jpg", "img5.jpg");
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"sub", L"img3.jpg", L"img5.jpg", L"img10.jpg"}));
    // sub is 1, img3.jpg 2 and img5.jpg 3: the selection moved along with the item.
    EXPECT_EQ(model.Items()[3]->selected, 1);
    EXPECT_EQ(model.SelectedFileCount(), 1);
    EXPECT_EQ(model.GetFocusedItemText(), L"img5.jpg");
    // The new extension is not a listed one, so the rename acts as a removal and takes the
    // selection count down too.
    Rename("img5.jpg", "img5.txt");
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"sub", L"img3.jpg", L"img10.jpg"}));
    EXPECT_EQ(model.SelectedFileCount(), 0);
    // The old name has no cell, so this rename acts as an addition.
    Rename("img5.txt", "img4.JPG");
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"sub", L"img3.jpg", L"img4.JPG", L"img10.jpg"}));
    EXPECT_EQ(model.FileCount(), 3);
}

// Renaming onto an existing name replaces that file: one cell remains.
TEST_F(ItemChanges, ARenameOverAnExistingNameLeavesOneCell) {
    Rename("img1.jpg", "img3.jpg");
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"sub", L"img3.jpg", L"img10.jpg"}));
    // img3.jpg and img10.jpg; of the three files one was replaced.
    EXPECT_EQ(model.FileCount(), 2);
}

}  // namespace
