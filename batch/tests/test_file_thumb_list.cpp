// The batch input list as a window: thumbnails only for the rows in view (and released
// when rows leave it), the date order descending, removal with its notifications, a
// lossless turn on disk under the progress dialog (failures listed, Stop), many files added
// under it (Stop within one file), the question about sub-folders asked once for several
// folders, and files left out named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "batch/ui/file_thumb_list.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/tests/image_file_fixture.h"
#include "platform/window/screen_capture.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/tests/modal_script.h"
#include "ui/framework/file_helpers.h"
#include "utils/tests/temp_folder.h"

namespace {

using namespace ctest;
using LVCTRL::CFileThumbList;

// Handles events until the condition holds or 20 s pass.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Photos named p000.jpg.. with file times one minute apart, later for higher numbers.
std::vector<std::wstring> MakePhotos(const TempFolder& folder, const std::string& sub, int count, int w = 64,
                                     int h = 48) {
    std::filesystem::create_directories(folder.Path(sub));
    CImageDataInfo image;
    fixture::MakePattern(image, w, h, 3, 1);
    ImageFile::SAVE_OPTIONS options;
    options.container = ImageFile::GUID_ContainerFormatJpeg;
    options.thumbnail = false;
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/p%03d.jpg", i);
        const std::string path = folder.Path(sub) + name;
        std::wstring wide;
        Utf8ToWide(path, wide);
        EXPECT_EQ(fixture::Save(image, wide, options), 0);
        const utimbuf times{1600000000 + i * 60, 1600000000 + i * 60};
        utime(path.c_str(), &times);
        paths.push_back(wide);
    }
    return paths;
}

class ThumbList : public ::testing::Test {
protected:
    fixture::LibraryTemp library_temp;
    TempFolder folder;
    LVCTRL::CD2DBaseWnd top;
    CFileThumbList list;
    std::vector<UINT> notices;

    class Parent : public LVCTRL::CD2DBaseWnd {
    public:
        std::vector<UINT>* notices = nullptr;
        unsigned char mask = 1;  // JPEG
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // The list's own two notifications (not the framework's size notice).
            if (message == WM_NOTIFY) {
                const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
                if (code == LVCTRL::FTLN_CONTENTCHANGED || code == LVCTRL::FTLN_SELCHANGED) notices->push_back(code);
            }
            if (message == LVCTRL::WM_LV_BATCH_QUERYFLAG) *reinterpret_cast<unsigned char*>(lParam) = mask;
            return CD2DBaseWnd::WindowProc(message, wParam, lParam);
        }
    } parent;

    void Open(SIZE size = {420, 320}) {
        parent.notices = &notices;
        ASSERT_TRUE(parent.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, size.cx, size.cy}, L"host", nullptr, 0));
        ASSERT_TRUE(list.Create({0, 0, size.cx, size.cy}, &parent, 1037));
        QApplication::processEvents();
    }
    void TearDown() override {
        if (parent.m_hWnd) parent.DestroyWindow();
    }
    // Items in view with a thumbnail, and whether any item outside the view holds one.
    std::pair<int, bool> Thumbnails() {
        std::lock_guard<std::recursive_mutex> hold(list.items_lock);
        int in_view = 0;
        bool outside = false;
        for (int i = 0; i < list.items.Count(); ++i) {
            const bool has = !list.items.order[size_t(i)]->thumb.empty();
            if (i >= list.FirstInView() && i <= list.LastInView()) in_view += has;
            else outside = outside || has;
        }
        return {in_view, outside};
    }
    // With LUMIVUE_SHOT_DIR set, the list as drawn, to look at.
    void SaveImageOfList(const std::string& name) {
        if (const char* dir = getenv("LUMIVUE_SHOT_DIR")) {
            SettleUi(200);
            SaveScreenArea(parent.GetWidget(), std::string(dir) + "/" + name + ".png");
        }
    }
    std::vector<std::wstring> Names() {
        std::lock_guard<std::recursive_mutex> hold(list.items_lock);
        std::vector<std::wstring> names;
        for (const auto& item : list.items.order) names.push_back(item->name);
        return names;
    }
};

TEST_F(ThumbList, OnlyRowsInViewGetThumbnailsAndScrollingReleasesTheOldOnes) {
    const auto paths = MakePhotos(folder, "in", 60);
    Open();
    EXPECT_EQ(list.AddFiles(paths), 60);
    EXPECT_EQ(notices, (std::vector<UINT>{LVCTRL::FTLN_CONTENTCHANGED}));
    ASSERT_TRUE(list.ScrollBarShown());
    const int first = list.FirstInView(), last = list.LastInView();
    ASSERT_EQ(first, 0);
    ASSERT_LT(last, 30);
    ASSERT_TRUE(PumpUntil([&] { return Thumbnails().first == last - first + 1; }));
    EXPECT_FALSE(Thumbnails().second);
    SaveImageOfList("thumb_list_top");
    // One wheel notch scrolls one row, however large its delta.
    const int before = list.ScrollPosition();
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), MAKELPARAM(10, 10));
    const int pitch = list.CellRect(list.Columns()).top - list.CellRect(0).top;
    EXPECT_EQ(list.ScrollPosition() - before, pitch);
    for (int i = 0; i < 20; ++i) list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    ASSERT_GT(list.FirstInView(), last);
    ASSERT_TRUE(PumpUntil([&] { return Thumbnails().first == list.LastInView() - list.FirstInView() + 1; }));
    EXPECT_FALSE(Thumbnails().second) << "rows that left the view keep their thumbnails";
}

TEST_F(ThumbList, DateDescendingRemoveAndALosslessTurn) {
    const auto paths = MakePhotos(folder, "in", 5, 64, 32);
    Open();
    list.AddFiles(paths);
    list.Sort(LVCTRL::THUMB_SORT_DATE, false);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"p004.jpg", L"p003.jpg", L"p002.jpg", L"p001.jpg", L"p000.jpg"}));
    // A click selects one, Shift+click a range; Delete removes them.
    const RECT second = list.CellRect(1), fourth = list.CellRect(3);
    notices.clear();
    list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 5, second.top + 5));
    list.SendMessage(WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(fourth.left + 5, fourth.top + 5));
    EXPECT_EQ(list.SelectedCount(), 3);
    list.RemoveSelected();
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"p004.jpg", L"p000.jpg"}));
    EXPECT_EQ(notices, (std::vector<UINT>{LVCTRL::FTLN_SELCHANGED, LVCTRL::FTLN_SELCHANGED,
                                          LVCTRL::FTLN_CONTENTCHANGED, LVCTRL::FTLN_SELCHANGED}));
    // The focus moved back to the item after the removed ones, selected alone.
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_EQ(list.items.focus, 1);
    // A quarter turn on disk: the file reads 32 x 64 afterwards, the other file unchanged.
    const std::wstring p000 = folder.WidePath("in/p000.jpg");
    const std::wstring p004 = folder.WidePath("in/p004.jpg");
    EXPECT_EQ(list.RotateSelected(true), 1);
    ImageFile::IMAGE_FILE_DATA record;
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, p000.c_str()), 0);
    EXPECT_EQ(record.width, 32);
    EXPECT_EQ(record.height, 64);
    ASSERT_EQ(ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, p004.c_str()), 0);
    EXPECT_EQ(record.width, 64);
    list.RemoveAll();
    EXPECT_EQ(list.ItemCount(), 0);
}

TEST_F(ThumbList, ManyFilesGoThroughTheProgressDialogAndLeftOutFilesAreNamed) {
    auto paths = MakePhotos(folder, "many", 120, 16, 16);
    paths.push_back(paths.front());  // listed twice
    folder.WriteFile("many/text.jpg", "no photo");
    paths.push_back(folder.WidePath("many/text.jpg"));
    Open();
    bool shown = false;
    ModalScript script({On<LVCTRL::CMultiTaskProgressDlg>([&](LVCTRL::CMultiTaskProgressDlg&) { shown = true; })});
    EXPECT_EQ(list.AddFiles(paths), 120);
    EXPECT_TRUE(shown);
    ASSERT_EQ(list.left_out.size(), 2u);
    EXPECT_NE(list.left_out[0].find(L"p000.jpg: "), std::wstring::npos);
    EXPECT_NE(list.left_out[1].find(L"text.jpg: "), std::wstring::npos);
}

TEST_F(ThumbList, StopEndsAnAddAfterTheFileInHand) {
    const auto paths = MakePhotos(folder, "many", 150, 16, 16);
    Open();
    // The task waits for the items at its first file until Stop has been pressed: the
    // file in hand (when the task got that far) is the last one added.
    list.items_lock.lock();
    ModalScript script({On<LVCTRL::CMultiTaskProgressDlg>([&](LVCTRL::CMultiTaskProgressDlg& d) {
        QTest::qWait(300);
        Click(d.stop_button);
        list.items_lock.unlock();
    })});
    const int added = list.AddFiles(paths);
    EXPECT_LE(added, 1);
    EXPECT_EQ(Names().size(), size_t(added));
    EXPECT_TRUE(list.left_out.empty());
}

TEST_F(ThumbList, TheSubfolderQuestionIsAskedOnceForSeveralFolders) {
    MakePhotos(folder, "a", 2);
    MakePhotos(folder, "a/inner", 2);
    MakePhotos(folder, "b", 1);
    MakePhotos(folder, "b/inner", 1);
    MakePhotos(folder, "c/.hidden", 1);
    Open();
    {
        ModalScript* self = nullptr;
        ModalScript script({[&](const Modal& m) { Answer(*self, IDYES)(m); }});
        self = &script;
        list.AddPaths({folder.WidePath("a"), folder.WidePath("b")});
        EXPECT_EQ(script.messages.size(), 1u);
    }
    EXPECT_EQ(list.ItemCount(), 6);
    // A folder with only a hidden sub-folder asks nothing.
    EXPECT_EQ(list.AddFolder(folder.WidePath("c"), 1), 0);
    EXPECT_EQ(list.AddFolder(folder.WidePath("missing"), 1), -1);
}

// Width and height as the file now reads.
std::pair<int, int> SizeOnDisk(const std::wstring& path) {
    ImageFile::IMAGE_FILE_DATA record;
    if (ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str()) != 0) return {0, 0};
    return {record.width, record.height};
}

TEST_F(ThumbList, ATurnRunsUnderTheProgressDialogAndListsEveryFileItCouldNotTurn) {
    const auto paths = MakePhotos(folder, "in", 4, 64, 32);
    Open();
    EXPECT_EQ(list.AddFiles(paths), 4);
    // Once listed: p001 may not be written (not for root, who may), p002 is gone, p003
    // is no photo any more.
    const bool root = geteuid() == 0;
    chmod(folder.Path("in/p001.jpg").c_str(), 0444);
    std::filesystem::remove(folder.Path("in/p002.jpg"));
    folder.WriteFile("in/p003.jpg", "no photo");
    list.SelectAll(true);
    std::vector<std::wstring> listed;
    ModalScript script({On<LVCTRL::CMultiTaskProgressDlg>([&](LVCTRL::CMultiTaskProgressDlg& d) {
        EXPECT_TRUE(PumpUntil([&] { return d.stop_button.GetWindowText() == LVCTRL::DictText(L"IDS_CLOSE"); }));
        listed = d.ListedMessages();
        if (const char* dir = getenv("LUMIVUE_SHOT_DIR")) {
            SettleUi(200);
            SaveScreenArea(d.GetWidget(), std::string(dir) + "/batch_list_turn_failures.png");
        }
        Click(d.stop_button);
    })});
    EXPECT_EQ(list.RotateSelected(true), root ? 2 : 1);
    std::vector<std::wstring> failed = {paths[2], paths[3]};
    if (!root) failed.insert(failed.begin(), paths[1]);
    ASSERT_EQ(listed.size(), failed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].rfind(failed[i] + L": ", 0), 0u) << listed[i];
    // The gone file is told as one that cannot be read.
    EXPECT_EQ(listed[listed.size() - 2], paths[2] + L": " + GetFileErrorText(ImageFile::ERR_FILE_ACCESS, true));
    EXPECT_EQ(SizeOnDisk(paths[0]), std::make_pair(32, 64));
    EXPECT_EQ(SizeOnDisk(paths[1]), root ? std::make_pair(32, 64) : std::make_pair(64, 32));
}

TEST_F(ThumbList, StopEndsATurnAfterTheFileInHand) {
    const auto paths = MakePhotos(folder, "in", 6, 64, 32);
    Open();
    list.AddFiles(paths);
    list.SelectAll(true);
    // The task turns its first file and then waits for the items until Stop is pressed.
    list.items_lock.lock();
    ModalScript script({On<LVCTRL::CMultiTaskProgressDlg>([&](LVCTRL::CMultiTaskProgressDlg& d) {
        EXPECT_TRUE(PumpUntil([&] { return SizeOnDisk(paths[0]) == std::make_pair(32, 64); }));
        Click(d.stop_button);
        list.items_lock.unlock();
    })});
    EXPECT_EQ(list.RotateSelected(false), 1);
    EXPECT_EQ(SizeOnDisk(paths[0]), std::make_pair(32, 64));
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_EQ(SizeOnDisk(paths[i]), std::make_pair(64, 32));
    std::lock_guard<std::recursive_mutex> hold(list.items_lock);
    EXPECT_EQ(list.items.order[0]->width, 32);
    EXPECT_EQ(list.items.order[1]->width, 64);
}

}  // namespace
