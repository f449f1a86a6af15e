// A folder that is slow to answer (a dead network mount) never holds the window: the
// model shows it as being read within the limit, and its cells come once it answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "browser/bounded_listing.h"
#include "browser/folder_listing.h"
#include "browser/tests/folder_fixture.h"

namespace {

using namespace LVCTRL;
using namespace std::chrono_literals;

// The lister is held in a loop until the test clears stuck, so the first answer can only be the
// time limit of 50 ms. The flag and the counter are atomic because the read may still run while
// the test goes on.
TEST(BoundedListing, ASilentFolderIsShownAsBeingReadAndFilledWhenItAnswers) {
    FolderTree tree;
    tree.File("a.jpg");
    tree.File("b.jpg");
    std::atomic<bool> stuck{true};
    std::atomic<int> late{0};
    CFolderPhotoListModel model;
    model.SetLister(CBoundedLister([&] { ++late; }, 50ms,
                                   [&](const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                                       std::vector<std::wstring>& folders, std::vector<std::wstring>& files) {
                                       while (stuck) std::this_thread::sleep_for(1ms);
                                       return EnumFolderContents(path, type, extensions, folders, files);
                                   }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    // One second leaves a busy machine ample room over the 50 ms limit. A model that waited for
    // the read would not come back at all, as stuck is cleared further down.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(model.ListError(), ETIMEDOUT);
    EXPECT_EQ(model.StatusText(), L"IDS_FOLDERBROWSER_MSG_READING");  // no dictionary here: the key
    // The up-level cell alone.
    EXPECT_EQ(model.Items().size(), 1u);
    // Asking again while it is still silent does not start a second read.
    model.Refresh();
    EXPECT_EQ(model.ListError(), ETIMEDOUT);

    stuck = false;
    // Waits for the callback at most 200 times 5 ms, about one second, then lets the next check
    // fail instead of hanging.
    for (int i = 0; i < 200 && late == 0; ++i) std::this_thread::sleep_for(5ms);
    // One callback, though the folder was asked for twice: by OpenFolder and by the first Refresh.
    EXPECT_EQ(late, 1);
    // The late answer does not fill the cells by itself here; this Refresh takes it over.
    model.Refresh();
    EXPECT_EQ(model.ListError(), 0);
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath());
}

// Only the path of the hung folder blocks, and it is still blocked when the quick one is opened.
// The second listing must therefore not wait for the first, and the earlier timeout must not
// remain as its error.
TEST(BoundedListing, AQuickFolderIsListedAtOnceAndAHungOneIsLeftBehind) {
    FolderTree quick, hung;
    quick.File("q.jpg");
    std::atomic<bool> stuck{true};
    CFolderPhotoListModel model;
    model.SetLister(CBoundedLister(nullptr, 50ms,
                                   [&](const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                                       std::vector<std::wstring>& folders, std::vector<std::wstring>& files) {
                                       while (stuck && path == hung.WidePath()) std::this_thread::sleep_for(1ms);
                                       return EnumFolderContents(path, type, extensions, folders, files);
                                   }));
    ASSERT_TRUE(model.OpenFolder(hung.WidePath()));
    EXPECT_EQ(model.ListError(), ETIMEDOUT);
    ASSERT_TRUE(model.OpenFolder(quick.WidePath()));
    EXPECT_EQ(model.ListError(), 0);
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"q.jpg"}));
    stuck = false;
}

}  // namespace
