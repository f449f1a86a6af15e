// The Curves block: a curve drag is one history step with the channel's caption (none
// when the curve ends as it began), the radios show the record's curve of their channel
// over that channel's histogram, a reload never undoes a drag in progress, and the
// targeted-adjustment tool grabs the developed tone under the pointer and moves it.
#include <QTest>
#include <cmath>

#include "editor/tests/right_panel_fixture.h"
#include "ui/controls/histogram_picture.h"

namespace {

class CurvesTest : public RightPanelTest {
protected:
    CSubPanel_Curves& curves = panel.curves;
    LVCTRL::CCurveWnd& wnd = curves.curve;

    // The curve window's pixel of a curve point (x, y in 0..1).
    QPoint At(double x, double y) const {
        const auto& p = wnd.plot;
        return {p.left + static_cast<int>(std::lrint((p.right - p.left - 1) * x)),
                p.bottom - 1 - static_cast<int>(std::lrint((p.bottom - p.top - 1) * y))};
    }
    void SendNotice(int code, LPARAM value) { curves.SendMessage(0x2B10, static_cast<WPARAM>(code), value); }
    // Visible pixels of the curve window's histogram picture.
    static int PictureCoverage(const LVCTRL::CCurveWnd& w) {
        int n = 0;
        for (size_t i = 3; i < sizeof(w.Picture().pixels); i += 4) n += w.Picture().pixels[i] != 0;
        return n;
    }
};

TEST_F(CurvesTest, EveryCurveDragIsOneStepOrNone) {
    struct Case {
        const char* name;
        int channel;
        std::vector<std::pair<double, double>> path;  // press, moves, release in curve units
        std::vector<std::string> steps;
        int knots;  // of the channel's record curve afterwards
    } cases[] = {
        {"a new point dragged up on RGB", 0, {{0.5, 0.5}, {0.5, 0.6}, {0.5, 0.7}}, {"step 36 RGB"}, 3},
        {"the same point dragged back down", 0, {{0.5, 0.7}, {0.5, 0.6}, {0.5, 0.5}}, {"step 36 RGB"}, 3},
        {"grabbed and released where it was", 0, {{0.5, 0.5}}, {}, 3},
        {"moved away and back", 0, {{0.5, 0.5}, {0.5, 0.8}, {0.5, 0.5}}, {}, 3},
        {"a press that adds a point", 2, {{0.25, 0.25}}, {"step 36 Green"}, 3},
        {"the white point pulled down on red", 1, {{1.0, 1.0}, {1.0, 0.9}, {1.0, 0.8}}, {"step 36 Red"}, 2},
    };
    for (const Case& c : cases) {
        curves.SelectChannel(c.channel);
        const int64_t rows = host.history.GetCount();
        host.log.clear();
        std::vector<QPoint> points;
        for (const auto& [x, y] : c.path) points.push_back(At(x, y));
        PointerDrag(wnd, points);
        EXPECT_EQ(Steps(), c.steps) << c.name;
        EXPECT_EQ(host.history.GetCount(), rows + static_cast<int64_t>(c.steps.size())) << c.name;
        EXPECT_EQ(host.Entries("begin").size(), 1u) << c.name;
        EXPECT_EQ(host.Entries("end").size(), 1u) << c.name;
        EXPECT_EQ(host.Entries("detach pickers").size(), 1u) << c.name;
        const CubicSpline& record = CSubPanel_Curves::ChannelCurve(host.settings, c.channel);
        EXPECT_EQ(record.n + 1, c.knots) << c.name;
        // The record holds exactly the window's curve and table.
        EXPECT_TRUE(record.IsEqual(wnd.spline)) << c.name;
        const int* table = CSubPanel_Curves::ChannelTable(host.settings, c.channel);
        EXPECT_TRUE(std::equal(table, table + kCurveTableSize, wnd.curve_table)) << c.name;
    }
    EXPECT_EQ(LastRow(), (std::pair<std::string, std::string>{"Curve", "Red"}));
    EXPECT_LT(host.settings.curve_r_table[256], 65536);
    EXPECT_EQ(host.settings.curve_b.n, 1);
}

TEST_F(CurvesTest, ADragRaisesTheMidtonesInTheRecord) {
    PointerDrag(wnd, {At(0.5, 0.5), At(0.5, 0.6), At(0.5, 0.75)});
    EXPECT_GT(host.settings.curve_rgb_table[128], 32768 + 8192);
    EXPECT_GT(host.settings.curve_rgb.Evaluate(0.5), 0.7);
    // Undo returns the identity curve, and the window follows the record.
    host.StepHistory(-1);
    panel.RefreshPanels();
    EXPECT_EQ(host.settings.curve_rgb_table[128], 128 * 256);
    EXPECT_EQ(wnd.points.size(), 2u);
}

TEST_F(CurvesTest, ChannelsShowTheirRecordCurveAndHistogramWithoutAStep) {
    const double xs[3] = {0, 0.4, 1}, ys[3] = {0, 0.6, 1};
    host.settings.curve_g.Create(xs, ys, 3);
    // A photo with red in it only: the red channel shows a histogram, green shows none.
    host.curve_histogram.pixel_count = 1000;
    for (int i = 100; i < 150; ++i) host.curve_histogram.tables[0][i] = 20;
    host.curve_histogram.UpdatePeaks();
    const int64_t rows = host.history.GetCount();
    struct Case {
        int channel;
        size_t points;
        bool histogram_shown;
    } cases[] = {{2, 3, false}, {1, 2, true}, {3, 2, false}, {2, 3, false}};
    for (const Case& c : cases) {
        QTest::mouseClick(curves.channels[c.channel].GetWidget(), Qt::LeftButton);
        wtest::Pump();
        EXPECT_EQ(curves.channel, c.channel);
        EXPECT_EQ(wnd.points.size(), c.points) << c.channel;
        EXPECT_EQ(PictureCoverage(wnd) > 0, c.histogram_shown) << c.channel;
    }
    EXPECT_EQ(host.history.GetCount(), rows);
    EXPECT_TRUE(Steps().empty());
    EXPECT_FLOAT_EQ(wnd.points[1].X, 0.4f);
}

TEST_F(CurvesTest, ReloadKeepsThePointsOfABadCurveAndOfADragInProgress) {
    PointerDrag(wnd, {At(0.5, 0.5), At(0.5, 0.7)});
    ASSERT_EQ(wnd.points.size(), 3u);
    // A knot outside 0..1 in the record: the window keeps its points.
    const double xs[3] = {0, 0.5, 1.2}, ys[3] = {0, 0.5, 1};
    host.settings.curve_rgb.Create(xs, ys, 3);
    curves.RefreshState();
    EXPECT_EQ(wnd.points.size(), 3u);
    EXPECT_FLOAT_EQ(wnd.points[2].X, 1.0f);
    // During a drag a reload (each move refreshes the panel) leaves the points and the
    // histogram as they are.
    host.settings.Reset();
    QWidget* w = wnd.GetWidget();
    wtest::Press(w, At(0.5, 0.7));
    wtest::Move(w, At(0.5, 0.8), Qt::LeftButton);
    const double identity[2] = {0, 1};
    host.settings.curve_rgb.Create(identity, identity, 2);
    host.curve_histogram.pixel_count = 1000;
    for (int i = 0; i < 256; ++i) host.curve_histogram.tables[3][i] = 4;
    host.curve_histogram.UpdatePeaks();
    curves.RefreshState();
    EXPECT_EQ(wnd.points.size(), 3u);
    EXPECT_EQ(PictureCoverage(wnd), 0);
    wtest::Move(w, At(0.5, 0.85), Qt::LeftButton);
    wtest::Release(w, At(0.5, 0.85));
    EXPECT_EQ(host.settings.curve_rgb.n, 2);
    EXPECT_EQ(Steps().size(), 2u);
    // After the drag the histogram is drawn again.
    curves.RefreshState();
    EXPECT_GT(PictureCoverage(wnd), 0);
}

TEST_F(CurvesTest, TargetedAdjustmentGrabsTheDevelopedToneAndDragsIt) {
    struct Case {
        const char* name;
        int channel;
        double gain;     // of the fake develop
        double expect_x;  // the grabbed point's input tone
    } cases[] = {
        {"RGB takes the mean", 0, 1.0, 0.5},
        {"red takes the developed red", 1, 1.0, 0.25},
        {"blue after a brightening develop", 3, 1.2, 0.9},
    };
    host.targeted_rgb[0] = 0.25;
    host.targeted_rgb[1] = 0.5;
    host.targeted_rgb[2] = 0.75;
    for (const Case& c : cases) {
        host.settings.Reset();
        curves.SelectChannel(c.channel);
        host.develop_gain = c.gain;
        host.log.clear();
        curves.SendMessage(WM_COMMAND, CSubPanel_Curves::kTargetedId);
        EXPECT_EQ(host.log, (std::vector<std::string>{"tools off 0", "detach pickers", "attach targeted"})) << c.name;
        EXPECT_EQ(curves.targeted.on, 1);
        SendNotice(102, 1);
        EXPECT_EQ(host.develop_mask, ~0x80u) << c.name;
        EXPECT_EQ(host.develop_at.x, 3);
        EXPECT_EQ(host.develop_at.y, 4);
        ASSERT_EQ(wnd.points.size(), 3u) << c.name;
        const LVCTRL::CCurveWnd::Box& plot = wnd.plot;
        EXPECT_NEAR(wnd.points[1].X, c.expect_x, 1e-4) << c.name;
        const POINT grabbed = curves.grabbed;
        int delta = 10;
        SendNotice(103, reinterpret_cast<LPARAM>(&delta));
        EXPECT_EQ(wnd.pixel_points[1].Y, grabbed.y - 10) << c.name;
        delta = 10000;  // far above the plot: stops at its top row
        SendNotice(103, reinterpret_cast<LPARAM>(&delta));
        EXPECT_EQ(wnd.pixel_points[1].Y, plot.top) << c.name;
        EXPECT_FLOAT_EQ(wnd.points[1].Y, 1.0f);
        SendNotice(104, 1);
        EXPECT_EQ(Steps().size(), 1u) << c.name;
        EXPECT_TRUE(CSubPanel_Curves::ChannelCurve(host.settings, c.channel).IsEqual(wnd.spline)) << c.name;
        // Detaching (another tool) restores the button without removing the tools again.
        SendNotice(101, 1);
        EXPECT_EQ(curves.targeted.on, 0);
        EXPECT_EQ(curves.targeted_button.forced_hot, 0);
        EXPECT_TRUE(host.Entries("remove targeted").empty());
    }
}

TEST_F(CurvesTest, TargetedButtonTogglesAndASampleFreeToolMovesNothing) {
    curves.SendMessage(WM_COMMAND, CSubPanel_Curves::kTargetedId);
    curves.SendMessage(WM_COMMAND, CSubPanel_Curves::kTargetedId);
    EXPECT_EQ(host.Entries("remove targeted").size(), 1u);
    EXPECT_EQ(curves.targeted.on, 0);
    host.targeted_has_sample = false;
    const int updates = host.live_updates;
    SendNotice(102, 1);
    int delta = 20;
    SendNotice(103, reinterpret_cast<LPARAM>(&delta));
    SendNotice(104, 1);
    EXPECT_EQ(wnd.points.size(), 2u);
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(host.Entries("begin").empty());
    EXPECT_EQ(host.live_updates, updates);
}

}  // namespace

namespace {

// The channel row (label, then RGB, red, green, blue) stands right of the targeted button
// in the panel's width, nothing overlapping.
TEST_F(CurvesTest, TheChannelRowClearsTheTargetedButton) {
    const auto rect = [](CWnd& w) {
        RECT r{};
        w.GetWindowRect(&r);
        return r;
    };
    std::vector<CWnd*> row = {&curves.channel_label};
    for (auto& radio : curves.channels) row.push_back(&radio);
    int left = rect(curves.targeted_button).right;
    for (CWnd* w : row) {
        const RECT r = rect(*w);
        EXPECT_GT(r.left, left) << "overlaps what stands left of it";
        EXPECT_GT(r.right, r.left);
        left = r.right - 1;
    }
    EXPECT_LE(rect(curves.channels[CSubPanel_Curves::kChannelCount - 1]).right, rect(curves).right);
}

}  // namespace
