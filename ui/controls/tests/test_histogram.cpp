// The histogram window: its picture (pixel probes of the seven overlap colours and of the
// shapes' heights on synthetic histograms), the clipping colours of both ends, and the
// messages of the toggles, the tone zones and the Auto button.
#include <QImage>
#include <cstring>

#include "imageprocess/image_buffer.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/histogram_wnd.h"
#include "ui/controls/tests/control_host.h"
#include "ui/controls/tests/graph_fixtures.h"
#include "utils/dictionary.h"

namespace {

using namespace ctest;
using gtest_graphs::MakeHistogram;
using ImageProcess::HISTOGRAM_BLUE;
using ImageProcess::HISTOGRAM_GREEN;
using ImageProcess::HISTOGRAM_LUMINANCE;
using ImageProcess::HISTOGRAM_RED;
using LVCTRL::HistogramPicture;
using LVCTRL::kHistogramRegionColors;

// Passed to every build, but it shows only where the halo is switched on.
constexpr uint32_t kHaloColor = 0xFF000000;

// The picture's pixel as 0xAARRGGBB (premultiplied).
uint32_t At(const HistogramPicture& p, int x, int y) {
    // Rows follow each other without padding, four bytes to a pixel. Nothing checks x and y, so
    // callers must stay inside the picture.
    const uint8_t* px = p.pixels + (y * LVCTRL::kHistogramPictureWidth + x) * 4;
    // The bytes lie in memory as blue, green, red, alpha. Each is widened before the shift, since
    // an alpha of 255 moved up by 24 bits would not fit a signed int.
    return uint32_t(px[3]) << 24 | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
}

// The halo is off by default because it colours rows above a shape, and TopRow would then measure
// the halo instead of the shape.
std::unique_ptr<HistogramPicture> Build(const ImageProcess::HISTOGRAM& h, int mask, bool halo = false) {
    auto p = std::make_unique<HistogramPicture>();
    LVCTRL::BuildHistogramPicture(*p, h, mask, halo, kHaloColor, kHistogramRegionColors);
    return p;
}

// The first row of a column that is not transparent; 128 when none is.
int TopRow(const HistogramPicture& p, int x) {
    // Row 0 is the top, so a shape's height is 128 minus the result: row 64 means half height, row
    // 126 means two rows.
    for (int y = 0; y < 128; ++y)
        if (At(p, x, y) >> 24) return y;
    return 128;
}

TEST(HistogramPicture, SevenOverlapColoursAtTheirBins) {
    // 64000 pixels: a count of 1000 is drawn at full height.
    ImageProcess::HISTOGRAM h;
    // Bins 10 to 30 hold one channel each, 40 to 60 the three pairs and 70 all three channels.
    // They stand apart, so each probe reads a column of one known mixture.
    MakeHistogram(h, 64000,
                  {{HISTOGRAM_RED, 10, 1000}, {HISTOGRAM_GREEN, 20, 1000}, {HISTOGRAM_BLUE, 30, 1000},
                   {HISTOGRAM_RED, 40, 1000}, {HISTOGRAM_GREEN, 40, 1000},
                   {HISTOGRAM_GREEN, 50, 1000}, {HISTOGRAM_BLUE, 50, 1000},
                   {HISTOGRAM_RED, 60, 1000}, {HISTOGRAM_BLUE, 60, 1000},
                   {HISTOGRAM_RED, 70, 1000}, {HISTOGRAM_GREEN, 70, 1000}, {HISTOGRAM_BLUE, 70, 1000},
                   // red twice as high as green and blue: red alone above, all three below
                   {HISTOGRAM_RED, 90, 1000}, {HISTOGRAM_GREEN, 90, 500}, {HISTOGRAM_BLUE, 90, 500}});
    const auto p = Build(h, 7);
    EXPECT_EQ(p->scale_count, 1000u);
    // Row 64 lies inside every full-height shape, and row 0 shows that the shape reaches the top.
    // In bin 90 green and blue have 500 of 1000 and start at row 64, so row 32 is red alone and
    // row 100 holds all three. Bins 80 and 0 are empty and stay transparent even in the bottom
    // row.
    const struct {
        int bin, row;
        uint32_t color;
    } probes[] = {
        {10, 64, 0xFFE64646}, {20, 64, 0xFF69C869}, {30, 64, 0xFF5582D2}, {40, 64, 0xFFF0E664},
        {50, 64, 0xFF4BE6E6}, {60, 64, 0xFFFA3CDC}, {70, 64, 0xFFBEBEBE}, {70, 0, 0xFFBEBEBE},
        {90, 32, 0xFFE64646}, {90, 100, 0xFFBEBEBE}, {80, 127, 0x00000000}, {0, 127, 0x00000000},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(At(*p, probe.bin, probe.row), probe.color) << "bin " << probe.bin << " row " << probe.row;
}

TEST(HistogramPicture, ShapeHeightsAndScale) {
    ImageProcess::HISTOGRAM h;
    // A peak of 10000 in 64000 pixels: the scale is 1000, so a bin of 2000 (not the peak)
    // reaches the top; a count of 1 still shows two rows, one for green.
    MakeHistogram(h, 64000,
                  {{HISTOGRAM_RED, 5, 10000}, {HISTOGRAM_RED, 6, 2000}, {HISTOGRAM_RED, 7, 500}, {HISTOGRAM_RED, 8, 1},
                   {HISTOGRAM_GREEN, 9, 1}, {HISTOGRAM_BLUE, 11, 1}});
    const auto p = Build(h, 7);
    // The peak is reported as counted; only the scale is held down, to 64000 / 64 = 1000.
    EXPECT_EQ(p->peak_count, 10000u);
    EXPECT_EQ(p->scale_count, 1000u);
    EXPECT_EQ(TopRow(*p, 5), 0);
    EXPECT_EQ(TopRow(*p, 6), 0);
    // 500 of 1000 fills 64 of the 128 rows, which leaves row 64 as the first one drawn.
    EXPECT_EQ(TopRow(*p, 7), 64);
    EXPECT_EQ(TopRow(*p, 8), 126);
    EXPECT_EQ(TopRow(*p, 9), 127);
    EXPECT_EQ(TopRow(*p, 11), 126);
    // Bin 10 is empty between two drawn neighbours, so this fails if a shape spreads sideways into
    // the next column.
    EXPECT_EQ(TopRow(*p, 10), 128);

    // Mask 3 draws the red shape only, in the brush of the shared region.
    const auto red = Build(h, 3);
    EXPECT_EQ(At(*red, 7, 100), 0xFFBEBEBEu);
    // Bin 9 has a green count, which mask 3 must leave out.
    EXPECT_EQ(TopRow(*red, 9), 128);
    // Luminance: its own table in the same brush.
    MakeHistogram(h, 64000, {{HISTOGRAM_LUMINANCE, 100, 1000}, {HISTOGRAM_RED, 3, 1000}});
    // The histogram was refilled with a red count in bin 3 only to show that mask 8 takes nothing
    // from the colour tables.
    const auto lum = Build(h, 8);
    EXPECT_EQ(At(*lum, 100, 10), 0xFFBEBEBEu);
    EXPECT_EQ(TopRow(*lum, 3), 128);
}

TEST(HistogramPicture, TinyImagesDrawEveryBinAtFullHeight) {
    // A 3 x 3 image: 9 pixels divided by 64 is 0; no division by zero, every bin full.
    CImageDataInfo image;
    // The loop below relies on this layout: three samples of 16 bits for each pixel.
    ASSERT_TRUE(image.Create(3, 3, 3, 2));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // The stride counts bytes, so the row offset is added before the cast, while x * 3
            // counts samples after it. The 64-bit product keeps the row offset from overflowing
            // int.
            auto* px = reinterpret_cast<uint16_t*>(image.GetPixels() + int64_t(y) * image.stride) + x * 3;
            // The nine pixels get nine different greys, 0 to 0x8000, and each lands in a bin of
            // its own: x = 2, y = 1 gives 0x7000, which is bin 112 = 7 * 16.
            px[0] = px[1] = px[2] = static_cast<uint16_t>((x * 3 + y) * 0x1000);
        }
    ImageProcess::HISTOGRAM h;
    // This goes through the real computation instead of MakeHistogram, so the pixel count and the
    // tables come from an actual image.
    ASSERT_TRUE(ImageProcess::ComputeHistogram(h, image, true, false));
    const auto p = Build(h, 7);
    EXPECT_FALSE(p->empty);
    EXPECT_EQ(p->scale_count, 1u);
    // One pixel against a scale of 1 reaches row 0. All three channels are equal, so the colour is
    // that of the region they share.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(At(*p, i * 16, 0), 0xFFBEBEBEu) << i;
    EXPECT_EQ(TopRow(*p, 1), 128);
}

TEST(HistogramPicture, EmptyHistogramsDrawNothing) {
    ImageProcess::HISTOGRAM h;
    MakeHistogram(h, 0, {});
    const auto p = Build(h, 7);
    EXPECT_TRUE(p->empty);
    EXPECT_EQ(p->scale_count, 0u);
    EXPECT_FALSE(p->shadow.clipped);
    // Steps of 17 run from 0 to exactly 255, so both end columns are among those looked at.
    for (int x = 0; x < 256; x += 17) EXPECT_EQ(TopRow(*p, x), 128);
}

TEST(HistogramPicture, HaloDarkensTheThreeRowsAboveTheShape) {
    ImageProcess::HISTOGRAM h;
    // Green has 500 against a scale of 1000, so its shape begins at row 64; the halo then takes
    // rows 61 to 63 and row 60 stays clear.
    MakeHistogram(h, 64000, {{HISTOGRAM_GREEN, 50, 500}, {HISTOGRAM_RED, 10, 1000}});
    const auto plain = Build(h, 7), halo = Build(h, 7, true);
    EXPECT_EQ(TopRow(*plain, 50), 64);
    EXPECT_EQ(At(*plain, 50, 62), 0u);
    // Only the presence of some alpha is asked for, not how strong the halo is in each row.
    for (int row : {61, 62, 63}) EXPECT_GT(At(*halo, 50, row) >> 24, 0u) << row;
    EXPECT_EQ(At(*halo, 50, 60), 0u);
    EXPECT_EQ(At(*halo, 50, 64), 0xFF69C869u);  // the shape itself is drawn over its halo
}

TEST(HistogramPicture, ClippingColoursOfBothEnds) {
    // The counts r, g and b go into the end bin under test. With mask 7 the clipped channels mix
    // into a hue: red and green give 60, green and blue 180. All three give saturation 0, though
    // the hue still reads 60. With mask 8 the result is a grey of value 0.5, and a count in blue
    // alone is enough for it. An end without clipping keeps value 0.25.
    struct Case {
        unsigned r, g, b;
        int mask;
        bool clipped;
        double hue, saturation, value;
    } cases[] = {
        {0, 0, 0, 7, false, 0, 0, 0.25},   {5, 0, 0, 7, true, 0, 1, 0.85},     {0, 5, 0, 7, true, 120, 1, 0.85},
        {0, 0, 5, 7, true, 240, 1, 0.85},  {5, 5, 0, 7, true, 60, 1, 0.85},    {0, 5, 5, 7, true, 180, 1, 0.85},
        {5, 0, 5, 7, true, 300, 1, 0.85},  {5, 5, 5, 7, true, 60, 0, 0.85},    {5, 5, 5, 8, true, 0, 0, 0.5},
        {0, 0, 5, 8, true, 0, 0, 0.5},     {0, 0, 0, 8, false, 0, 0, 0.25},
    };
    for (const Case& c : cases) {
        for (int end : {0, 255}) {
            ImageProcess::HISTOGRAM h;
            // The red pixel in bin 128 belongs to neither end, so the rows with no clipped channel
            // still have a mid-tone in the histogram.
            MakeHistogram(h, 1000, {{HISTOGRAM_RED, end, c.r}, {HISTOGRAM_GREEN, end, c.g}, {HISTOGRAM_BLUE, end, c.b},
                                    {HISTOGRAM_RED, 128, 1}});
            const auto p = Build(h, c.mask);
            const LVCTRL::HistogramClipping& got = end == 0 ? p->shadow : p->highlight;
            const LVCTRL::HistogramClipping& other = end == 0 ? p->highlight : p->shadow;
            // Two loops share these expectations, so the text names the counts, the mask and the
            // end for a failure.
            const std::string where = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
                                      " mask " + std::to_string(c.mask) + " end " + std::to_string(end);
            EXPECT_EQ(got.clipped, c.clipped) << where;
            EXPECT_EQ(got.hue, c.hue) << where;
            EXPECT_EQ(got.saturation, c.saturation) << where;
            EXPECT_EQ(got.value, c.value) << where;
            // The opposite end must stay unclipped, which catches a mix-up of bins 0 and 255.
            EXPECT_FALSE(other.clipped) << where;
        }
    }
}

// ---- the window ----

class HistogramWindow : public Host {
public:
    LVCTRL::CHistogramWnd hist;
    wtest::Recorder main{"main"};
    // Set the options of hist, such as ShowAutoButton, before calling this, and read its boxes
    // only afterwards, once the window exists. The clipping messages are recorded at the main
    // window and the zone and button messages at the panel.
    void Open(UINT dpi = 96) {
        Host::Open(dpi, {400, 200});
        main.watch = {WM_LV_SHOW_SHADOW_CLIPPING, WM_LV_SHOW_HIGHLIGHT_CLIPPING};
        // The handler replaces the entry that the recorder has just logged with one that shows the
        // state sent in wParam. It relies on that entry being there already, since back() needs a
        // log that is not empty.
        main.on[WM_LV_SHOW_SHADOW_CLIPPING] = [](WPARAM wp, LPARAM) { Log().back() = "SHADOW " + std::to_string(wp); };
        main.on[WM_LV_SHOW_HIGHLIGHT_CLIPPING] = [](WPARAM wp, LPARAM) {
            Log().back() = "HIGHLIGHT " + std::to_string(wp);
        };
        // A failed ASSERT here leaves Open only; the calling test goes on to its next line.
        ASSERT_TRUE(main.CreateTop({500, 0, 520, 20}, WS_POPUP));
        platform::window::SetMainWindow(&main);
        // The messages are added to the list, which keeps those the panel already watches.
        panel.watch.insert(panel.watch.end(), {WM_LV_HIST_ZONE_HOVER, WM_LV_HIST_ZONE_DRAGSTART,
                                               WM_LV_HIST_ZONE_DRAGEND, WM_LV_HIST_ZONE_DRAG, WM_LV_HIST_AUTO_CLICK});
        ASSERT_TRUE(hist.Create({0, 0, 300, 150}, &panel, 3000));
        // Whatever creation logged is dropped, so tests can compare the log from its first entry.
        Log().clear();
    }
    void TearDown() override {
        // The main window is unregistered before it is destroyed, so that no message can go to a
        // window that is gone. The handle check matters because a test may call TearDown itself,
        // and the framework then calls it again.
        platform::window::SetMainWindow(nullptr);
        if (main.m_hWnd) main.DestroyWindow();
        Host::TearDown();
    }
    QWidget* W() { return hist.GetWidget(); }
    QPoint Centre(const LVCTRL::CHistogramWnd::Box& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }
    // The tooltip that shows after the delay with the pointer at p.
    std::wstring Tip(QPoint p) {
        // The clock has to exist before the mouse events, as the tooltip's delay is meant to run
        // on it and not on real time.
        wtest::ManualTimerClock clock;
        // The pointer first rests over the plot, so that the move to p enters its tool anew even
        // when the previous call asked for the same point.
        MSG away{hist.m_hWnd, WM_MOUSEMOVE, 0, MakePointLParam(150, 100), 0, {0, 0}};
        hist.tooltip.RelayEvent(&away);
        MSG move{hist.m_hWnd, WM_MOUSEMOVE, 0, MakePointLParam(p.x(), p.y()), 0, {0, 0}};
        hist.tooltip.RelayEvent(&move);
        clock.Advance(600);
        const std::wstring shown = hist.tooltip.ShownText();
        // The text is read before this hides the tooltip; the next call then starts with nothing
        // showing.
        hist.tooltip.Pop();
        return shown;
    }
};

TEST_F(HistogramWindow, ClippingTogglesPreviewSwitchAndReport) {
    hist.ShowClippingToggles = true;
    Open();
    const QPoint shadow = Centre(hist.shadow_toggle), highlight = Centre(hist.highlight_toggle), plot{150, 100};
    wtest::Move(W(), plot);
    wtest::Move(W(), shadow);   // entering previews the overlay
    wtest::Move(W(), plot);     // leaving ends the preview
    wtest::Move(W(), shadow);
    wtest::Press(W(), shadow);  // a click switches it on
    wtest::Release(W(), shadow);
    EXPECT_TRUE(hist.ShadowClippingOn);
    wtest::Move(W(), plot);  // leaving it sends nothing now: it is on
    wtest::Move(W(), highlight);
    hist.SendMessage(WM_MOUSELEAVE);  // leaving the window reports both toggles' states
    // The first two entries are the preview and its end, the third is the second entry into the
    // toggle. The click sends 1 again, although the overlay was already previewed. After HIGHLIGHT
    // 1 for the other toggle, leaving the window gives the last two: shadow stays on by its click,
    // highlight was only previewed and goes off.
    EXPECT_EQ(Entries(), (Seq{"SHADOW 1", "SHADOW 0", "SHADOW 1", "SHADOW 1", "HIGHLIGHT 1", "SHADOW 1", "HIGHLIGHT 0"}));
}

TEST_F(HistogramWindow, ToggleTooltipsFollowTheStateAndTheShortcut) {
    hist.ShowClippingToggles = true;
    hist.ClippingShortcut = L"Z";
    Open();
    const std::wstring show = localization::dictionary::LookupText(L"IDS_TOOLTIP_SHOW_SHADOW_CLIPPING");
    const std::wstring hide = localization::dictionary::LookupText(L"IDS_TOOLTIP_HIDE_SHADOW_CLIPPING");
    const QPoint shadow = Centre(hist.shadow_toggle), highlight = Centre(hist.highlight_toggle);
    EXPECT_EQ(Tip(shadow), L"[Z]" + show);
    // The value 1 stands for the shadow toggle alone, so the highlight tooltip still offers to
    // show.
    hist.SetClippingIndicators(1);
    EXPECT_EQ(Tip(shadow), L"[Z]" + hide);
    EXPECT_EQ(Tip(highlight), std::wstring(L"[Z]") + localization::dictionary::LookupText(L"IDS_TOOLTIP_SHOW_HIGHLIGHT_CLIPPING"));
    hist.ClippingShortcut.clear();
    // The shortcut is a plain member, so the tooltips must be told to take up its new value.
    hist.UpdateToolTips();
    EXPECT_EQ(Tip(shadow), hide);
    // A search from position 0 finds the prefix only at the very start. Without this check, a
    // lookup that handed back the bare key would satisfy the comparisons above as well.
    EXPECT_EQ(show.rfind(L"IDS_", 0), std::wstring::npos);
}

TEST_F(HistogramWindow, AZoneDragReleasedOutsideTheWindow) {
    hist.ToneZonesEnabled = true;
    Open();
    const QPoint middle = Centre(hist.zones[2]);
    wtest::Move(W(), middle);
    EXPECT_EQ(hist.hovered_zone, 2);
    wtest::Press(W(), middle);
    wtest::Move(W(), middle + QPoint(10, 0), Qt::LeftButton);
    EXPECT_EQ(hist.drag_offset, 10);
    wtest::Move(W(), {-40, 50}, Qt::LeftButton);
    // The offset is the pointer's x minus the x of the press, and it is not held to the window's
    // edges.
    EXPECT_EQ(hist.drag_offset, -40 - middle.x());
    wtest::Release(W(), {-40, 50});
    EXPECT_EQ(hist.dragged_zone, -1);
    EXPECT_EQ(hist.hovered_zone, -1);
    // In order: hover, drag start, two drags, drag end, and a second hover message because the
    // release left the pointer over no zone.
    EXPECT_EQ(Entries("panel"), (Seq{"panel USER+21", "panel USER+22", "panel USER+24", "panel USER+24",
                                     "panel USER+23", "panel USER+21"}));
}

TEST_F(HistogramWindow, ZonesCoverTheirShareOfTheToneRange) {
    hist.ToneZonesEnabled = true;
    for (UINT dpi : {96u, 144u}) {
        SCOPED_TRACE(dpi);
        // From the second round on, the windows of the previous DPI must go before Open can create
        // new ones.
        if (hist.m_hWnd) hist.DestroyWindow();
        if (top.m_hWnd) TearDown();
        Open(dpi);
        const int x = hist.plot.left, w = hist.plot.right - hist.plot.left;
        EXPECT_EQ(hist.zones[0].left, x);
        const double shares[5][2] = {{0, .1}, {.1, .3}, {.3, .7}, {.7, .9}, {.9, 1}};
        for (int z = 0; z < 5; ++z) {
            // The inner edges fall on fractions of a pixel, hence the tolerance. In a plot 200
            // pixels wide they would lie 20, 60, 140 and 180 past its left edge.
            EXPECT_NEAR(hist.zones[z].left, x + shares[z][0] * w, 1.5) << z;
            EXPECT_NEAR(hist.zones[z].right, x + shares[z][1] * w, 1.5) << z;
        }
    }
}

TEST_F(HistogramWindow, AutoButtonClicksOnlyWhenReleasedOnIt) {
    hist.ShowAutoButton = true;
    Open();
    const QPoint on = Centre(hist.auto_button);
    wtest::Move(W(), on);
    wtest::Press(W(), on);
    wtest::Release(W(), on);
    wtest::Move(W(), on);
    wtest::Press(W(), on);
    wtest::Move(W(), {250, 120}, Qt::LeftButton);
    wtest::Release(W(), {250, 120});
    // Two presses but a single message: the second one was released away from the button.
    EXPECT_EQ(Entries("panel"), Seq{"panel USER+25"});
}

QImage Shot(CWnd& w) { return w.GetWidget()->grab().toImage(); }

TEST_F(HistogramWindow, HighlightTriangleTakesTheClippingColour) {
    hist.ShowClippingToggles = true;
    Open();
    // Only green and blue pixels at 255: cyan at value 0.85; hovered, the value doubles
    // and every channel saturates.
    ImageProcess::HISTOGRAM h;
    // Red has pixels only in bin 100, so it adds nothing to the colour of the upper end.
    MakeHistogram(h, 64000, {{HISTOGRAM_GREEN, 255, 100}, {HISTOGRAM_BLUE, 255, 100}, {HISTOGRAM_RED, 100, 100}});
    hist.UpdateHistogramImage(h, 7, false);
    const auto& t = hist.highlight_toggle;
    const QPoint inside{(t.left + t.right) / 2, t.bottom - 4};
    // 0.85 * 255 is 216.75, which rounds to 217; red stays 0, also when hovered.
    EXPECT_EQ(QColor(Shot(hist).pixel(inside)), QColor(0, 217, 217));
    wtest::Move(W(), inside);
    EXPECT_EQ(QColor(Shot(hist).pixel(inside)), QColor(0, 255, 255));
}

TEST_F(HistogramWindow, ThePictureFillsThePlot) {
    Open();
    ImageProcess::HISTOGRAM h;
    // Six neighbouring bins are filled, so that the column probed stays red even if scaling the
    // picture to the plot shifts or blends it slightly.
    MakeHistogram(h, 64000, {{HISTOGRAM_RED, 124, 1000}, {HISTOGRAM_RED, 125, 1000}, {HISTOGRAM_RED, 126, 1000},
                             {HISTOGRAM_RED, 127, 1000}, {HISTOGRAM_RED, 128, 1000}, {HISTOGRAM_RED, 129, 1000}});
    hist.UpdateHistogramImage(h, 7, false);
    const QImage image = Shot(hist);
    // This maps bin 127 of 256 to the plot; multiplying first keeps the fraction that an early
    // integer division would lose.
    const int x = hist.plot.left + (hist.plot.right - hist.plot.left) * 127 / 256;
    const QColor red(image.pixel(x, hist.plot.bottom - 5));
    EXPECT_EQ(red, QColor(0xE6, 0x46, 0x46));
    EXPECT_NE(QColor(image.pixel(hist.plot.left + 20, hist.plot.bottom - 5)), red);
}

}  // namespace
