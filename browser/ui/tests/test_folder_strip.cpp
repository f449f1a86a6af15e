// The folder strip window offscreen: its layout at any height, wheel and touchpad
// scrolling, clicks with Ctrl and Shift, the side buttons, thumbnails landing only on the
// cell they were decoded for, the thumbnail budget, and the folder followed as it changes,
// also when it goes on a file system that does not answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include "browser/tests/folder_fixture.h"
#include "browser/ui/folder_photo_list.h"
#include "ui/controls/tests/control_host.h"
#include "utils/dictionary.h"
#include "utils/tests/dead_mount.h"

namespace {

using namespace LVCTRL;
using namespace std::chrono_literals;

class StripTest : public ctest::Host {
protected:
    FolderTree tree;
    CFolderPhotoList strip;
    std::atomic<int> decodes{0};
    std::atomic<bool> hold{false};
    int image_side = 1;

    void OpenStrip(SIZE size = {800, 120}) {
        Open(96, size);
        strip.SetThumbnailDecoder([this](const std::wstring&) {
            while (hold) std::this_thread::sleep_for(1ms);
            ++decodes;
            auto image = std::make_shared<THUMBNAIL_IMAGE>();
            image->width = image->height = image_side;
            image->bgra.assign(size_t(image_side) * image_side * 4, 200);
            return std::shared_ptr<const THUMBNAIL_IMAGE>(image);
        });
        ASSERT_TRUE(strip.Create(&panel, {0, 0, size.cx, size.cy}));
    }
    void Photos(int count, const std::string& prefix = "img") {
        for (int i = 1; i <= count; ++i) tree.File(prefix + std::to_string(i) + ".jpg");
    }
    QWidget* W() { return strip.GetWidget(); }
    QPoint CellCentre(std::ptrdiff_t index) {
        const RECT r = strip.CellRect(index);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Pumps until the condition holds (at most two seconds).
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            wtest::Pump();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    size_t Thumbnails() {
        size_t n = 0;
        for (const auto& item : strip.Model().Items()) n += item->thumbnail != nullptr;
        return n;
    }
};

TEST_F(StripTest, CellsFollowTheHeightAndASqueezedStripKeepsAPitch) {
    OpenStrip();
    Photos(3);
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    struct Case {
        int height, cell, font;
    } cases[] = {{120, 108, 3}, {99, 87, 4}, {180, 168, 2}, {200, 188, 2}, {5, 1, 4}, {1, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        strip.MoveWindow(0, 0, 800, c.height, TRUE);
        wtest::Pump();
        EXPECT_EQ(strip.CellHeight(), c.cell);
        EXPECT_EQ(strip.Pitch(), c.cell + 2);
        EXPECT_EQ(strip.LabelFontIndex(), c.font);
        EXPECT_EQ(strip.ContentWidth(), strip.Pitch() * 4);
        strip.UpdateWindow();  // draws without dividing by nothing
    }
}

TEST_F(StripTest, WheelAndTouchpadScrollByAQuarterOfTheWidthPerNotch) {
    OpenStrip();
    Photos(60);
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    wtest::Pump();
    ASSERT_EQ(strip.ScrollPosition(), 0);
    wtest::Wheel(W(), {100, 50}, -240);  // towards the user: on towards the end
    EXPECT_EQ(strip.ScrollPosition(), 400);
    for (int i = 0; i < 8; ++i) wtest::Wheel(W(), {100, 50}, 15);  // eight touchpad steps
    EXPECT_EQ(strip.ScrollPosition(), 200);
    wtest::Wheel(W(), {100, 50}, -60);  // half a notch is half the step
    EXPECT_EQ(strip.ScrollPosition(), 300);
    // The horizontal wheel scrolls too: to the right is on towards the end.
    QWheelEvent right(QPointF(100, 50), QPointF(W()->mapToGlobal(QPoint(100, 50))), QPoint(), QPoint(-120, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W(), &right);
    EXPECT_EQ(strip.ScrollPosition(), 500);
    EXPECT_FALSE(strip.Settled());  // fast drawing until the movement stops
}

TEST_F(StripTest, ClicksSelectWithCtrlAndShiftAndTheSideButtonsWalkTheHistory) {
    OpenStrip();
    Photos(5);
    tree.Dir("sub");
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    wtest::Pump();
    const CFolderPhotoListModel& model = strip.Model();
    wtest::Press(W(), CellCentre(2));
    wtest::Release(W(), CellCentre(2));
    wtest::SendMouse(W(), QEvent::MouseButtonPress, CellCentre(4), Qt::LeftButton, Qt::LeftButton, 1000,
                     Qt::ShiftModifier);
    wtest::Release(W(), CellCentre(4));
    EXPECT_EQ(model.SelectedFileCount(), 3);
    wtest::SendMouse(W(), QEvent::MouseButtonPress, CellCentre(3), Qt::LeftButton, Qt::LeftButton, 1000,
                     Qt::ControlModifier);
    wtest::Release(W(), CellCentre(3));
    EXPECT_EQ(model.SelectedFileCount(), 2);
    EXPECT_EQ(model.AnchorIndex(), 3);
    wtest::SendMouse(W(), QEvent::MouseButtonPress, CellCentre(6), Qt::LeftButton, Qt::LeftButton, 1000,
                     Qt::ControlModifier);
    wtest::Release(W(), CellCentre(6));
    EXPECT_EQ(model.SelectedFileCount(), 3);
    // Empty space right of the cells: nothing selected, the anchor kept.
    wtest::Press(W(), {790, 50});
    wtest::Release(W(), {790, 50});
    EXPECT_EQ(model.SelectedFileCount(), 0);
    EXPECT_EQ(model.AnchorIndex(), 6);

    // A double click enters the folder; the first side button goes back, the second forward.
    wtest::Press(W(), CellCentre(1));
    wtest::Release(W(), CellCentre(1));
    wtest::DoubleClickEvent(W(), CellCentre(1));
    wtest::Release(W(), CellCentre(1));
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath("sub"));
    wtest::SendMouse(W(), QEvent::MouseButtonPress, {100, 50}, Qt::BackButton, Qt::BackButton);
    wtest::SendMouse(W(), QEvent::MouseButtonRelease, {100, 50}, Qt::BackButton, Qt::NoButton);
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath());
    EXPECT_EQ(model.Items()[1]->selected, 1);  // the folder entered is framed again
    wtest::SendMouse(W(), QEvent::MouseButtonPress, {100, 50}, Qt::ForwardButton, Qt::ForwardButton);
    wtest::SendMouse(W(), QEvent::MouseButtonRelease, {100, 50}, Qt::ForwardButton, Qt::NoButton);
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath("sub"));
}

TEST_F(StripTest, AThumbnailLandsOnlyOnTheCellItWasDecodedFor) {
    hold = true;
    OpenStrip();
    Photos(2, "p");
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    const uint64_t old_serial = strip.Model().Items()[1]->serial;
    // The cell goes and a new one of the same name comes while its decode is under way.
    strip.Model().RemoveItem(L"p1.jpg");
    ASSERT_TRUE(strip.Model().AddItem(L"p1.jpg"));
    EXPECT_NE(strip.Model().Items()[1]->serial, old_serial);
    // Leaving the folder does not wait for the decode in hand.
    const auto start = std::chrono::steady_clock::now();
    tree.Dir("other");
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath("other")));
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    const uint64_t new_serial = strip.Model().Items()[1]->serial;
    hold = false;
    ASSERT_TRUE(PumpUntil([&] { return Thumbnails() == 2; }));
    // The old results were dropped: each cell of the listing got its own.
    EXPECT_EQ(strip.Model().Items()[1]->serial, new_serial);
}

TEST_F(StripTest, TheFirstFullScreenOfCellsAndOfThumbnailsIsTimedFromTheFolderChange) {
    hold = true;
    OpenStrip();
    Photos(40);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point before = Clock::now();
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    const auto& times = strip.PaintTimes();
    EXPECT_GE(times.change, before);
    EXPECT_EQ(times.cells, Clock::time_point{});  // listed, not painted yet
    ASSERT_TRUE(PumpUntil([&] { return times.cells != Clock::time_point{}; }));
    EXPECT_GE(times.cells, times.change);
    EXPECT_EQ(times.thumbnails, Clock::time_point{});  // the decodes are held
    hold = false;
    ASSERT_TRUE(PumpUntil([&] { return times.thumbnails != Clock::time_point{}; }));
    EXPECT_GE(times.thumbnails, times.cells);
    // Another folder starts the clock again.
    tree.Dir("sub");
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath("sub")));
    EXPECT_GT(times.change, times.thumbnails);
    EXPECT_EQ(times.cells, Clock::time_point{});
}

TEST_F(StripTest, ThumbnailsStayWithinTheirBudget) {
    image_side = 256;  // 256 KB each
    OpenStrip();
    Photos(300);
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    ASSERT_TRUE(PumpUntil([&] { return decodes >= 300 && strip.ThumbnailThread()->Idle(); }));
    wtest::Pump();
    EXPECT_LE(strip.ThumbnailBytes(), CFolderPhotoList::kThumbnailBudget);
    // The cells in view keep theirs.
    for (std::ptrdiff_t i = 1; i < 6; ++i) EXPECT_TRUE(strip.Model().Items()[size_t(i)]->thumbnail) << i;
}

TEST_F(StripTest, TheFolderIsFollowedAsFilesComeGoAndAreReplaced) {
    OpenStrip();
    Photos(3);
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    ASSERT_TRUE(strip.Watching());
    ASSERT_TRUE(PumpUntil([&] { return Thumbnails() == 3; }));
    std::this_thread::sleep_for(300ms);  // the monitor thread takes the new folder within 100 ms
    const CFolderPhotoListModel& model = strip.Model();
    tree.File("img10.jpg");
    ASSERT_TRUE(PumpUntil([&] { return model.FileCount() == 4; }));
    EXPECT_EQ(model.Items().back()->name, L"img10.jpg");  // natural order: img10 after img3
    unlink(tree.Path("img1.jpg").c_str());
    ASSERT_TRUE(PumpUntil([&] { return model.FileCount() == 3; }));
    // An atomic save: a new file renamed over a shown one gets decoded again, its cell kept.
    const int before = decodes;
    const uint64_t serial = model.Items()[model.FindItem(L"img2.jpg")]->serial;
    tree.WriteFile(".img2.jpg.tmp", "new content");
    rename(tree.Path(".img2.jpg.tmp").c_str(), tree.Path("img2.jpg").c_str());
    ASSERT_TRUE(PumpUntil([&] { return decodes > before; }));
    EXPECT_EQ(model.FileCount(), 3);
    EXPECT_EQ(model.Items()[model.FindItem(L"img2.jpg")]->serial, serial);
    // The shown folder moved away: the nearest parent that exists is shown, and said so.
    FolderTree outer;
    const std::string moved = outer.Path("moved");
    tree.Dir("inner");
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath("inner")));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(rename(tree.Path("inner").c_str(), moved.c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return model.CurrentFolder() == tree.WidePath(); }));
    EXPECT_FALSE(strip.Notice().empty());
}

// The shown folder goes while its parents do not answer (a dead mount): the window does
// not ask them itself, stays usable and says it waits for the file system. Once they
// answer, the nearest parent that exists is shown, unless the user went elsewhere meanwhile.
TEST_F(StripTest, AFolderGoneOnADeadMountLeavesTheWindowUsable) {
    OpenStrip();
    FolderTree elsewhere;
    elsewhere.File("img1.jpg");
    const std::wstring waiting = localization::dictionary::LookupText(L"IDS_FOLDERBROWSER_MSG_WAITING");
    const CFolderPhotoListModel& model = strip.Model();
    tree.Dir("dead mount");
    for (const bool go_elsewhere : {false, true}) {
        SCOPED_TRACE(go_elsewhere ? "the user goes elsewhere meanwhile" : "the parent is shown");
        tree.Dir("dead mount/shown");
        ASSERT_TRUE(strip.OpenFolder(tree.WidePath("dead mount/shown")));
        std::this_thread::sleep_for(300ms);  // the monitor thread takes the folder within 100 ms
        DeadMount dead;
        ASSERT_EQ(rmdir(tree.Path("dead mount/shown").c_str()), 0);
        ASSERT_TRUE(PumpUntil([&] { return strip.Notice() == waiting; })) << strip.Notice();
        EXPECT_FALSE(dead.EnteredFrom(std::this_thread::get_id()));
        EXPECT_EQ(model.CurrentFolder(), tree.WidePath("dead mount/shown"));
        if (go_elsewhere) {
            ASSERT_TRUE(strip.OpenFolder(elsewhere.WidePath()));
            EXPECT_TRUE(strip.Notice().empty()) << strip.Notice();
            dead.Release();
            std::this_thread::sleep_for(300ms);
            for (int i = 0; i < 20; ++i) wtest::Pump();
            EXPECT_EQ(model.CurrentFolder(), elsewhere.WidePath());
            EXPECT_EQ(model.FileCount(), 1);
        } else {
            dead.Release();
            ASSERT_TRUE(PumpUntil([&] { return model.CurrentFolder() == tree.WidePath("dead mount"); }));
            EXPECT_NE(strip.Notice().find(L"shown"), std::wstring::npos) << strip.Notice();
        }
    }
}

TEST_F(StripTest, ARefreshKeepsSelectionThumbnailsAndTheAnchor) {
    OpenStrip();
    Photos(4);
    ASSERT_TRUE(strip.OpenFolder(tree.WidePath()));
    ASSERT_TRUE(PumpUntil([&] { return Thumbnails() == 4; }));
    CFolderPhotoListModel& model = strip.Model();
    model.SelectItem(3, false, false);
    const uint64_t serial = model.Items()[3]->serial;
    unlink(tree.Path("img1.jpg").c_str());
    tree.File("img0.jpg");
    model.Refresh();  // what an overflow of change notices leads to
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"img0.jpg", L"img2.jpg", L"img3.jpg", L"img4.jpg"}));
    EXPECT_EQ(model.AnchorIndex(), 3);
    EXPECT_EQ(model.Items()[3]->serial, serial);
    EXPECT_TRUE(model.Items()[3]->selected);
    EXPECT_TRUE(model.Items()[3]->thumbnail);
    EXPECT_EQ(model.SelectedFileCount(), 1);
}

}  // namespace
