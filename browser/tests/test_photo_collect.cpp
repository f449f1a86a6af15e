// The photos that chosen paths stand for: folders scanned down their own sub-folders only,
// files taken by their extension, a scan that can be stopped.
#include <gtest/gtest.h>

#include "browser/photo_collect.h"
#include "browser/tests/folder_fixture.h"

namespace {

using LVCTRL::CollectPhotoFiles;

const std::vector<std::wstring> kExtensions = {L".jpg", L".tif", L".cr2"};

TEST(PhotoCollect, FoldersGiveTheirPhotosAndThoseOfTheirOwnSubFolders) {
    FolderTree tree, outside;
    outside.File("far.jpg");
    tree.File("img10.jpg");
    tree.File("img2.JPG");
    tree.File("shot.png");         // not a format that holds the metadata
    tree.File(".hidden.jpg");
    tree.Fifo("pipe.jpg");          // never opened
    tree.Dir("sub");
    tree.File("sub/a.cr2");
    tree.Dir(".cache");
    tree.File(".cache/c.jpg");
    tree.Link("loop", tree.Path());  // would scan forever
    tree.Link("away", outside.Path());
    tree.Link("linked.jpg", tree.Path("img10.jpg"));
    std::vector<std::wstring> files;
    ASSERT_TRUE(CollectPhotoFiles({tree.WidePath()}, kExtensions, files, nullptr));
    EXPECT_EQ(files, (std::vector<std::wstring>{tree.WidePath("img2.JPG"), tree.WidePath("img10.jpg"),
                                                tree.WidePath("linked.jpg"), tree.WidePath("sub/a.cr2")}));
}

TEST(PhotoCollect, FilesAreTakenInTheOrderGivenByTheirExtensionAndMissingOnesSkipped) {
    FolderTree tree, linked;
    tree.File("b.tif");
    tree.File("a.png");
    tree.File("noext");
    linked.File("l.jpg");
    tree.Link("folder-link", linked.Path());
    std::vector<std::wstring> files;
    ASSERT_TRUE(CollectPhotoFiles({tree.WidePath("b.tif"), tree.WidePath("a.png"), tree.WidePath("gone.jpg"),
                                   tree.WidePath("noext"), tree.WidePath("folder-link")},
                                  kExtensions, files, nullptr));
    // A folder chosen through a link is the folder the user meant.
    EXPECT_EQ(files, (std::vector<std::wstring>{tree.WidePath("b.tif"), tree.WidePath("folder-link/l.jpg")}));
}

TEST(PhotoCollect, TheScanStopsWhenAsked) {
    FolderTree tree;
    for (const char* dir : {"d1", "d2", "d3"}) {
        tree.Dir(dir);
        tree.File(std::string(dir) + "/x.jpg");
    }
    std::vector<std::wstring> files;
    int asked = 0;
    EXPECT_FALSE(CollectPhotoFiles({tree.WidePath()}, kExtensions, files, [&](size_t found) {
        ++asked;
        return found < 2;
    }));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(asked, 3);  // the top folder, d1, d2
}

}  // namespace
