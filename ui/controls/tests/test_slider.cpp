// The slider: its range rules, the WM_HSCROLL sequences of every kind of input (tables of
// input and the messages the parent gets), positions beyond the 16-bit field, its metrics
// at 96 and 144 DPI and its colour ramps on screen.
#include <QImage>
#include <QWidget>
#include <cmath>
#include <functional>

#include "ui/controls/slider.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
using LVCTRL::CSlider;
using wtest::DoubleClickEvent;
using wtest::Move;
using wtest::Press;
using wtest::Release;
using wtest::Wheel;

// Each row gives a setter call and the range that must come out of it. An empty or reversed range
// becomes minimum .. minimum + 1. The step is held between 1 and the range's width, so 500 in -100
// .. 100 becomes 200. Decimals stop at 2: 0.001 times 100 is 0.1, which rounds to 0 and is raised
// to 1. Ties round to even, -2.5 to -2 and 3.5 to 4. The default is 0 where the range holds it,
// else the minimum, as 10 in 10 .. 200.
TEST(SliderRange, RangesAreRepairedAndScaled) {
    struct Case {
        const char* name;
        std::function<void(CSlider&)> set;
        int minimum, maximum, step, decimals;
        double scale;
        int default_value;
    } cases[] = {
        {"two decimals", [](CSlider& s) { s.SetRange(-5, 5, 0.1, 2); }, -500, 500, 10, 2, 100, 0},
        {"empty range", [](CSlider& s) { s.SetRange(0, 0, 1, 0); }, 0, 1, 1, 0, 1, 0},
        {"range without zero", [](CSlider& s) { s.SetRangeUnits(10, 200, 5, 0); }, 10, 200, 5, 0, 1, 10},
        {"step beyond the range", [](CSlider& s) { s.SetRangeUnits(-100, 100, 500, 0); }, -100, 100, 200, 0, 1, 0},
        {"five decimals", [](CSlider& s) { s.SetRange(0, 1, 0.001, 5); }, 0, 100, 1, 2, 100, 0},
        {"maximum below minimum", [](CSlider& s) { s.SetRangeUnits(50, -50, 1, 0); }, 50, 51, 1, 0, 1, 50},
        {"ties to even", [](CSlider& s) { s.SetRange(-2.5, 3.5, 0.5, 0); }, -2, 4, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CSlider s;
        // 70 is written straight into the field, so it lies inside -500 .. 500 but outside 0 .. 1,
        // 50 .. 51 and -2 .. 4. In those rows the setter itself has to pull the position in.
        s.position = 70;
        c.set(s);
        EXPECT_EQ(s.minimum, c.minimum) << c.name;
        EXPECT_EQ(s.maximum, c.maximum) << c.name;
        EXPECT_EQ(s.step, c.step) << c.name;
        EXPECT_EQ(s.decimals, c.decimals) << c.name;
        EXPECT_EQ(s.scale, c.scale) << c.name;
        EXPECT_EQ(s.default_value, c.default_value) << c.name;
        EXPECT_GE(s.position, s.minimum) << c.name;
        EXPECT_LE(s.position, s.maximum) << c.name;
    }
}

// A slider of range -100 .. 100 across the host, 202 pixels wide so that one unit is a
// pixel: the thumb of position p starts at x = p + 100.
class SliderInput : public Host {
public:
    CSlider slider;
    void SetUp() override {
        Open();
        // The extra 13 is the thumb's width at 96 DPI. The travel is the width less the thumb and
        // one more pixel, spread over 201 positions: (215 - 13 - 1) / 201 = 1 pixel a unit. The
        // assert below guards this, since XOf and the expected positions rest on it.
        ASSERT_TRUE(slider.Create(10, 20, 202 + 13, &panel, 2000));
        slider.SetRangeUnits(-100, 100, 5, 0);
        ASSERT_FLOAT_EQ(slider.pixels_per_unit, 1.0f);
        Log().clear();
    }
    QWidget* W() { return slider.GetWidget(); }
    // The client x of the thumb's centre for a position, and the thumb's middle row.
    int XOf(int p) { return p + 100 + 6; }
    int Y() { return slider.thumb.y + slider.thumb.height / 2; }
};

// In the expected strings 5 is TB_THUMBTRACK and 8 is TB_ENDTRACK, followed by the position
// carried in the message. The rows share one slider, so each must leave it without a drag or a
// capture for the next.
TEST_F(SliderInput, PointerSequences) {
    struct Case {
        const char* name;
        int start;
        std::function<void(SliderInput&)> input;
        Seq messages;
        int end;
    } cases[] = {
        {"press beside the thumb: the old position, then the new", 0,
         [](SliderInput& t) {
             // XOf(30) is 136, while the thumb of position 0 covers 100 .. 112. The press centres
             // the thumb on the pointer, and the old position goes out first so that a parent can
             // remember the value before the change.
             Press(t.W(), {t.XOf(30), t.Y()});
             Release(t.W(), {t.XOf(30), t.Y()});
         },
         {"HSCROLL 5 0", "HSCROLL 5 30", "HSCROLL 8 30"}, 30},
        {"press on the thumb: once, no move", 10,
         [](SliderInput& t) {
             // Three pixels right of the centre is still on the thumb (110 .. 122). The grip's
             // distance from the centre is kept, so the position stays 10 instead of jumping to
             // 13.
             Press(t.W(), {t.XOf(10) + 3, t.Y()});
             Release(t.W(), {t.XOf(10) + 3, t.Y()});
         },
         {"HSCROLL 5 10", "HSCROLL 8 10"}, 10},
        {"click beside the thumb", 0,
         [](SliderInput& t) {
             Press(t.W(), {t.XOf(-40), t.Y()});
             Release(t.W(), {t.XOf(-40), t.Y()});
         },
         {"HSCROLL 5 0", "HSCROLL 5 -40", "HSCROLL 8 -40"}, -40},
        {"drag of the thumb: one begin, a change per new position, one end", 0,
         [](SliderInput& t) {
             // The thumb is held 2 pixels right of its centre, and the later points carry the same
             // 2, so they stand for exactly 5 and 12.
             Press(t.W(), {t.XOf(0) + 2, t.Y()});
             Move(t.W(), {t.XOf(5) + 2, t.Y()}, Qt::LeftButton);
             Move(t.W(), {t.XOf(5) + 2, t.Y() + 3}, Qt::LeftButton);  // same position: nothing
             Move(t.W(), {t.XOf(12) + 2, t.Y()}, Qt::LeftButton);
             Release(t.W(), {t.XOf(12) + 2, t.Y()});
         },
         {"HSCROLL 5 0", "HSCROLL 5 5", "HSCROLL 5 12", "HSCROLL 8 12"}, 12},
        {"a release away from the last move takes its own position", 0,
         [](SliderInput& t) {
             Press(t.W(), {t.XOf(0) + 2, t.Y()});
             Move(t.W(), {t.XOf(20) + 2, t.Y()}, Qt::LeftButton);
             // The release is one pixel back from the last move, so a change to 19 must go out
             // before the end message. Without it the end would carry a position the parent never
             // heard as a change.
             Release(t.W(), {t.XOf(19) + 2, t.Y()});
         },
         {"HSCROLL 5 0", "HSCROLL 5 20", "HSCROLL 5 19", "HSCROLL 8 19"}, 19},
        {"drag past the end stops at the maximum", 90,
         [](SliderInput& t) {
             Press(t.W(), {t.XOf(90), t.Y()});
             Move(t.W(), {t.XOf(90) + 400, t.Y()}, Qt::LeftButton);
             // The position is already held at 100, so going further out is no new position and
             // adds no message.
             Move(t.W(), {t.XOf(90) + 500, t.Y()}, Qt::LeftButton);
             Release(t.W(), {t.XOf(90) + 500, t.Y()});
         },
         {"HSCROLL 5 90", "HSCROLL 5 100", "HSCROLL 8 100"}, 100},
        {"double click: old, default, end; its release another end", 37,
         [](SliderInput& t) {
             const QPoint p(t.XOf(37), t.Y());
             Press(t.W(), p);
             Release(t.W(), p);
             // The second press begins a drag again and reports 37. The double click then resets
             // to the default 0 and ends, and the release that follows sends an end of its own, so
             // receivers must put up with two ends in a row.
             Press(t.W(), p, Qt::LeftButton, 100);
             DoubleClickEvent(t.W(), p);
             Release(t.W(), p);
         },
         {"HSCROLL 5 37", "HSCROLL 8 37", "HSCROLL 5 37", "HSCROLL 5 0", "HSCROLL 8 0", "HSCROLL 8 0"}, 0},
        {"a release without a press still ends", 4,
         [](SliderInput& t) { Release(t.W(), {t.XOf(50), t.Y()}); },
         {"HSCROLL 8 4"}, 4},
    };
    for (const Case& c : cases) {
        // The position is set before the log is cleared, so only messages caused by the input are
        // compared.
        slider.SetPos(c.start);
        Log().clear();
        c.input(*this);
        EXPECT_EQ(Entries(), c.messages) << c.name;
        EXPECT_EQ(slider.position, c.end) << c.name;
        EXPECT_FALSE(slider.dragging) << c.name;
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.name;
    }
}

// When another window takes the capture, the slider must end its drag at that moment, because the
// button's release will go to the new owner. The parent gets exactly one end, and the position
// stays 0.
TEST_F(SliderInput, LosingTheCaptureEndsADragOnce) {
    wtest::Recorder other{"other"};
    ASSERT_TRUE(other.CreateChild(&panel, {300, 0, 320, 20}, 9));
    Press(W(), {XOf(0), Y()});
    EXPECT_TRUE(slider.dragging);
    other.SetCapture();
    EXPECT_FALSE(slider.dragging);
    EXPECT_EQ(CWnd::GetCapture(), &other);  // the slider did not release the new owner's capture
    Release(other.GetWidget(), {1, 1});
    EXPECT_EQ(Entries("HSCROLL"), (Seq{"HSCROLL 5 0", "HSCROLL 8 0"}));
    // The recorder is a local and still owns the capture, so it is given up before the recorder
    // goes out of scope.
    CWnd::ReleaseCapture();
}

// With a step of 5, a notch that would cross zero stops there: 3 - 5 = -2 becomes 0, and only the
// next notch reaches -5. At the upper end 98 + 5 = 103 is held at 100. Wheel steps send changes
// without an end message, so a parent cannot wait for one.
TEST_F(SliderInput, WheelAndKeys) {
    struct Case {
        const char* name;
        int start;
        std::function<void(SliderInput&)> input;
        Seq messages;
    } cases[] = {
        {"a notch down across zero lands on 0", 3, [](SliderInput& t) { Wheel(t.W(), {20, 5}, -120); }, {"HSCROLL 5 0"}},
        {"the next notch goes on by the step", 0, [](SliderInput& t) { Wheel(t.W(), {20, 5}, -120); }, {"HSCROLL 5 -5"}},
        {"a notch up across zero lands on 0", -3, [](SliderInput& t) { Wheel(t.W(), {20, 5}, 120); }, {"HSCROLL 5 0"}},
        {"a notch up at the maximum", 98, [](SliderInput& t) { Wheel(t.W(), {20, 5}, 120); }, {"HSCROLL 5 100"}},
        {"a touchpad's small deltas step once a whole notch", 10,
         [](SliderInput& t) {
             // Five deltas of -30 make -150. The fourth completes a notch of 120 and steps once,
             // from 10 to 5; the fifth leaves -30 over. The next row's two upward notches must
             // still give two steps, so that remainder may not count against them.
             for (int i = 0; i < 5; ++i) Wheel(t.W(), {20, 5}, -30);
         },
         {"HSCROLL 5 5"}},
        {"no end after the wheel", 10,
         [](SliderInput& t) {
             Wheel(t.W(), {20, 5}, 120);
             Wheel(t.W(), {20, 5}, 120);
         },
         {"HSCROLL 5 15", "HSCROLL 5 20"}},
        {"arrows move one unit, not the step", 10,
         [](SliderInput& t) {
             QTest::keyClick(t.W(), Qt::Key_Right);
             QTest::keyClick(t.W(), Qt::Key_Up);
             QTest::keyClick(t.W(), Qt::Key_Left);
             QTest::keyClick(t.W(), Qt::Key_Down);
             QTest::keyClick(t.W(), Qt::Key_Down);
         },
         {"HSCROLL 5 11", "HSCROLL 5 12", "HSCROLL 5 11", "HSCROLL 5 10", "HSCROLL 5 9"}},
        {"up at the maximum still reports", 100, [](SliderInput& t) { QTest::keyClick(t.W(), Qt::Key_Up); },
         {"HSCROLL 5 100"}},
        {"other keys go by", 10, [](SliderInput& t) { QTest::keyClick(t.W(), Qt::Key_A); }, {}},
    };
    slider.SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &slider);
    for (const Case& c : cases) {
        slider.SetPos(c.start);
        Log().clear();
        c.input(*this);
        EXPECT_EQ(Entries(), c.messages) << c.name;
    }
}

// Positions beyond the 16-bit field: the slider keeps them whole; only the message's high
// word wraps, so receivers read the slider.
TEST_F(SliderInput, PositionsBeyondTheSixteenBitField) {
    // The travel is 1014 - 13 - 1 = 1000 pixels for 100001 positions, about 100 units a pixel.
    slider.MoveWindow(10, 20, 1000 + 13 + 1, 16);
    slider.SetRangeUnits(-50000, 50000, 1000, 0);
    for (int p : {-50000, -32769, -32768, -20, 0, 32767, 32768, 40000, 50000}) {
        // The slider is first moved off p, so the call under test is a real change for p = 0 too.
        slider.SetPos(p == 0 ? 1 : 0);
        slider.SetPos(p);
        EXPECT_EQ(slider.position, p);
        Log().clear();
        Wheel(W(), {20, 5}, 120);
        // The step of 1000 is held at the maximum, and a crossing of zero stops at 0: -20 + 1000 =
        // 980 becomes 0. At 50000 the notch moves nothing but still sends its message.
        const int expected = std::min(p + 1000, 50000);
        EXPECT_EQ(slider.position, p < 0 && expected > 0 ? 0 : expected) << p;
        // The cast repeats the wrap of the high word: 40000 steps to 41000, which the message
        // shows as 41000 - 65536 = -24536.
        EXPECT_EQ(Entries(), Seq{"HSCROLL 5 " + std::to_string(static_cast<short>(slider.position))}) << p;
    }
    // A negative position travels as its two's complement, -20 as 0xFFEC.
    slider.SetPos(-21);
    WPARAM sent = 0;
    // The raw WPARAM is kept because the log shows the high word as a signed number. One key step
    // up goes from -21 to -20, and 65536 - 20 is 0xFFEC.
    panel.on[WM_HSCROLL] = [&](WPARAM wp, LPARAM) { sent = wp; };
    slider.SetFocus();
    QTest::keyClick(W(), Qt::Key_Up);
    EXPECT_EQ(HIWORD(sent), 0xFFECu);
    // A press across the whole range lands where the pointer is.
    Press(W(), {6 + 900, Y()});
    Release(W(), {6 + 900, Y()});
    // Pixel 900 of the travel is -50000 + 90000 = 40000. One pixel covers about 100 units, hence
    // the tolerance.
    EXPECT_NEAR(slider.position, -50000 + 900 * 100, 100);
}

TEST_F(SliderInput, HoverHighlightsTheLinksAndLeavingHandsTheFocusBack) {
    // Stands in for a linked label or edit and records each highlight call, so a repeated one
    // would show. The second move inside the slider must add nothing.
    struct Link : LVCTRL::IConnectedCtrl {
        std::vector<int> hots;
        void SetHot(int on) override { hots.push_back(on); }
    } link;
    slider.Connect(&link, false);
    Move(W(), {30, 5});
    Move(W(), {40, 5});
    EXPECT_EQ(link.hots, std::vector<int>{1});
    Move(panel.GetWidget(), {5, 5});
    // The pending events are handled first, so that the slider has learnt that the pointer left.
    wtest::Pump();
    EXPECT_EQ(link.hots, (std::vector<int>{1, 0}));
}

using SliderMetrics = Host;

// The thumb is twice the margin plus 1, not a scaled 13: 19 at 144 DPI and 25 at 192. It stays odd
// and so has a middle pixel.
TEST_F(SliderMetrics, ScaleWithTheDpi) {
    struct Case {
        UINT dpi;
        int height, margin, thumb, track;
    } cases[] = {{96, 16, 6, 13, 4}, {144, 24, 9, 19, 6}, {192, 32, 12, 25, 8}};
    for (const Case& c : cases) {
        Open(c.dpi);
        CSlider s;
        ASSERT_TRUE(s.Create(0, 0, 200, &panel, 5));
        RECT r{};
        s.GetClientRect(&r);
        EXPECT_EQ(r.bottom, c.height) << c.dpi;
        EXPECT_EQ(s.margin, c.margin) << c.dpi;
        EXPECT_EQ(s.thumb_size, c.thumb) << c.dpi;
        EXPECT_EQ(s.track_height, c.track) << c.dpi;
        EXPECT_EQ(s.thumb.y, (c.height - c.thumb) / 2) << c.dpi;
        // The single pixel held back from the travel scales as well, rounded: 1 at 96 DPI, 2 at
        // 144 (1.5 rounds away from zero) and 2 at 192.
        const int u = static_cast<int>(std::lround(c.dpi / 96.0));
        EXPECT_FLOAT_EQ(s.pixels_per_unit, float((200.0 - c.thumb - u) / 201)) << c.dpi;
        s.DestroyWindow();
        // Closes the host so that the next row can open it at another DPI. The test framework
        // calls TearDown once more after the body, so it has to bear a second call.
        TearDown();
    }
}

// The ramp spans the track: each stop's colour at the centre of its part, the first and
// last held to the ends; a kind out of range keeps the ramp; no ramp is the plain track.
TEST_F(SliderInput, ColourRampsOnTheTrack) {
    slider.MoveWindow(0, 0, 312, 16);  // track 300 pixels from x = 6
    slider.SetPos(-100);                // the thumb at the far left, beside no probe
    const auto pixel = [&](int x) {
        const QImage shot = W()->grab().toImage();
        return shot.pixelColor(x, (16 - slider.track_height) / 2 + 2);
    };
    // The two calls after this one pass kinds outside the valid range and must leave this ramp in
    // place.
    slider.SetTrackGradient(5);  // temperature: 323296 to 969632
    slider.SetTrackGradient(0);
    slider.SetTrackGradient(32);
    // Two stops split the 300 pixels into halves with centres at 75 and 225. Offsets 10 and 290
    // lie outside the centres, where the end colours are held, and 150 is halfway between them.
    // Offset 10 is also clear of the thumb, which covers the first 13 pixels.
    const QColor left = pixel(6 + 10), right = pixel(6 + 290), middle = pixel(6 + 150);
    EXPECT_NEAR(left.red(), 0x32, 2);
    EXPECT_NEAR(left.blue(), 0x96, 2);
    EXPECT_NEAR(right.red(), 0x96, 2);
    EXPECT_NEAR(right.blue(), 0x32, 2);
    EXPECT_NEAR(middle.red(), (0x32 + 0x96) / 2, 3);
    // Each of the seven parts is about 43 pixels wide, so the fourth is centred at 150. The last
    // centre is near 279, which makes offset 298 plain end colour and allows an exact comparison.
    slider.SetTrackGradient(4);  // seven hue stops: the fourth (00BFBF) in the middle
    const QColor cyan = pixel(6 + 150);
    EXPECT_LE(cyan.red(), 3);
    EXPECT_NEAR(cyan.green(), 0xBF, 2);
    EXPECT_NEAR(cyan.blue(), 0xBF, 2);
    EXPECT_EQ(pixel(6 + 298), QColor(0xBF, 0, 0));  // held at the ends
    CSlider plain;
    ASSERT_TRUE(plain.Create(0, 30, 312, &panel, 2001));
    const QColor track = plain.GetWidget()->grab().toImage().pixelColor(100, (16 - 4) / 2 + 2);
    // Theme colour 37 is a half-transparent black over the background (18).
    const ThemeColorTable& colors = GetThemeColorTable();
    const D2D1_COLOR_F fill = colors.data[37], back = colors.data[18];
    // The expected red is the fill laid over the background by its alpha; the tolerance of 1
    // allows for rounding in the blend.
    EXPECT_NEAR(track.red(), std::lround((fill.r * fill.a + back.r * (1 - fill.a)) * 255), 1);
}

}  // namespace
