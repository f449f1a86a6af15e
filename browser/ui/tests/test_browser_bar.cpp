// The browser bar offscreen: its status line follows the strip, and the strip's menu
// offers what the selection allows.
#include <gtest/gtest.h>

#include "browser/tests/folder_fixture.h"
#include "browser/ui/image_folder_browser.h"
#include "platform/window/menu.h"
#include "ui/controls/tests/control_host.h"
#include "utils/dictionary.h"

namespace {

using namespace LVCTRL;

class Bar : public CImageFolderBrowser {
public:
    using CImageFolderBrowser::OnListContextMenu;
};

class BarTest : public ctest::Host {
protected:
    FolderTree tree;
    Bar bar;
    void OpenBar() {
        Open(96, {900, 160});
        ASSERT_TRUE(bar.Create(&panel, {0, 0, 900, 160}, 1));
    }
    static std::wstring T(const wchar_t* key) { return localization::dictionary::LookupText(key); }
};

TEST_F(BarTest, TheStatusLineFollowsTheStrip) {
    OpenBar();
    tree.Dir("sub");
    for (const char* name : {"img1.jpg", "img2.jpg", "img10.jpg"}) tree.File(name);
    ASSERT_TRUE(bar.ShowFolder(tree.WidePath()));
    const std::wstring counts = L" | 1 " + T(L"IDS_FOLDERBROWSER_TEXT_SUBFOLDERS") + L" | 3 " +
                                T(L"IDS_FOLDERBROWSER_TEXT_PHOTOS") + L" | ";
    EXPECT_EQ(bar.StatusText(), counts + L"0 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED"));
    bar.strip.Model().SelectItem(4, false, false);
    EXPECT_EQ(bar.StatusText(), counts + L"1 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED") + L" | img10.jpg");
    bar.strip.Model().SelectItem(2, false, true);
    EXPECT_EQ(bar.StatusText(), counts + L"3 " + T(L"IDS_FOLDERBROWSER_TEXT_SELECTED") + L" | img10.jpg");
    // The combo shows the folder, and going back is offered once there is somewhere to go.
    EXPECT_EQ(*bar.folder_combo.SelectedString(), tree.WidePath());
    EXPECT_FALSE(bar.back_button.IsWindowEnabled());
    ASSERT_TRUE(bar.strip.OpenFolder(tree.WidePath("sub")));
    EXPECT_TRUE(bar.back_button.IsWindowEnabled());
    EXPECT_EQ(*bar.folder_combo.SelectedString(), tree.WidePath("sub"));
}

TEST_F(BarTest, TheMenuOffersWhatTheSelectionAllows) {
    OpenBar();
    enum : UINT { L = FB_CMD_ROTATE_LEFT, R = FB_CMD_ROTATE_RIGHT, S = FB_CMD_SHOW, D = FB_CMD_DELETE, N = FB_CMD_RENAME,
                  O = FB_CMD_OPEN, SEP = 0 };
    struct Case {
        const char* what;
        int root, files, raw, folders;
        std::vector<UINT> ids;  // from the top
    } cases[] = {
        {"one photo", 0, 1, 0, 0, {L, R, SEP, S, D, N, O}},
        {"one raw", 0, 1, 1, 0, {S, D, N, O}},
        {"one folder", 0, 0, 0, 1, {S, D, N, O}},
        {"two photos", 0, 2, 0, 0, {L, R, SEP, D}},
        {"a photo and a raw", 0, 2, 1, 0, {L, R, SEP, D}},
        {"a root folder", 1, 0, 0, 1, {S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMenu menu;
        menu.CreatePopupMenu();
        std::map<std::wstring, int> extensions;
        NMFPLCONTEXTMENU info{{}, &menu, c.root, c.files, c.raw, c.folders, &extensions};
        bar.OnListContextMenu(&info);
        std::vector<UINT> ids;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(i));
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace
