// The image window's everyday tools: the navigator's click zoom, wheel, keys and
// drags; the pixel readout (SamplePixels and the pixel-info tool); the hot areas
// and the texts over the picture.
#include <QApplication>
#include <cmath>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageview/hot_area_tool.h"
#include "imageview/navigator_tool.h"
#include "imageview/pixel_info_tool.h"
#include "imageview/show_text_tool.h"
#include "imageview/tests/imgwnd_host.h"

namespace {

using namespace ivtest;
using namespace LVCTRL::ImgView;
using LVCTRL::IMGWND_TOOL::CHotAreaTool;
using LVCTRL::IMGWND_TOOL::CNavigator;
using LVCTRL::IMGWND_TOOL::CPixelInfoTool;
using LVCTRL::IMGWND_TOOL::CShowTextTool;
using LVCTRL::IMGWND_TOOL::PIXEL_INFO;

// Press and release at one point, with no move between them, which is what tells a click from a
// drag. On the release the left button is the one that changed but is no longer among the buttons
// held, as Qt reports it.
void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    wtest::SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, 1000, mods);
    wtest::SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, 10, mods);
}

// Runs the navigator on a 6000 x 4500 picture in a 1000 x 800 client. The fitted scale is 980 /
// 6000, about 0.163, so the picture covers 980 x 735 pixels and leaves a strip of some 32 pixels
// above and below.
class Navigator : public Host {
protected:
    CNavigator nav;
    void SetUp() override {
        Open(1000, 800);
        ASSERT_EQ(wnd.SetImage(Image(6000, 4500, 3, 1), nullptr, nullptr, nullptr), 1);
        wnd.AddTool(&nav);
    }
    void TearDown() override {
        // nav is a member of this fixture and is destroyed before the Host part, so the window
        // must drop its pointer to it first.
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    // The image point under a client point.
    std::pair<double, double> Under(QPoint p) const {
        // Used with ExpectAt: a test takes the point before it acts, then checks that the same
        // image point is still under the pointer.
        double x, y;
        wnd.ClientToImage(p.x(), p.y(), &x, &y);
        return {x, y};
    }
    // The image point lies within a client pixel of p.
    void ExpectAt(std::pair<double, double> image_point, QPoint p) const {
        double cx, cy;
        wnd.ImageToClient(image_point.first, image_point.second, &cx, &cy);
        EXPECT_LE(std::abs(cx - p.x()), 1.0);
        EXPECT_LE(std::abs(cy - p.y()), 1.0);
    }
};

// The rows are one sequence, not separate cases: each starts in the mode the last one left, and
// the navigator remembers what a click should return to. Moving or removing a row changes what the
// later ones expect. off_image lies in the strip above the fitted picture.
TEST_F(Navigator, ClicksToggleBetweenTheWholePictureAndACloseViewAboutThePointer) {
    const QPoint on_image(300, 250), off_image(500, 5);
    const struct {
        const char* what;
        std::function<void()> act;
        int mode, step;
        bool anchored;
    } steps[] = {
        {"a click beside the fitted picture does nothing", [&] { Click(Widget(), off_image); }, ZOOM_FIT, -1, false},
        {"a click on the fitted picture goes to 1:1", [&] { Click(Widget(), on_image); }, ZOOM_ONE_TO_ONE, -1, true},
        {"a second click returns to fit", [&] { Click(Widget(), on_image); }, ZOOM_FIT, -1, false},
        {"1:4 chosen from fit", [&] { const int s = 4; wnd.SetZoom(ZOOM_STEP, &s, nullptr); }, ZOOM_STEP, 4, false},
        {"a click from a step returns to fit", [&] { Click(Widget(), on_image); }, ZOOM_FIT, -1, false},
        {"then a click returns to 1:4", [&] { Click(Widget(), on_image); }, ZOOM_STEP, 4, true},
        {"Ctrl and a click go to 1:1", [&] { Click(Widget(), on_image, Qt::ControlModifier); }, ZOOM_ONE_TO_ONE, -1, true},
        {"Shift and a click go to the step", [&] { Click(Widget(), on_image, Qt::ShiftModifier); }, ZOOM_STEP, 4, true},
        {"fill", [&] { wnd.SetZoom(ZOOM_FILL, nullptr, nullptr); }, ZOOM_FILL, -1, false},
        {"from fill a step that is closer", [&] { Click(Widget(), on_image); }, ZOOM_STEP, 4, true},
        {"and back to fill", [&] { Click(Widget(), on_image); }, ZOOM_FILL, -1, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken before the action, since afterwards the same client point shows another part of
        // the picture.
        const auto before = Under(on_image);
        s.act();
        EXPECT_EQ(wnd.zoom_mode, s.mode);
        // A step of -1 means that the row expects a mode without a step, so the index is not
        // looked at.
        if (s.step >= 0) EXPECT_EQ(wnd.step_index, s.step);
        if (s.anchored) ExpectAt(before, on_image);
    }
    // A small picture: close means 2:1.
    ASSERT_EQ(wnd.SetImage(Image(200, 100, 3, 1), nullptr, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_FIT, nullptr, nullptr);
    // The picture already stands at 1:1 when fitted, from (400, 350) to (600, 450), so neither 1:1
    // nor 1:4 would bring it closer. The click goes on to step 7, which is 2:1.
    Click(Widget(), QPoint(500, 400));
    EXPECT_EQ(wnd.zoom_mode, ZOOM_STEP);
    EXPECT_EQ(wnd.step_index, 7);

    nav.click_zoom = 0;
    Click(Widget(), QPoint(500, 400));
    EXPECT_EQ(wnd.zoom_mode, ZOOM_STEP) << "clicks without click zoom change nothing";
}

// One notch is a delta of 120 and scrolls 20 pixels. Smaller deltas are gathered until they make a
// notch: eight of 15 give 120 and one scroll. The start at 1000, 1000 is far from the limits, so
// no row is cut short.
TEST_F(Navigator, WheelScrollsOrZoomsByWholeNotches) {
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.SetScroll(1000, 1000);
    POINT screen{700, 200};
    // The wheel handler takes a screen position, unlike the click handler, so the client point is
    // converted first.
    wnd.ClientToScreen(&screen);
    const struct {
        const char* what;
        UINT flags;
        std::vector<short> deltas;
        int dx, dy;
    } scrolls[] = {
        {"forward scrolls up", 0, {120}, 0, -20},
        {"back scrolls down twice", 0, {-240}, 0, 40},
        {"with Shift, left", MK_SHIFT, {120}, -20, 0},
        {"touchpad steps make one notch", 0, {15, 15, 15, 15, 15, 15, 15, 15}, 0, -20},
        {"a part of a notch does nothing", 0, {60}, 0, 0},
    };
    for (const auto& s : scrolls) {
        SCOPED_TRACE(s.what);
        const int x = wnd.scroll_x, y = wnd.scroll_y;
        // Each event counts as handled, even one that only adds to an unfinished notch and scrolls
        // nothing.
        for (short d : s.deltas) EXPECT_EQ(nav.OnMouseWheel(s.flags, d, CPoint(screen)), 1);
        EXPECT_EQ(wnd.scroll_x - x, s.dx);
        EXPECT_EQ(wnd.scroll_y - y, s.dy);
    }
    // Ctrl: zoom about the pointer.
    nav.OnMouseWheel(0, -60, CPoint(screen));  // drop the half notch gathered above
    // Read after the half notch is cancelled, so that exactly one notch of zoom lies between this
    // point and the check.
    const auto before = Under({700, 200});
    nav.OnMouseWheel(MK_CONTROL, 120, CPoint(screen));
    EXPECT_EQ(wnd.zoom_mode, ZOOM_STEP);
    EXPECT_EQ(wnd.step_index, 7);
    ExpectAt(before, {700, 200});
}

// In fit mode a drag changes neither the scroll nor the mode, and its release must not be taken
// for a click, which would have zoomed to 1:1.
TEST_F(Navigator, DragPansOnlyWhenThereIsSomethingToPan) {
    QWidget* w = Widget();
    const int x = wnd.scroll_x, y = wnd.scroll_y;
    wtest::Press(w, {500, 400});
    wtest::Move(w, {400, 350}, Qt::LeftButton);
    wtest::Release(w, {400, 350});
    EXPECT_EQ(wnd.scroll_x, x) << "the whole picture is in view";
    EXPECT_EQ(wnd.zoom_mode, ZOOM_FIT) << "a drag is no click";

    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.SetScroll(1500, 1000);
    const struct {
        Qt::MouseButton button;
    } buttons[] = {{Qt::LeftButton}, {Qt::RightButton}};
    for (const auto& b : buttons) {
        const int sx = wnd.scroll_x, sy = wnd.scroll_y;
        wtest::Press(w, {500, 400}, b.button);
        wtest::Move(w, {450, 380}, b.button);
        // The second move checks that the pan adds up over several moves: 50 and 50 across, 20 and
        // 30 down. The picture follows the pointer, so dragging left by 100 raises the scroll by
        // 100.
        wtest::Move(w, {400, 350}, b.button);
        wtest::Release(w, {400, 350}, b.button);
        EXPECT_EQ(wnd.scroll_x, sx + 100);
        EXPECT_EQ(wnd.scroll_y, sy + 50);
    }
}

// A result of 1 means that the key was used up. The arrows return 1 and scroll 20 pixels. The zoom
// keys act but still return 0, so a caller that passes on unhandled keys lets others see them too.
TEST_F(Navigator, KeysScrollAndZoomButLeaveZoomKeysToOthers) {
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.SetScroll(1000, 1000);
    const struct {
        UINT key;
        int handled, dx, dy;
    } keys[] = {{VK_LEFT, 1, -20, 0}, {VK_RIGHT, 1, 20, 0}, {VK_UP, 1, 0, -20}, {VK_DOWN, 1, 0, 20}, {'A', 0, 0, 0}};
    for (const auto& k : keys) {
        const int x = wnd.scroll_x, y = wnd.scroll_y;
        EXPECT_EQ(nav.OnKeyDown(k.key, 1, 0), k.handled) << k.key;
        EXPECT_EQ(wnd.scroll_x - x, k.dx) << k.key;
        EXPECT_EQ(wnd.scroll_y - y, k.dy) << k.key;
    }
    EXPECT_EQ(nav.OnKeyDown(VK_ADD, 1, 0), 0);
    EXPECT_EQ(wnd.zoom_mode, ZOOM_STEP) << "plus zooms in";
    EXPECT_EQ(nav.OnKeyDown(VK_OEM_MINUS, 1, 0), 0);
    EXPECT_EQ(wnd.zoom_mode, ZOOM_ONE_TO_ONE) << "minus zooms out";
}

// While the flag is set each handler returns 0 and leaves the zoom mode alone, so the events stay
// free for others. The flag is cleared halfway to show that the same tool then works again.
TEST_F(Navigator, StandsAsideWhileTheViewIsLocked) {
    wnd.navigators_disabled = 1;
    const int mode = wnd.zoom_mode;
    EXPECT_EQ(nav.OnClick(0, CPoint(300, 250)), 0);
    EXPECT_EQ(nav.OnMouseWheel(MK_CONTROL, 120, CPoint(300, 250)), 0);
    EXPECT_EQ(nav.OnKeyDown(VK_ADD, 1, 0), 0);
    EXPECT_EQ(nav.OnSetCursor(CPoint(300, 250)), 0);
    EXPECT_EQ(nav.BeginRightDrag(0, CPoint(300, 250)), 0);
    EXPECT_EQ(wnd.zoom_mode, mode);
    wnd.navigators_disabled = 0;
    // The cursor: a magnifier over the fitted picture, none beside it, a hand when zoomed.
    EXPECT_EQ(nav.OnSetCursor(CPoint(300, 250)), 1);
    EXPECT_EQ(nav.OnSetCursor(CPoint(500, 5)), 0);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    // The same point that had no cursor beside the fitted picture has one now, because at 1:1 the
    // picture covers the client.
    EXPECT_EQ(nav.OnSetCursor(CPoint(500, 5)), 1);
}

// ---- the pixel readout ----

class Readout : public Host {};

// A radius r samples a square of 2r + 1 pixels a side, so the limit of 5 gives 11 x 11 = 121. At
// the corner with radius 2 only columns and rows 0 to 2 lie inside, which makes 9. Around (30, 20)
// the square of 25 holds the masked pixel (31, 20), which leaves 24.
TEST_F(Readout, SamplesTheSquareAroundThePointClippedAndMasked) {
    Open(200, 200);
    // B, G, R = x, y, 7 in an 8-bit picture shown 1:1.
    auto* image = Image(64, 48, 3, 1, [](int x, int y, int c) { return c == 0 ? x : c == 1 ? y : 7; });
    auto* mask = Image(64, 48, 1, 1, [](int x, int y, int) { return x == 31 && y == 20 ? 0 : 255; });
    ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, mask), 1);
    ASSERT_EQ(wnd.scale, 1.0);
    // The picture is centred, so client points are built from the origin; at 1:1 an offset from it
    // is the image pixel itself.
    const int ox = wnd.origin_x, oy = wnd.origin_y;
    const struct {
        const char* what;
        int x, y, radius, count;
    } cases[] = {
        {"one pixel", ox + 10, oy + 11, 0, 1},
        {"radius 9 is taken as 5", ox + 10, oy + 11, 9, 121},
        {"at the corner only what lies inside", ox, oy, 2, 9},
        {"a masked pixel is skipped", ox + 30, oy + 20, 2, 24},
        {"a negative radius is 0", ox + 10, oy + 11, -3, 1},
    };
    for (const auto& c : cases) {
        std::vector<double> raw, shown, srgb;
        int count = -1;
        ASSERT_EQ(wnd.SamplePixels(&raw, &shown, &srgb, &count, c.x, c.y, c.radius, 0), 1) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        // Three values per sampled pixel, and only for pixels that count: clipped and masked ones
        // leave no gap in the list.
        EXPECT_EQ(raw.size(), size_t(3 * c.count)) << c.what;
        EXPECT_EQ(shown, raw) << c.what;
        EXPECT_EQ(srgb, raw) << c.what << ": without a transform the values are copied";
    }
    // Red, green, blue in that order, 0 to 1.
    std::vector<double> raw;
    int count = 0;
    ASSERT_EQ(wnd.SamplePixels(&raw, nullptr, nullptr, &count, ox + 10, oy + 11, 0, 0), 1);
    // The image stores blue first but the readout gives red first, so the constant 7 comes out at
    // index 0 and x at index 2.
    EXPECT_DOUBLE_EQ(raw[0], 7 / 255.0);
    EXPECT_DOUBLE_EQ(raw[1], 11 / 255.0);
    EXPECT_DOUBLE_EQ(raw[2], 10 / 255.0);
    EXPECT_EQ(wnd.SamplePixels(&raw, nullptr, nullptr, &count, ox - 1, oy, 0, 0), 0) << "beside the picture";
    // The count is reset to 0 on failure, so a count left from an earlier call can't be mistaken
    // for this one.
    EXPECT_EQ(count, 0);
}

// The three pictures have different colours, so the value read tells which one was sampled. The
// last argument chooses: 1 reads the unedited picture, 0 the display image. The 100 x 100 pictures
// stand centred at 1:1 in 300 x 300, so (150, 150) is well inside.
TEST_F(Readout, ReadsTheUneditedPictureAndTheReducedCopy) {
    Open(300, 300);
    const auto flat = [&](int w, int h, int r, int g, int b) {
        return Image(w, h, 3, 2, [=](int, int, int c) { return c == 0 ? b : c == 1 ? g : r; });
    };
    auto* edited = flat(100, 100, 60000, 30000, 1000);
    auto* source = flat(100, 100, 1000, 2000, 3000);
    auto* unedited = flat(100, 100, 4000, 5000, 6000);
    ASSERT_EQ(wnd.SetImage(edited, source, unedited, nullptr), 1);
    std::vector<double> v;
    int n = 0;
    ASSERT_EQ(wnd.SamplePixels(&v, nullptr, nullptr, &n, 150, 150, 0, 1), 1);
    EXPECT_DOUBLE_EQ(v[0], 4000 / 65535.0) << "the unedited picture, as the window shows it";
    ASSERT_EQ(wnd.SamplePixels(&v, nullptr, nullptr, &n, 150, 150, 0, 0), 1);
    EXPECT_DOUBLE_EQ(v[0], 60000 / 65535.0);

    // Zoomed out: the reduced copy of a flat picture has the same colour.
    auto* big = flat(3000, 3000, 20000, 40000, 50000);
    ASSERT_EQ(wnd.SetImage(big, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(wnd.reduced);
    while (!wnd.IsReducedReady()) wtest::Pump();
    // Only now, with the reduced copy ready, is the sampling sure to read it. The tolerance of one
    // 16-bit level allows for rounding during the reduction.
    ASSERT_EQ(wnd.SamplePixels(&v, nullptr, nullptr, &n, 150, 150, 1, 0), 1);
    EXPECT_EQ(n, 9);
    EXPECT_NEAR(v[1], 40000 / 65535.0, 1.0 / 65535);
}

TEST_F(Readout, SrgbValuesComeThroughTheWorkingProfile) {
    using namespace ImageProcess::ColorProfile;
    Open(100, 100);
    auto* image = Image(10, 10, 3, 1, [](int, int, int c) { return c == 1 ? 200 : 40; });  // B, G, R
    ASSERT_EQ(wnd.SetImage(image, nullptr, nullptr, nullptr), 1);
    // The readout transform leads from the working profile, here Adobe RGB, to sRGB. Only the
    // third list goes through it; raw keeps the values of the image.
    wnd.SetReadoutTransform(GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB),
                                            GetBuiltinProfile(BUILTIN_PROFILE_SRGB)));
    std::vector<double> raw, srgb;
    int n = 0;
    ASSERT_EQ(wnd.SamplePixels(&raw, nullptr, &srgb, &n, 50, 50, 0, 0), 1);
    unsigned char expected[3] = {40, 200, 40};  // B, G, R
    // Converts the same colour in place by the library's own route, as an independent expected
    // value. It is stored blue first, hence the crossed indices in the checks below.
    ASSERT_TRUE(TransformColor(expected, GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB), GetBuiltinProfile(BUILTIN_PROFILE_SRGB)));
    EXPECT_NEAR(srgb[0] * 255, expected[2], 1.0);
    EXPECT_NEAR(srgb[1] * 255, expected[1], 1.0);
    EXPECT_NEAR(srgb[2] * 255, expected[0], 1.0);
    // Without this check the test could pass with no conversion at all, if the two profiles gave
    // nearly the same numbers.
    EXPECT_GT(std::abs(srgb[0] - raw[0]) + std::abs(srgb[1] - raw[1]), 10 / 255.0) << "a real conversion";
}

// Hue is in degrees. With 0.8, 0.4, 0.2 red is the largest and the hue is 60 * (0.4 - 0.2) / 0.6 =
// 20. With 1, 0, 0.5 the same formula gives -30, which has to wrap to 330. Greys and black have no
// spread between channels, so their hue must come out as 0 and not as a division by zero.
TEST(PixelInfo, HueSaturationAndLightness) {
    const struct {
        double r, g, b, hue, saturation, lightness;
    } cases[] = {
        {1, 0, 0, 0, 1, 0.5},      {0, 1, 0, 120, 1, 0.5},    {0, 0, 1, 240, 1, 0.5},
        {1, 0, 1, 300, 1, 0.5},    {1, 0, 0.5, 330, 1, 0.5},  {0.5, 0.5, 0.5, 0, 0, 0.5},
        {0, 0, 0, 0, 0, 0},        {0.8, 0.4, 0.2, 20, 0.75, 0.5},
    };
    for (const auto& c : cases) {
        double h, s, l;
        LVCTRL::IMGWND_TOOL::HueSaturationLightness(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.hue, 1e-9) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.saturation, 1e-9);
        EXPECT_NEAR(l, c.lightness, 1e-9);
    }
}

// Keeps each report for later checks. A null sample means that nothing was read; it is stored as
// sampled = false with an empty PIXEL_INFO, so a test must look at sampled before it trusts the
// values.
struct Reports : CPixelInfoTool::CReceiver {
    struct Report {
        bool sampled;
        PIXEL_INFO info;
        int width, height, picked;
    };
    std::vector<Report> got;
    void OnPixelInfo(const PIXEL_INFO* s, int w, int h, int picked) override {
        // The sample is copied, so the test does not depend on the pointer once the call is over.
        got.push_back({s != nullptr, s ? *s : PIXEL_INFO{}, w, h, picked});
    }
};

// Follows one tool through its life on a window. The order matters: the refresh needs the pointer
// position left by the move before it, and the check without a picture needs the window cleared
// just before.
TEST_F(Readout, PixelInfoFollowsThePointerTheFramesAndPicks) {
    Open(200, 200);
    auto* red = Image(100, 100, 3, 1, [](int, int, int c) { return c == 2 ? 255 : 0; });
    auto* blue = Image(100, 100, 3, 1, [](int, int, int c) { return c == 0 ? 255 : 0; });
    CPixelInfoTool info;
    Reports reports;
    info.receiver = &reports;
    wnd.AddTool(&info);
    ASSERT_EQ(wnd.SetImage(red, nullptr, nullptr, nullptr), 1);
    QWidget* w = Widget();
    const QPoint at(wnd.origin_x + 30, wnd.origin_y + 40);
    wtest::Move(w, at);
    ASSERT_FALSE(reports.got.empty());
    EXPECT_TRUE(reports.got.back().sampled);
    EXPECT_EQ(reports.got.back().info.x, 30);
    EXPECT_EQ(reports.got.back().info.y, 40);
    EXPECT_DOUBLE_EQ(reports.got.back().info.red, 1.0);
    EXPECT_EQ(reports.got.back().width, 100);

    // A new frame under a still pointer refreshes the readout.
    ASSERT_EQ(wnd.UpdateImage(blue, nullptr, nullptr, 1), 1);
    wtest::Pump();
    EXPECT_DOUBLE_EQ(reports.got.back().info.blue, 1.0);
    EXPECT_DOUBLE_EQ(reports.got.back().info.hue, 240.0);

    // Presses belong to other tools unless picking.
    EXPECT_EQ(info.OnLButtonDown(0, CPoint(at.x(), at.y())), 0);
    EXPECT_EQ(info.OnLButtonUp(0, CPoint(at.x(), at.y())), 0);
    info.pick = 1;
    // Emptied so that the last report must stem from the click and not from the earlier moves.
    reports.got.clear();
    Click(w, at);
    ASSERT_FALSE(reports.got.empty());
    EXPECT_EQ(reports.got.back().picked, 1);
    EXPECT_TRUE(reports.got.back().sampled);

    // Leaving reports nothing under the pointer; no picture reports a size of 0.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_FALSE(reports.got.back().sampled);
    wnd.ClearImage(1);
    info.SampleAndReport(nullptr, 0);
    EXPECT_EQ(reports.got.back().width, 0);
    info.enabled = 0;
    ASSERT_EQ(wnd.SetImage(red, nullptr, nullptr, nullptr), 1);
    // Worked out again after SetImage, since the origin belongs to the picture now shown.
    const POINT inside{wnd.origin_x + 2, wnd.origin_y + 2};
    // A disabled tool still reports, but without a sample, so the receiver can clear its display.
    info.SampleAndReport(&inside, 0);
    EXPECT_FALSE(reports.got.back().sampled) << "disabled: no sampling";
    wnd.RemoveAllTools();
}

// ---- hot areas and texts ----

TEST_F(Readout, HotAreasFollowTheViewAndReportClicks) {
    Open(400, 300);
    ASSERT_EQ(wnd.SetImage(Image(1000, 1000, 3, 1), nullptr, nullptr, nullptr), 1);
    CHotAreaTool hot;
    hot.hot_rects = {CRect(100, 100, 300, 200), CRect(500, 500, 600, 600)};
    Parent owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, nullptr, WS_POPUP, {0, 0, 10, 10}, nullptr, 0));
    // Starts at -2 because -1 stands for no area in hot_index; neither a missing notice nor a
    // wrong one can pass for area 1.
    int64_t clicked = -2;
    owner.on_notice = [&](WPARAM code, LPARAM value) {
        // The notice carries a pointer to the index, which is read during the call and not kept.
        if (code == CHotAreaTool::NOTICE_CLICKED) clicked = *reinterpret_cast<const int64_t*>(value);
        return LRESULT(0);
    };
    hot.ownerWnd = &owner;
    wnd.AddTool(&hot);
    hot.UpdateWindowRects();
    for (const int mode : {ZOOM_ONE_TO_ONE, ZOOM_FIT}) {
        // UpdateWindowRects is not called again here: the tool has to follow a change of zoom by
        // itself.
        wnd.SetZoom(mode, nullptr, nullptr);
        double l, t, r, b;
        wnd.ImageToClient(100, 100, &l, &t);
        wnd.ImageToClient(300, 200, &r, &b);
        // Each edge is mapped and rounded on its own, not built from a rounded corner plus a size,
        // which could differ by a pixel.
        EXPECT_EQ(hot.client_rects[0], CRect(int(std::lround(l)), int(std::lround(t)), int(std::lround(r)),
                                             int(std::lround(b))));
    }
    wnd.SetZoom(ZOOM_FIT, nullptr, nullptr);
    const CRect& second = hot.client_rects[1];
    const QPoint in_second(second.left + 2, second.top + 2);
    wtest::Move(Widget(), in_second);
    EXPECT_EQ(hot.hot_index, 1);
    Click(Widget(), in_second);
    EXPECT_EQ(clicked, 1);
    wtest::Move(Widget(), QPoint(1, 1));
    EXPECT_EQ(hot.hot_index, -1);
    // Away from the areas the release is left unhandled, so another tool can use it.
    EXPECT_EQ(hot.OnLButtonUp(0, CPoint(1, 1)), 0);
    wnd.RemoveAllTools();
    owner.DestroyWindow();
}

// An item is refused when its rectangle has no width, its size is 0 or less, or its text is empty.
// A refusal adds nothing to items, hence the count of 1 after five calls.
TEST_F(Readout, TextItemsNeedARectangleASizeAndAText) {
    Open(400, 300);
    ASSERT_EQ(wnd.SetImage(Image(800, 600, 3, 1), nullptr, nullptr, nullptr), 1);
    CShowTextTool texts;
    wnd.AddTool(&texts);
    const struct {
        RECT r;
        float size;
        const wchar_t* text;
        bool added;
    } cases[] = {{{10, 10, 210, 60}, 14, L"Watermark", true}, {{10, 10, 10, 60}, 14, L"Empty", false},
                 {{10, 10, 210, 60}, 0, L"No size", false},   {{10, 10, 210, 60}, 14, L"", false},
                 {{10, 10, 210, 60}, -3, L"Negative", false}};
    for (const auto& c : cases) EXPECT_EQ(texts.AddTextItem(c.r, c.size, c.text), c.added) << c.size;
    ASSERT_EQ(texts.items.size(), 1u);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    // Text rectangles move with the scroll: at 1:1 the corner at image point (10, 10) comes to (5,
    // 3).
    wnd.SetScroll(5, 7);
    double l, t;
    wnd.ImageToClient(10, 10, &l, &t);
    EXPECT_EQ(texts.items[0]->client_rect.left, std::lround(l));
    EXPECT_EQ(texts.items[0]->client_rect.top, std::lround(t));
    texts.DeleteAll();
    EXPECT_TRUE(texts.items.empty());
    wnd.RemoveAllTools();
}

}  // namespace
