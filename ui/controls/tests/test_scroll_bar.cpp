// The scroll bar: its range and thumb metrics, paging by press and repeat, the thumb
// drag, the wheel, positions beyond the 16-bit field, and the placeholder's docking.
#include <QCursor>
#include <functional>

#include "ui/controls/scroll_bar.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CNoArrowScrollBar;

// A vertical bar on the right, 12 x 200.
class ScrollBars : public Host {
public:
    CNoArrowScrollBar bar;
    void SetUp() override {
        Open();
        ASSERT_TRUE(bar.Create(1, {300, 0, 312, 200}, &panel, 4000));
        Log().clear();
    }
    QWidget* W() { return bar.GetWidget(); }
    void Tick(UINT_PTR timer) { bar.SendMessage(WM_TIMER, timer); }
};

TEST_F(ScrollBars, RangesAndThumbs) {
    EXPECT_EQ(bar.SetScrollRange(0, 0, 0), 1);  // nothing changes: 1 and 1 already
    EXPECT_EQ(bar.total, 1);
    EXPECT_EQ(bar.page, 1);
    EXPECT_TRUE(Entries().empty());
    bar.SetScrollRange(0, 100, 100);  // no thumb
    EXPECT_EQ(bar.GetWidget()->grab().toImage().pixel(6, 100), bar.GetWidget()->grab().toImage().pixel(6, 5));
    bar.SetScrollRange(0, 1000, 10);
    EXPECT_EQ(bar.min_thumb_length, 20);
    EXPECT_FLOAT_EQ(bar.thumb_length, 20);
    EXPECT_FLOAT_EQ(bar.scale, 181.0f / 991.0f);
    Log().clear();
    EXPECT_EQ(bar.SetScrollPos(0), 0);  // the current position: nothing sent
    EXPECT_EQ(bar.SetScrollPos(5000), 990);
    EXPECT_EQ(Entries(), Seq{"VSCROLL 5 990"});
    CNoArrowScrollBar unmade;
    EXPECT_EQ(unmade.SetScrollRange(0, 50, 10), 0);
}

TEST_F(ScrollBars, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
    bar.SetScrollRange(0, 100, 25);  // thumb 50 pixels long at 0
    Log().clear();
    QCursor::setPos(W()->mapToGlobal(QPoint(6, 180)));  // the repeat reads the pointer itself
    wtest::Press(W(), {6, 180});
    EXPECT_EQ(bar.position, 25);
    for (int i = 0; i < 3; ++i) Tick(CNoArrowScrollBar::kRepeatTimer);  // the third finds the thumb there
    EXPECT_EQ(bar.position, 75);  // the thumb (150 .. 200) is under the pointer
    wtest::Release(W(), {6, 180});
    EXPECT_EQ(Entries(), (Seq{"VSCROLL 5 25", "VSCROLL 5 50", "VSCROLL 5 75", "VSCROLL 8 75", "VSCROLL 8 75"}));
    // Released while still paging: the release ends, and the next tick ends once more and stops.
    bar.SetScrollPos(0);
    Log().clear();
    wtest::Press(W(), {6, 180});
    wtest::Release(W(), {6, 180});
    Tick(CNoArrowScrollBar::kRepeatTimer);
    EXPECT_EQ(Entries(), (Seq{"VSCROLL 5 25", "VSCROLL 8 25", "VSCROLL 8 25"}));
}

TEST_F(ScrollBars, TheThumbDragsByWholePositions) {
    bar.SetScrollRange(0, 100, 25);  // two pixels a position
    Log().clear();
    wtest::Press(W(), {6, 10});
    EXPECT_TRUE(bar.dragging_thumb);
    wtest::Move(W(), {6, 31}, Qt::LeftButton);
    EXPECT_EQ(bar.position, 11);
    EXPECT_FLOAT_EQ(bar.thumb_offset, 22);
    wtest::Release(W(), {6, 31});
    EXPECT_EQ(Entries(), (Seq{"VSCROLL 5 11", "VSCROLL 8 11"}));
}

TEST_F(ScrollBars, TheWheelMovesATenthOfAPage) {
    struct Case {
        int page, start, delta, end;
    } cases[] = {{25, 10, -120, 12}, {25, 10, 240, 6}, {9, 10, -120, 10}, {100, 0, -120, 10}, {100, 0, -40, 10}};
    for (const Case& c : cases) {
        bar.SetScrollRange(0, 1000, c.page);
        bar.SetScrollPos(c.start);
        Log().clear();
        // A wheel's delta in one message; a touchpad's -40 three times, one notch in all.
        for (int i = 0; i < (c.delta == -40 ? 3 : 1); ++i) wtest::Wheel(W(), {6, 6}, c.delta);
        EXPECT_EQ(bar.position, c.end) << c.page;
        Tick(CNoArrowScrollBar::kWheelTimer);
        EXPECT_EQ(Entries().back(), "VSCROLL 8 " + std::to_string(c.end)) << c.page;
    }
}

TEST_F(ScrollBars, PositionsBeyondTheSixteenBitFieldStayWhole) {
    bar.SetScrollRange(0, 150000, 100);
    for (int p : {32767, 32768, 65535, 65536, 100000, 149900}) {
        Log().clear();
        bar.SetScrollPos(p);
        EXPECT_EQ(bar.position, p);
        EXPECT_EQ(Entries(), Seq{"VSCROLL 5 " + std::to_string(static_cast<short>(p & 0xFFFF))});
    }
    QCursor::setPos(W()->mapToGlobal(QPoint(6, 195)));
    wtest::Press(W(), {6, 195});
    wtest::Release(W(), {6, 195});  // the release's end message carries the low 16 bits too
    EXPECT_EQ(Entries().back(), "VSCROLL 8 " + std::to_string(static_cast<short>(bar.position & 0xFFFF)));
}

using PlaceHolders = Host;

TEST_F(PlaceHolders, DockAlongTheirSide) {
    Open(96, {300, 200});
    struct Case {
        int side;
        RECT rect;
    } cases[] = {{0, {0, 0, 12, 200}}, {1, {288, 0, 300, 200}}, {2, {0, 0, 300, 12}}, {3, {0, 188, 300, 200}}};
    for (const Case& c : cases) {
        LVCTRL::CScrollBarPlaceHolder holder;
        ASSERT_TRUE(holder.Create(c.side, &panel));
        RECT r{};
        holder.GetWindowRect(&r);
        panel.ScreenToClient(&r);
        EXPECT_EQ(CRect(r), CRect(c.rect)) << c.side;
        const QImage image = holder.GetWidget()->grab().toImage();
        EXPECT_NE(image.pixel(4, 4), image.pixel(5, 4)) << c.side;  // the checker pattern
    }
}

}  // namespace
