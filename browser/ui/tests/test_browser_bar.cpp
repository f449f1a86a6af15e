// The browser bar offscreen: its status line follows the strip, and the strip's menu
// offers what the selection allows; the editor's browser adds the metadata dialog.
#include <gtest/gtest.h>

#include "browser/tests/folder_fixture.h"
#include "browser/ui/image_folder_browser.h"
#include "browser/ui/photo_browser.h"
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

class PhotoBrowser : public CPhotoBrowser {
public:
    using CPhotoBrowser::CPhotoBrowser;
    using CPhotoBrowser::OnListContextMenu;
};

class RecordingHost : public IFolderBrowserHost {
public:
    std::vector<std::wstring> opened, metadata, batch;
    void OpenPhoto(const std::wstring& path) override { opened.push_back(path); }
    bool RotateFiles(const std::wstring&, const std::vector<std::wstring>&, bool, std::vector<std::wstring>&) override {
        return false;
    }
    void EditMetadata(const std::vector<std::wstring>& paths) override { metadata = paths; }
    void Batch(const std::vector<std::wstring>& paths) override { batch = paths; }
};

TEST_F(BarTest, TheEditorsMenuOffersBatchAndMetadataWhereAFileCanHoldItAndPassesFullPaths) {
    RecordingHost host;
    PhotoBrowser browser(&host);
    Open(96, {900, 160});
    ASSERT_TRUE(browser.Create(&panel, {0, 0, 900, 160}, 1));
    struct Case {
        const char* what;
        int files, raw, folders;
        std::vector<std::wstring> extensions;
        bool metadata;
    } cases[] = {
        {"one PNG", 1, 0, 0, {L".png"}, false},
        {"one BMP and one PNG", 2, 0, 0, {L".bmp", L".png"}, false},
        {"one JPEG", 1, 0, 0, {L".jpg"}, true},
        {"one TIFF", 1, 0, 0, {L".tif"}, true},
        {"one HEIF", 1, 0, 0, {L".heic"}, true},
        {"one raw", 1, 1, 0, {L".cr2"}, true},
        {"a PNG and a JPEG", 2, 0, 0, {L".png", L".jpg"}, true},
        {"a folder", 0, 0, 1, {L""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMenu menu;
        menu.CreatePopupMenu();
        std::map<std::wstring, int> extensions;
        for (const std::wstring& e : c.extensions) ++extensions[e];
        NMFPLCONTEXTMENU info{{}, &menu, 0, c.files, c.raw, c.folders, &extensions};
        browser.OnListContextMenu(&info);
        ASSERT_GT(menu.GetMenuItemCount(), 0);
        // Batch first, then metadata where offered, then a separator before the bar's items.
        EXPECT_EQ(menu.GetMenuItemID(0), FB_CMD_BATCH);
        EXPECT_EQ(menu.GetMenuItemID(1) == FB_CMD_METADATA, c.metadata);
        EXPECT_EQ(menu.GetMenuItemID(c.metadata ? 2 : 1), 0u);
    }
    tree.File("a.jpg");
    tree.File("b.cr2");
    ASSERT_TRUE(browser.ShowFolder(tree.WidePath()));
    browser.RunItemCommand(FB_CMD_METADATA, {L"a.jpg", L"b.cr2"});
    EXPECT_EQ(host.metadata, (std::vector<std::wstring>{tree.WidePath("a.jpg"), tree.WidePath("b.cr2")}));
    browser.RunItemCommand(FB_CMD_BATCH, {L"b.cr2"});
    EXPECT_EQ(host.batch, (std::vector<std::wstring>{tree.WidePath("b.cr2")}));
}

}  // namespace
