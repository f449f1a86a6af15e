// Damaged input to the graph and colour controls: histograms whose record does not hold
// what it claims, curve knots that are not numbers or not there, and settings elements
// with foreign content. Each gives an empty or unchanged result, never a crash.
#include <tinyxml.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ui/controls/color_dlg.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/histogram_picture.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/tests/graph_fixtures.h"

namespace {

using namespace ctest;

// Each case spoils a fresh histogram after it was filled properly, so the damage sits in a record
// that otherwise holds together: 640 pixels with 10 red ones in bin 40.
TEST(GraphsHostile, HistogramRecordsThatLie) {
    struct Case {
        const char* name;
        void (*spoil)(ImageProcess::HISTOGRAM&);
        bool empty;
    } cases[] = {
        {"no tables", [](ImageProcess::HISTOGRAM& h) { h.tables[3] = nullptr; }, true},
        {"65536 bins", [](ImageProcess::HISTOGRAM& h) { h.Reset(true); h.pixel_count = 100; }, true},
        {"negative pixel count", [](ImageProcess::HISTOGRAM& h) { h.pixel_count = -5; }, true},
        {"negative peaks", [](ImageProcess::HISTOGRAM& h) { h.peaks[0] = h.peaks[1] = h.peaks[2] = -7; }, false},
        {"counts far above the pixel count",
         [](ImageProcess::HISTOGRAM& h) { h.tables[0][3] = h.tables[1][255] = 0xFFFFFFFFu; }, false},
    };
    for (const Case& c : cases) {
        ImageProcess::HISTOGRAM h;
        gtest_graphs::MakeHistogram(h, 640, {{ImageProcess::HISTOGRAM_RED, 40, 10}});
        c.spoil(h);
        auto picture = std::make_unique<LVCTRL::HistogramPicture>();
        // One picture object is rebuilt for the whole row of masks, so a build must also cope with
        // what the one before it left behind. The expectations below see the last mask only, -1,
        // which has every bit set.
        for (int mask : {0, 1, 2, 4, 7, 8, 15, -1})
            LVCTRL::BuildHistogramPicture(*picture, h, mask, true, 0xFF000000, LVCTRL::kHistogramRegionColors);
        EXPECT_EQ(picture->empty, c.empty) << c.name;
        // A picture that draws something needs a scale of at least 1, even where the peaks are
        // negative, because counts are measured against it.
        EXPECT_GE(picture->scale_count, c.empty ? 0u : 1u) << c.name;
    }
}

using GraphsHostileWindows = Host;

TEST_F(GraphsHostileWindows, CurveKnotsThatAreNotThere) {
    Open(96, {300, 300});
    LVCTRL::CCurveWnd curve;
    ASSERT_TRUE(curve.Create(0, 0, 260, &panel, 1));
    CubicSpline spline;
    const double xs[3] = {0, 0.5, 1}, ys[3] = {0, 0.5, 1};
    ASSERT_TRUE(spline.Create(xs, ys, 3));
    // The damage goes into copies, so that the good spline can serve again for the next cases.
    CubicSpline lying = spline;
    lying.n = 40;  // more segments than knots held
    EXPECT_FALSE(curve.SetControlPoints(lying));
    // -1e300 is a finite number, so a test for finiteness alone would let it through; it has to be
    // refused for where it lies.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), -1e300}) {
        CubicSpline spoiled = spline;
        spoiled.x[1] = bad;
        EXPECT_FALSE(curve.SetControlPoints(spoiled)) << bad;
    }
    // After four refusals the curve still holds two points, not the three knots of the splines
    // offered to it.
    EXPECT_EQ(curve.points.size(), 2u);
    // This is a named variable because AddControlPoint writes the limited position back into its
    // argument: plus infinity becomes 1 and minus infinity 0.
    Gdiplus::PointF inf{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    curve.AddControlPoint(inf);
    EXPECT_EQ(inf.X, 1.0f);
    EXPECT_EQ(inf.Y, 0.0f);
}

TEST(GraphsHostile, SwatchSettingsWithForeignContent) {
    DWORD* presets = LVCTRL::ColorSelection::ColorDlgPresets();
    // The presets are shared storage that the read below overwrites, so they are copied here and
    // put back at the end; otherwise later tests would see black swatches.
    const std::vector<DWORD> saved(presets, presets + 9);
    TiXmlDocument doc;
    // Twelve elements for nine places: two with unusable numbers, then ten without attributes.
    doc.Parse("<colordlg_presets><color r='999999999999' g='-3' b='x'/><color a='1e9'/>"
              "<color/><color/><color/><color/><color/><color/><color/><color/><color/><color/></colordlg_presets>");
    ASSERT_NE(doc.RootElement(), nullptr);
    LVCTRL::ColorSelection::ReadColorDlgPresets(doc.RootElement());  // at most nine, each read safely
    // Elements without attributes give opaque black. The first two entries are left out because
    // this test does not fix what their odd numbers turn into.
    for (int i = 2; i < 9; ++i) EXPECT_EQ(presets[i], 0xFF000000u) << i;
    std::copy(saved.begin(), saved.end(), presets);
}

}  // namespace
