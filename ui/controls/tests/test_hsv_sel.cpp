// The HSV field: where a press lands on the disc and the strip, the limits of SetHSV,
// which picture each drag rebuilds, the notifications, and the disc as drawn.
#include <QImage>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "ui/controls/hsv_canvas.h"
#include "ui/controls/hsv_sel_ctrl.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;

TEST(HsvCanvas, DiscPositionsGiveHueAndSaturation) {
    const int n = 258;
    // Positions are measured from the centre with y growing downwards, and r = 129 is the distance
    // of full saturation.
    const double r = n / 2.0;
    const struct {
        double dx, dy, hue, saturation;
    } cases[] = {
        {0, 0, 90, 0},          // the centre
        {0, -r, 0, 1},          // top: red, hue grows clockwise
        {r / 2, 0, 90, 0.5},    // right, half way
        {0, r, 180, 1},         // bottom
        {-r, 0, 270, 1},        // left
        {r, r, 135, 1},         // a corner outside the disc: full saturation
        {-r, -r, 315, 1},
    };
    for (const auto& c : cases) {
        double hue, saturation;
        // At (r / 2, 0) the distance is 64.5 of 129, so the saturation is 0.5. The corner (r, r)
        // lies beyond the edge: its saturation is held at 1 while its direction still gives the
        // hue, 135. The centre has no direction and yields 90, like the right side.
        LVCTRL::DiscPointToHueSaturation(c.dx, c.dy, n, hue, saturation);
        EXPECT_DOUBLE_EQ(hue, c.hue) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(saturation, c.saturation) << c.dx << "," << c.dy;
    }
}

TEST(HsvCanvas, StripRowsAndValues) {
    const int n = 258;
    EXPECT_EQ(LVCTRL::StripRowToValue(-20, n), 1.0);
    EXPECT_EQ(LVCTRL::StripRowToValue(0, n), 1.0);
    // The second row is 255.5 / 256, about 0.998. The first and last rows give exactly 1 and 0,
    // and rows beyond them are held there.
    EXPECT_DOUBLE_EQ(LVCTRL::StripRowToValue(1, n), (n - 2.5) / (n - 2));
    EXPECT_EQ(LVCTRL::StripRowToValue(n - 1, n), 0.0);
    EXPECT_EQ(LVCTRL::StripRowToValue(n + 40, n), 0.0);
    // Going from row to value and back must return the same row, or the marker would not sit where
    // the user pressed.
    for (int a = 0; a < n; a += 7) EXPECT_EQ(LVCTRL::ValueToStripRow(LVCTRL::StripRowToValue(a, n), n), a) << a;
}

TEST(HsvCanvas, PicturesHoldTheirColours) {
    // An odd size puts one pixel exactly on the centre, at (4, 4).
    const int n = 9;
    std::vector<uint8_t> disc(n * n * 4), strip(n * 4);
    LVCTRL::BuildHsvDisc(disc.data(), n * 4, n, 1.0);
    const auto px = [&](int x, int y) { return disc.data() + (y * n + x) * 4; };
    EXPECT_EQ(px(4, 0)[2], 255);  // top centre: red, nearly saturated (4 of 4.5 pixels out)
    // Saturation 4 / 4.5 leaves a ninth of 255 for green and blue: 28.3, stored as 28.
    EXPECT_EQ(px(4, 0)[1], 28);
    EXPECT_EQ(px(4, 0)[0], 28);
    EXPECT_EQ(px(4, 4)[0], 255);  // the centre: white
    EXPECT_EQ(px(4, 4)[2], 255);
    EXPECT_EQ(px(0, 0)[3], 0);  // a corner outside the disc: transparent
    LVCTRL::BuildValueStrip(strip.data(), 4, n, 120, 1);
    EXPECT_EQ(strip[1], 255);          // top: full green
    EXPECT_EQ(strip[(n - 1) * 4 + 1], 0);  // bottom: black
    // The black end is still opaque; only the outside of the disc is transparent.
    EXPECT_EQ(strip[(n - 1) * 4 + 3], 255);
}

class HsvField : public Host {
public:
    LVCTRL::CHSVSelCtrl field;
    void Open(UINT dpi = 96) {
        Host::Open(dpi, {600, 500});
        // Only a position is given: the field works out its own size from the DPI.
        ASSERT_TRUE(field.Create(10, 10, &panel, 1000, &ImageProcess::ColorProfile::GetBuiltinProfile(0)));
        Log().clear();
    }
    QWidget* W() { return field.GetWidget(); }
};

TEST_F(HsvField, SetHsvLimitsItsInput) {
    Open();
    const struct {
        // A hue of 360 or more does not wrap round, so 400 gives 0 and not 40; a negative one
        // gives 0 too. Saturation and value are held between 0 and 1, and not-a-number becomes 0
        // in all three.
        double h, s, v, hue, saturation, value;
    } cases[] = {
        {400, 2, -1, 0, 1, 0}, {360, 0.5, 0.5, 0, 0.5, 0.5}, {-10, 0, 1, 0, 0, 1},
        {std::nan(""), std::nan(""), std::nan(""), 0, 0, 0}, {359.5, 0.25, 0.75, 359.5, 0.25, 0.75},
    };
    for (const auto& c : cases) {
        field.SetHSV(c.h, c.s, c.v);
        EXPECT_EQ(field.hue, c.hue) << c.h;
        EXPECT_EQ(field.saturation, c.saturation) << c.s;
        EXPECT_EQ(field.value, c.value) << c.v;
    }
    EXPECT_TRUE(Entries().empty());  // SetHSV tells no one
}

TEST_F(HsvField, DraggingTheStripSetsTheValueAndRebuildsOnlyTheDisc) {
    Open();
    field.SetHSV(0, 1, 0.5);
    // The counts are taken after SetHSV, so that pictures built for the starting colour do not
    // enter the comparison.
    const int discs = field.disc_builds, strips = field.strip_builds;
    const QPoint on_strip{(field.strip.left + field.strip.right) / 2, field.strip.top + 50};
    wtest::Press(W(), on_strip);
    EXPECT_DOUBLE_EQ(field.value, LVCTRL::StripRowToValue(50, field.n));
    wtest::Move(W(), {on_strip.x(), field.strip.top - 30}, Qt::LeftButton);
    EXPECT_EQ(field.value, 1.0);
    wtest::Move(W(), {on_strip.x(), field.strip.bottom + 30}, Qt::LeftButton);
    EXPECT_EQ(field.value, 0.0);
    wtest::Release(W(), {on_strip.x(), field.strip.bottom + 30});
    // With a drag still active, this position would set the value to 1, so the 0 below shows that
    // the release ended it.
    wtest::Move(W(), {on_strip.x(), field.strip.top});  // no drag: nothing changes
    EXPECT_EQ(field.value, 0.0);
    // One rebuild each for the press and the two moves. The disc is painted at the current value,
    // while the strip runs through all values and depends only on hue and saturation.
    EXPECT_EQ(field.disc_builds, discs + 3);
    EXPECT_EQ(field.strip_builds, strips);
    EXPECT_EQ(Entries(), (Seq{"NOTIFY 1000 129", "NOTIFY 1000 129", "NOTIFY 1000 129"}));
}

TEST_F(HsvField, DraggingTheDiscSetsHueAndSaturationAndRebuildsOnlyTheStrip) {
    Open(144);
    field.SetHSV(0, 0, 1);
    const int discs = field.disc_builds;
    // The disc is n pixels wide, so its middle lies at (n - 1) / 2: pixel 193 for the 387 pixels
    // at 144 DPI.
    const double c = (field.n - 1) / 2.0;
    const QPoint top{field.disc.left + int(c), field.disc.top};
    wtest::Press(W(), top);
    EXPECT_NEAR(field.hue, 0, 0.5);
    // A pixel is judged by its middle, which in the top row lies slightly inside the edge: 193 /
    // 193.5 is about 0.997.
    EXPECT_NEAR(field.saturation, 1, 0.01);
    wtest::Move(W(), {field.disc.right + 200, field.disc.top + int(c)}, Qt::LeftButton);  // far right, outside
    EXPECT_NEAR(field.hue, 90, 0.5);
    EXPECT_EQ(field.saturation, 1.0);
    wtest::Release(W(), {field.disc.right + 200, field.disc.top + int(c)});
    // Hue and saturation leave the disc's picture as it is, since it already shows all of them.
    EXPECT_EQ(field.disc_builds, discs);
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(HsvField, TheDiscIsDrawnAtTheValue) {
    Open();
    field.SetHSV(0, 0, 1);
    // Six rows below the top the saturation is about 0.95, so green is near 13, well under the
    // limit of 40 used below.
    const QPoint near_top{field.disc.left + field.n / 2, field.disc.top + 6};
    EXPECT_EQ(QColor(field.GetWidget()->grab().toImage().pixel(near_top)).red(), 255);
    EXPECT_LT(QColor(field.GetWidget()->grab().toImage().pixel(near_top)).green(), 40);
    field.SetHSV(0, 0, 0.5);
    // Half of 255 is 127.5, which is rounded up.
    EXPECT_EQ(QColor(field.GetWidget()->grab().toImage().pixel(near_top)).red(), 128);
}

TEST_F(HsvField, TheSelectionCircleStandsOutFromTheColourUnderIt) {
    Open();
    // At the centre of the disc: a light colour gets a dark circle, a dark colour a light one.
    const int c = field.disc.left + (field.n - 1) / 2, r = field.disc.top + (field.n - 1) / 2;
    // With saturation 0 the selection sits at the disc's centre, so its ring passes three pixels
    // to the right while the centre itself shows the colour beneath.
    const QPoint on_ring{c + 3, r}, inside{c, r};
    field.SetHSV(0, 0, 1);
    QImage image = field.GetWidget()->grab().toImage();
    EXPECT_LT(qGray(image.pixel(on_ring)), qGray(image.pixel(inside)) - 60);
    // A value of 0.2 makes the centre a grey of about 51, dark enough for the circle to turn
    // light.
    field.SetHSV(0, 0, 0.2);
    image = field.GetWidget()->grab().toImage();
    EXPECT_GT(qGray(image.pixel(on_ring)), qGray(image.pixel(inside)) + 60);
}

TEST_F(HsvField, SizesFollowTheDpi) {
    for (UINT dpi : {96u, 144u}) {
        SCOPED_TRACE(dpi);
        // The windows of the first DPI are taken down before Open creates them again.
        if (top.m_hWnd) TearDown();
        Open(dpi);
        ThemeFontSet* fs = GetThemeFontSet(dpi, dpi);
        const SIZE preferred = LVCTRL::CHSVSelCtrl::GetPreferredSize(fs);
        RECT r{};
        field.GetClientRect(&r);
        EXPECT_EQ(r.right, preferred.cx);
        EXPECT_EQ(r.bottom, preferred.cy);
        // 387 is 258 * 1.5, the ratio of 144 to 96 DPI.
        EXPECT_EQ(field.n, dpi == 96 ? 258 : 387);
        EXPECT_LE(field.marker.right, r.right);
        field.MoveWindow(10, 10, 50, 50, TRUE);  // a foreign size is refused
        field.GetClientRect(&r);
        EXPECT_EQ(r.right, preferred.cx);
    }
}

}  // namespace
