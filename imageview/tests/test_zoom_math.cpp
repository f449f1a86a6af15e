// The view arithmetic as tables: the zoom steps, fit and fill, the zoom a notch
// leads to, and the layout's scroll limits and centring.
#include <gtest/gtest.h>

#include <string>

#include "imageview/zoom_math.h"

namespace {

using namespace LVCTRL::ImgView;

// The steps run from 0 to 12 in rising scale. There is no step for 1:1, which is a mode of its own
// between steps 6 and 7. An index outside the table gives a scale of 1 and an empty label, so it
// can't be told from 1:1 by the scale alone.
TEST(ZoomSteps, ScalesAndLabels) {
    const struct {
        int index;
        double scale;
        std::wstring label;
    } cases[] = {{0, 1.0 / 16, L"1:16"}, {1, 0.1, L"1:10"}, {2, 0.125, L"1:8"}, {3, 1.0 / 6, L"1:6"},
                 {4, 0.25, L"1:4"},      {5, 1.0 / 3, L"1:3"}, {6, 0.5, L"1:2"},  {7, 2, L"2:1"},
                 {8, 3, L"3:1"},         {9, 4, L"4:1"},    {10, 6, L"6:1"},   {11, 8, L"8:1"},
                 {12, 10, L"10:1"},      {-1, 1.0, L""},    {13, 1.0, L""}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomStepScale(c.index), c.scale) << c.index;
        EXPECT_EQ(ZoomStepLabel(c.index), c.label) << c.index;
    }
}

// Fit takes the smaller ratio after a margin on both sides, fill the larger ratio of the whole
// client. For the portrait photo fit is the smaller of 800 / 3000 and 600 / 4000, fill the larger
// of 820 / 3000 and 620 / 4000. A client of 15 less two margins of 10 would be negative; it counts
// as 1 pixel, so the scale stays above 0.
TEST(ZoomScale, FitAndFillNeverEnlarge) {
    const struct {
        const char* name;
        int cw, ch, iw, ih, margin;
        double fit, fill;
    } cases[] = {
        {"small image centred at 1:1", 1000, 800, 100, 100, 10, 1.0, 1.0},
        {"landscape photo", 820, 620, 4000, 3000, 10, 0.2, 620.0 / 3000},
        {"portrait photo", 820, 620, 3000, 4000, 10, 600.0 / 4000, 820.0 / 3000},
        {"client smaller than the margins", 15, 15, 400, 300, 10, 1.0 / 400, 15.0 / 300},
        {"144-DPI margin", 1630, 1030, 6000, 4000, 16, 998.0 / 4000, 1630.0 / 6000},
        {"one-pixel image", 500, 500, 1, 1, 10, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FitScale(c.cw, c.ch, c.iw, c.ih, c.margin), c.fit) << c.name;
        EXPECT_DOUBLE_EQ(FillScale(c.cw, c.ch, c.iw, c.ih), c.fill) << c.name;
    }
    EXPECT_EQ(ViewMargin(96), 10);
    EXPECT_EQ(ViewMargin(144), 15);
    EXPECT_EQ(ViewMargin(120), 13);  // 12.5 rounds away from zero
}

// An exact half goes to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. The result is at
// least 1, so a very small scale never makes a picture vanish.
TEST(ZoomScale, ScaledLengthRoundsHalfToEven) {
    EXPECT_EQ(ScaledLength(5, 0.5), 2);   // 2.5
    EXPECT_EQ(ScaledLength(7, 0.5), 4);   // 3.5
    EXPECT_EQ(ScaledLength(3, 0.01), 1);  // never 0
}

// A notch goes to the nearest scale strictly above or below the current one, among the steps, 1:1,
// fit and fill. From fit at 0.2 both fill and step 4 lie at 0.25, and fill wins the tie. From
// fill, step 4 is no longer above, so 1:3 is next. Going out from fill, fit at 0.2 is nearer than
// 1:6.
TEST(ZoomStepChoice, NotchesInAndOut) {
    const double fit = 0.2, fill = 0.25;
    const struct {
        const char* name;
        bool in;
        int mode, step;
        double s, fit, fill;
        bool moves;
        int new_mode, new_step;
    } cases[] = {
        {"in from fit goes to fill first", true, ZOOM_FIT, 7, 0.2, fit, fill, true, ZOOM_FILL, 7},
        {"in from fill takes the next step", true, ZOOM_FILL, 7, 0.25, fit, fill, true, ZOOM_STEP, 5},
        {"in at exactly 1 goes to 2:1", true, ZOOM_ONE_TO_ONE, 7, 1.0, fit, fill, true, ZOOM_STEP, 7},
        {"in just below 1 goes to 1:1", true, ZOOM_STEP, 6, 0.5, fit, fill, true, ZOOM_ONE_TO_ONE, 6},
        {"in below 1:16", true, ZOOM_FIT, 7, 0.01, 0.01, 0.01, true, ZOOM_STEP, 0},
        {"in at the last step stays", true, ZOOM_STEP, 12, 10, fit, fill, false, 0, 0},
        {"in from 8:1", true, ZOOM_STEP, 11, 8, fit, fill, true, ZOOM_STEP, 12},
        {"out from 10:1", false, ZOOM_STEP, 12, 10, fit, fill, true, ZOOM_STEP, 11},
        {"out from 2:1 goes to 1:1", false, ZOOM_STEP, 7, 2, fit, fill, true, ZOOM_ONE_TO_ONE, 7},
        {"out from 1:1 goes to 1:2", false, ZOOM_ONE_TO_ONE, 7, 1, fit, fill, true, ZOOM_STEP, 6},
        {"out from fill goes to fit", false, ZOOM_FILL, 7, 0.25, fit, fill, true, ZOOM_FIT, 7},
        {"out at 1:16 with fit and fill above stays", false, ZOOM_STEP, 0, 1.0 / 16, 0.1, 0.2, false, 0, 0},
        {"out at 1:16 with fill below goes to fill", false, ZOOM_STEP, 0, 1.0 / 16, 0.01, 0.05, true, ZOOM_FILL, 0},
        {"out at 1:16 with only fit below goes to fit", false, ZOOM_STEP, 0, 1.0 / 16, 0.01, 0.0625, true,
         ZOOM_FIT, 0},
        {"out at fit stays", false, ZOOM_FIT, 7, 0.01, 0.01, 0.01, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts with values that no row expects, so a call that reports a move without filling in
        // the choice fails.
        ZoomChoice choice{-1, -1};
        ASSERT_EQ(NextZoom(c.in, c.mode, c.step, c.s, c.fit, c.fill, &choice), c.moves) << c.name;
        // Without a move the choice has no meaning, and the zeros in those rows are only
        // placeholders.
        if (!c.moves) continue;
        EXPECT_EQ(choice.mode, c.new_mode) << c.name;
        // The step is checked only in step mode; in the other modes it does not set the scale.
        if (c.new_mode == ZOOM_STEP) EXPECT_EQ(choice.step, c.new_step) << c.name;
    }
}

// The scroll is held between -10 and the scaled size less the client plus 10, here 4000 - 1000 +
// 10 = 3010 and 3000 - 800 + 10 = 2210. At either limit the margin shows, so 990 of 1000 pixels
// are visible. An axis that fits is centred and its scroll set to 0: (800 - 500) / 2 = 150.
TEST(ViewLayoutRules, ScrollLimitsAndCentring) {
    // 1000 x 800 client, margin 10.
    const struct {
        const char* name;
        int scroll_x, scroll_y, scaled_w, scaled_h, image_w, image_h;
        double scale;
        ViewLayout want;
    } cases[] = {
        {"small image centred", 0, 0, 100, 100, 100, 100, 1.0, {0, 0, 450, 350, 100, 100, 0, 0, 100, 100}},
        {"scrolled past the left and top margin", -50, -50, 4000, 3000, 4000, 3000, 1.0,
         {-10, -10, 10, 10, 990, 790, 0, 0, 990, 790}},
        {"scrolled past the right and bottom", 9999, 9999, 4000, 3000, 4000, 3000, 1.0,
         {3010, 2210, 0, 0, 990, 790, 3010, 2210, 990, 790}},
        {"in the middle at 2:1", 2000, 1000, 8000, 6000, 4000, 3000, 2.0,
         {2000, 1000, 0, 0, 1000, 800, 1000, 500, 500, 400}},
        {"wide and short: centred vertically", 100, 50, 3000, 500, 3000, 500, 1.0,
         {100, 0, 0, 150, 1000, 500, 100, 0, 1000, 500}},
    };
    for (const auto& c : cases) {
        const ViewLayout l =
            ComputeLayout(c.scroll_x, c.scroll_y, c.scaled_w, c.scaled_h, 1000, 800, c.image_w, c.image_h, c.scale, 10);
        EXPECT_EQ(l.scroll_x, c.want.scroll_x) << c.name;
        EXPECT_EQ(l.scroll_y, c.want.scroll_y) << c.name;
        EXPECT_EQ(l.origin_x, c.want.origin_x) << c.name;
        EXPECT_EQ(l.origin_y, c.want.origin_y) << c.name;
        EXPECT_EQ(l.visible_w, c.want.visible_w) << c.name;
        EXPECT_EQ(l.visible_h, c.want.visible_h) << c.name;
        // The view rectangle is in image pixels, the values above in client pixels. At 2:1 a
        // scroll of 2000 is image column 1000, and a client 1000 wide shows 500 columns.
        EXPECT_FLOAT_EQ(l.view_x, c.want.view_x) << c.name;
        EXPECT_FLOAT_EQ(l.view_y, c.want.view_y) << c.name;
        EXPECT_FLOAT_EQ(l.view_w, c.want.view_w) << c.name;
        EXPECT_FLOAT_EQ(l.view_h, c.want.view_h) << c.name;
    }
}

}  // namespace
