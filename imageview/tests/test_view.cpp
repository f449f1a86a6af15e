// The image window's view on a real (offscreen) window: fit and fill, the zoom
// about the pointer, scroll limits, images replaced with and without a new size,
// and two linked windows.
#include <cmath>

#include "imageview/tests/imgwnd_host.h"

namespace {

using namespace ivtest;
using namespace LVCTRL::ImgView;
using LVCTRL::CImageWnd;

// Adds nothing to Host. It only gives these tests their suite name, and gtest builds a new fixture
// for each test, so no window or image carries over. A test calls Open with the client size before
// it touches wnd.
class View : public Host {};

// Each row is worked out with a margin of 10 on every side. For the landscape row, (820 - 20) /
// 4000 and (620 - 20) / 3000 both give 0.2. For the portrait row the height decides: 600 / 2000 =
// 0.3, so the picture is 450 wide and starts at (820 - 450) / 2 = 185. Fill ignores the margin and
// takes the larger ratio. Neither scale goes above 1.
TEST_F(View, FitAndFillScalesAndCentring) {
    const struct {
        const char* name;
        int cw, ch, iw, ih;
        double fit, fill;
        int fit_origin_x, fit_origin_y;
    } cases[] = {
        {"small image at 1:1, centred", 1000, 800, 100, 100, 1.0, 1.0, 450, 350},
        {"landscape", 820, 620, 4000, 3000, 0.2, 620.0 / 3000, 10, 10},
        {"portrait", 820, 620, 1500, 2000, 0.3, 820.0 / 1500, 185, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.cw, c.ch);
        auto* image = Image(c.iw, c.ih, 3, 1);
        ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
        EXPECT_DOUBLE_EQ(wnd.scale, c.fit);
        EXPECT_EQ(wnd.origin_x, c.fit_origin_x);
        EXPECT_EQ(wnd.origin_y, c.fit_origin_y);
        EXPECT_EQ(wnd.reduced, c.fit < 1);
        wnd.SetZoom(ZOOM_FILL, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(wnd.scale, c.fill);
        EXPECT_EQ(wnd.SetScroll(5, 5), 1 - (c.fill == 1.0 ? 0 : 0));
        wnd.SetZoom(ZOOM_FIT, nullptr, nullptr);
        EXPECT_EQ(wnd.SetScroll(7, 7), 0) << "a scroll in fit mode is ignored";
        wnd.ClearImage(0);
        // Closes the window so that the next row can open one with its own client size. gtest
        // calls TearDown again after the body, so it has to stand being called twice in a row.
        TearDown();
    }
}

TEST_F(View, ZoomAboutThePointerKeepsItsPixel) {
    Open(800, 600);
    auto* image = Image(3000, 2000, 3, 1);
    ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
    const struct {
        POINT anchor;
        int notches;  // positive in, negative out
    } moves[] = {{{100, 100}, 3}, {{700, 500}, 2}, {{400, 300}, 4}, {{13, 577}, -2}, {{650, 90}, 3},
                 {{222, 333}, -5}, {{790, 10}, 6}, {{5, 5}, -1}};
    for (const auto& m : moves) {
        for (int i = 0; i < std::abs(m.notches); ++i) {
            double ix, iy;
            // The image point must be read before the step, because the step changes both the
            // scale and the scroll that this mapping uses.
            wnd.ClientToImage(m.anchor.x, m.anchor.y, &ix, &iy);
            const double before_scale = wnd.scale;
            wnd.ZoomStep(m.notches > 0, &m.anchor);
            // Only a point of the image, with room to scroll it there, can stay put.
            if (ix < 0 || iy < 0 || ix > 2999 || iy > 1999 || wnd.scaled_width <= 800 || wnd.scaled_height <= 600 ||
                before_scale == wnd.scale)
                continue;
            // Reached only when the picture is larger than the client both ways. At a scale of
            // 0.3, for example, it is 900 x 600, and a height equal to the client's leaves nothing
            // to scroll, so that step is skipped. One pixel of tolerance is needed because the
            // scroll position is a whole number.
            double cx, cy;
            wnd.ImageToClient(ix, iy, &cx, &cy);
            EXPECT_LE(std::abs(cx - m.anchor.x), 1.0) << "scale " << wnd.scale;
            EXPECT_LE(std::abs(cy - m.anchor.y), 1.0) << "scale " << wnd.scale;
        }
    }
}

// With a margin of 10 the lowest scroll is -10 and the highest is the scaled size less the client
// plus 10: 1000 - 400 + 10 = 610 across and 800 - 300 + 10 = 510 down. The last row shows that
// each axis is limited on its own.
TEST_F(View, ScrollStaysWithinTheMargin) {
    Open(400, 300);
    auto* image = Image(1000, 800, 3, 1);
    ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    const struct {
        int x, y, want_x, want_y;
    } cases[] = {{-500, -500, -10, -10}, {5000, 5000, 610, 510}, {123, 45, 123, 45}, {-3, 700, -3, 510}};
    for (const auto& c : cases) {
        wnd.SetScroll(c.x, c.y);
        EXPECT_EQ(wnd.scroll_x, c.want_x);
        EXPECT_EQ(wnd.scroll_y, c.want_y);
    }
}

TEST_F(View, UpdateKeepsTheViewOnlyForTheSameSize) {
    Open(400, 300);
    auto* first = Image(1000, 800, 3, 1);
    // Same size but other pixels, so only the size can be what decides whether the view is kept.
    auto* same = Image(1000, 800, 3, 1, [](int x, int, int) { return x & 0xFF; });
    auto* other = Image(900, 800, 3, 1);
    ASSERT_EQ(wnd.SetImage(first, nullptr, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.SetScroll(200, 100);
    ASSERT_EQ(wnd.UpdateImage(same, nullptr, nullptr, 0), 1);
    EXPECT_EQ(wnd.zoom_mode, ZOOM_ONE_TO_ONE);
    EXPECT_EQ(wnd.scroll_x, 200);
    EXPECT_EQ(wnd.scroll_y, 100);
    ASSERT_EQ(wnd.UpdateImage(other, nullptr, nullptr, 0), 1);
    EXPECT_EQ(wnd.image_width, 900);
    EXPECT_NE(wnd.scroll_x, 200) << "a new size resets the view";
    // A display image that is not valid is refused and changes nothing.
    CImageDataInfo empty;
    EXPECT_EQ(wnd.UpdateImage(&empty, nullptr, nullptr, 0), 0);
    // The refusal comes before anything is replaced: the window still holds the image from the
    // last good update.
    EXPECT_EQ(wnd.display_image, other);
    // A mask of another size leaves the window empty.
    auto* mask = Image(10, 10, 1, 1);
    EXPECT_EQ(wnd.SetImage(first, nullptr, nullptr, mask), 0);
    EXPECT_EQ(wnd.display_image, nullptr);
}

// The source differs by a single row, 401 against 400, and that is enough to drop it. SetImage
// still returns 1, so a caller can't tell from the result. The window keeps the pointer it was
// given, not a copy, as the last check shows.
TEST_F(View, SourceAndUneditedOfAnotherSizeAreDropped) {
    Open(400, 300);
    auto* display = Image(500, 400, 3, 2);
    auto* source = Image(500, 401, 3, 2);
    auto* unedited = Image(500, 400, 3, 2);
    ASSERT_EQ(wnd.SetImage(display, source, unedited, nullptr), 1);
    EXPECT_EQ(wnd.source_image, nullptr);
    EXPECT_EQ(wnd.unedited_image, unedited);
}

// An owner may leave the display image unfilled while the view is zoomed out: it is
// asked to fill it before the view shows it at full size, and sampling zoomed out
// never reads it. A photo that fits at 1:1 is full size from the start.
TEST_F(View, AnUnfilledDisplayIsFilledBeforeTheViewShowsItAtFullSize) {
    Open(800, 600);
    int fills = 0;
    // Set before SetImage, because a picture that fits at 1:1 needs its fill as soon as it is
    // shown.
    wnd.display_fill_callback = [&] { ++fills; };
    auto* display = Image(3000, 2000, 3, 2);
    auto* source = Image(3000, 2000, 3, 2);
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    ASSERT_TRUE(wnd.reduced);
    EXPECT_EQ(fills, 0);
    wnd.ZoomStep(true, nullptr);
    ASSERT_TRUE(wnd.reduced);
    EXPECT_EQ(fills, 0) << "a zoom below 1:1 reads the reduced copies";
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    // At least one, not exactly one: the window may ask more than once, so a callback has to bear
    // repeated calls.
    EXPECT_GE(fills, 1);
    const int at_one_to_one = fills;
    wnd.SetZoom(ZOOM_FIT, nullptr, nullptr);
    EXPECT_EQ(fills, at_one_to_one);
    wnd.ClearImage(0);

    fills = 0;
    // 400 x 300 fits in 800 x 600 without reduction, so no reduced copy stands in for the display
    // image.
    auto* small = Image(400, 300, 3, 2);
    auto* small_source = Image(400, 300, 3, 2);
    ASSERT_EQ(wnd.SetImage(small, small_source, nullptr, nullptr), 1);
    EXPECT_FALSE(wnd.reduced);
    EXPECT_GE(fills, 1);
}

// A tool that counts the window's paints.
class PaintCounter : public LVCTRL::IImageWndTool {
public:
    // The mask names drawing as the one event this tool wants, and it is set here so that it is in
    // place before AddTool.
    PaintCounter() { eventMask = LVCTRL::IWT_DRAW; }
    int paints = 0;
    void Draw(platform::paint::D2DRenderTarget*, int, int, const RECT*, ThemeFontSet*, const ThemeColorTable*) override {
        ++paints;
    }
};

TEST_F(View, LinkedWindowsShowTheSamePartAndPaintOnce) {
    Open(800, 400);
    CImageWnd second;
    ASSERT_TRUE(second.Create({400, 0, 800, 400}, &top, 8));
    // Shrinks the first window to the left half, so both clients are 400 x 400 and equal scroll
    // positions mean equal parts.
    wnd.MoveWindow(0, 0, 400, 400);
    auto* a = Image(1600, 1200, 3, 1);
    auto* b = Image(1600, 1200, 3, 1);
    ASSERT_EQ(wnd.SetImage(a, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(second.SetImage(b, nullptr, nullptr, nullptr), 1);
    // One call links both ways, as the next check on the second window shows.
    wnd.LinkWith(&second);
    EXPECT_EQ(second.linked_wnd, &wnd);
    PaintCounter first_paints, second_paints;
    wnd.AddTool(&first_paints);
    second.AddTool(&second_paints);
    // Let both reductions of the fitted view finish and be shown.
    while (!wnd.IsReducedReady() || !second.IsReducedReady()) wtest::Pump();
    wtest::Pump();
    // Cleared only after the reduced copies have arrived and been shown; their late repaints would
    // otherwise be counted with those of the zoom.
    first_paints.paints = second_paints.paints = 0;

    const int step = 9;
    const POINT anchor{120, 80};
    wnd.SetZoom(ZOOM_STEP, &step, &anchor);
    // The zoom reaches both windows before this pump, and each may paint only once for it. A
    // second paint would mean that the link echoes the change back.
    wtest::Pump();
    EXPECT_EQ(second.zoom_mode, ZOOM_STEP);
    EXPECT_EQ(second.step_index, 9);
    EXPECT_EQ(second.scroll_x, wnd.scroll_x);
    EXPECT_EQ(second.scroll_y, wnd.scroll_y);
    EXPECT_EQ(first_paints.paints, 1);
    EXPECT_EQ(second_paints.paints, 1);

    second.SetScroll(300, 200);
    EXPECT_EQ(wnd.scroll_x, 300);
    EXPECT_EQ(wnd.scroll_y, 200);

    // An empty window hands a zoom to its linked window.
    second.ClearImage(1);
    second.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    EXPECT_EQ(wnd.zoom_mode, ZOOM_ONE_TO_ONE);
    // The counters are locals, so the windows must let go of them before they are destroyed. The
    // link is cut for the same reason before the second window goes.
    wnd.RemoveAllTools();
    second.RemoveAllTools();
    wnd.LinkWith(nullptr);
    EXPECT_EQ(wnd.linked_wnd, nullptr);
    second.DestroyWindow();
}

// The fitted scale doubles with the room inside the margins: 400 / 2000 = 0.2 becomes 800 / 2000 =
// 0.4. The log is emptied first, so the final check demands exactly one SCALE entry for the resize
// and nothing else.
TEST_F(View, ResizingRefitsAndTellsTheParent) {
    Open(420, 320);
    auto* image = Image(2000, 1500, 3, 1);
    ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(wnd.scale, 0.2);
    Log().clear();
    wnd.MoveWindow(0, 0, 820, 620);
    EXPECT_DOUBLE_EQ(wnd.scale, 0.4);
    EXPECT_EQ(Log(), std::vector<std::string>{"SCALE"});
}

}  // namespace
