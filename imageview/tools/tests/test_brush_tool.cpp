// The brush tool on a photo in an image window: strokes fed through the mouse
// tracker as a pointer would, painted by the stroke thread into the canvas and,
// through the paint callback, into the shown pixels; the settings the wheel and the
// modifier keys change; thumb buttons; switching the tool off mid-stroke; and frames that
// paint again only the part of the window they changed.
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "imageview/tools/pair_brush_tool.h"
#include "imageview/tools/tests/retouch_host.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CBrushTool;
using LVCTRL::IMGWND_TOOL::CPairBrushTool;

uint16_t CanvasAt(CBrushTool& t, int x, int y) {
    return reinterpret_cast<const uint16_t*>(t.GetCanvasData()->canvas.mask.GetPixelPtr(x, y))[0];
}

// Waits (without a time limit of its own: the test's time-out ends a hang) for the
// stamp builder to catch up with the settings.
void WaitForStamps(CBrushTool& t) {
    while (!t.StampsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// A pair brush on a grey photo at 1:1 (client and image pixels coincide), with a
// paint callback that turns painted pixels white in proportion to the canvas.
class Brush : public RetouchHost {
protected:
    CPairBrushTool tool;
    std::vector<int> notices;

    void SetUp() override {
        Open(400, 300);
        ASSERT_EQ(wnd.SetImage(Image(400, 300, 3, 1, [](int, int, int) { return 60; }),
                               Image(400, 300, 3, 1, [](int, int, int) { return 60; }), nullptr, nullptr),
                  1);
        wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        ASSERT_EQ(wnd.scale, 1.0);
        top.on_notice = [this](WPARAM code, LPARAM) {
            notices.push_back(int(code));
            return 1;
        };
        tool.ownerWnd = &top;
        // The host renders nothing of the mask: a frame after the stroke would hide it.
        tool.rerender_after_stroke = 0;
        tool.SetPaintCallback([](CBrushTool*, CImageDataInfo* target, CImageDataInfo*, CSelectedRegion* canvas,
                                 int x, int y) {
            for (int j = 0; j < target->height; ++j)
                for (int i = 0; i < target->width; ++i) {
                    const auto* m = reinterpret_cast<const uint16_t*>(canvas->mask.GetPixelPtr(x + i, y + j));
                    uint8_t* p = target->GetPixelPtr(i, j);
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + (255 - p[c]) * int64_t(*m) / 65535);
                }
            return 1;
        });
        wnd.AddTool(&tool);
        tool.SetEditRegion(nullptr, 0);
        ASSERT_TRUE(tool.GetCanvasData()->canvas.IsValid());
        WaitForStamps(tool);
        notices.clear();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    QPoint Screen(QPoint client) const { return Widget()->mapToGlobal(client); }
    // Press at `from`, the tracker fed every position of the path, release at the end.
    void Stroke(const std::vector<QPoint>& path) {
        wtest::Press(Widget(), path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            const QPoint s = Screen(path[i]);
            tool.FeedTrackerPoint({s.x(), s.y()});
        }
        wtest::Release(Widget(), path.back());
    }
    int PaintedCount() {
        int n = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) n += CanvasAt(tool, x, y) != 0;
        return n;
    }
};

TEST_F(Brush, AClickPaintsExactlyOneStampAtThePressPoint) {
    Stroke({{120, 90}});
    EXPECT_EQ(notices, (std::vector<int>{103, 104}));
    CSelectedRegion stamp;
    const int h = CBrushTool::BuildBrushStamp(stamp, tool.radius, tool.outer_radius, 100);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const int sx = x - 120 + h, sy = y - 90 + h;
            const bool inside = sx >= 0 && sy >= 0 && sx <= 2 * h && sy <= 2 * h;
            const uint16_t want = inside ? reinterpret_cast<const uint16_t*>(stamp.mask.GetPixelPtr(sx, sy))[0] : 0;
            ASSERT_EQ(CanvasAt(tool, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(tool.GetCanvasData()->painted, 1);
}

TEST_F(Brush, AStrokeChangesTheMaskAndThePixelsAlongItsPathOnly) {
    tool.paint_brush.feather = 0;  // hard discs: full strength on the path
    tool.UpdateBrushSize();
    WaitForStamps(tool);
    std::vector<QPoint> path;
    for (int x = 40; x <= 360; x += 3) path.push_back({x, 100 + (x - 40) / 8});
    Stroke(path);
    ASSERT_EQ(notices, (std::vector<int>{103, 104}));
    const double reach = tool.outer_radius + 1;
    int on_path = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const double d = SegmentDistance(x, y, 40, 100, 358, 100 + 318 / 8.0);
            const uint16_t m = CanvasAt(tool, x, y);
            const uint8_t shown = wnd.display_image->GetPixelPtr(x, y)[1];
            if (d > reach) {
                ASSERT_EQ(m, 0) << x << "," << y;
                ASSERT_EQ(shown, 60) << x << "," << y;
            }
            if (d < 1) {
                ASSERT_EQ(m, 65535) << x << "," << y;
                ASSERT_EQ(shown, 255) << x << "," << y;
                ++on_path;
            }
        }
    EXPECT_GT(on_path, 300);
}

TEST_F(Brush, OpacityBoundsTheMaskFromBothSides) {
    // A full mask to start from: a paint stroke at 40% lowers it to 26214, not below.
    CSelectedRegion full;
    ASSERT_TRUE(full.Create(0, 0, 400, 300));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) reinterpret_cast<uint16_t*>(full.mask.GetPixelPtr(x, y))[0] = 65535;
    tool.SetEditRegion(&full, 0);
    tool.paint_brush.opacity = 40;
    tool.UpdateBrushSize();
    WaitForStamps(tool);
    for (int pass = 0; pass < 3; ++pass) Stroke({{100, 150}, {300, 150}});
    EXPECT_EQ(CanvasAt(tool, 200, 150), 26214);
    for (int x = 0; x < 400; ++x) ASSERT_GE(CanvasAt(tool, x, 150), 26214) << x;
    // From an empty mask the same stroke rises to 26214 and no further.
    tool.SetEditRegion(nullptr, 0);
    for (int pass = 0; pass < 3; ++pass) Stroke({{100, 150}, {300, 150}});
    EXPECT_EQ(CanvasAt(tool, 200, 150), 26214);
    for (int x = 0; x < 400; ++x) ASSERT_LE(CanvasAt(tool, x, 150), 26214) << x;
}

TEST_F(Brush, TheEraserRemovesTheMaskWhateverItsOpacity) {
    tool.paint_brush.feather = 0;
    tool.UpdateBrushSize();
    WaitForStamps(tool);
    Stroke({{100, 150}, {300, 150}});
    ASSERT_EQ(CanvasAt(tool, 200, 150), 65535);
    tool.eraser.opacity = 30;
    tool.eraser.feather = 0;
    tool.SelectEraser();
    WaitForStamps(tool);
    Stroke({{150, 150}, {250, 150}});
    EXPECT_EQ(CanvasAt(tool, 200, 150), 0);
    EXPECT_EQ(CanvasAt(tool, 110, 150), 65535);
}

TEST_F(Brush, TheAutoMaskPaintsOnlyTheColourUnderTheBrush) {
    // Left half dark, right half bright: a stroke from the dark half across the edge.
    wnd.SetImage(Image(400, 300, 3, 1, [](int x, int, int) { return x < 200 ? 40 : 220; }),
                 Image(400, 300, 3, 1, [](int x, int, int) { return x < 200 ? 40 : 220; }), nullptr, nullptr);
    tool.SetEditRegion(nullptr, 0);
    tool.paint_brush.auto_mask = 1;
    tool.UpdateBrushSize();
    WaitForStamps(tool);
    Stroke({{150, 150}, {170, 150}, {190, 150}});
    EXPECT_GT(CanvasAt(tool, 190, 150), 0);
    int right = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x) right += CanvasAt(tool, x, y) != 0;
    EXPECT_EQ(right, 0);
    // Without it the same stroke crosses the edge.
    tool.paint_brush.auto_mask = 0;
    tool.SetEditRegion(nullptr, 0);
    Stroke({{150, 150}, {170, 150}, {190, 150}});
    EXPECT_GT(CanvasAt(tool, 200, 150), 0);
}

// With a render margin, a group whose points all fall within the stamp spacing paints no
// stamp and renders nothing (it once rendered the image's top-left corner).
TEST_F(Brush, AGroupWithoutAStampRendersNothing) {
    wnd.render_margin_callback = [](double, int, int) { return 20; };
    std::mutex lock;
    std::vector<RECT> rendered;
    tool.SetPaintCallback([&](CBrushTool*, CImageDataInfo* target, CImageDataInfo*, CSelectedRegion*, int x, int y) {
        std::lock_guard<std::mutex> hold(lock);
        rendered.push_back({x, y, x + target->width, y + target->height});
        return 1;
    });
    const auto count = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return rendered.size();
    };
    wtest::Press(Widget(), {200, 150});
    while (count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Closer to the press point than a quarter of the outer radius.
    ASSERT_GT(tool.outer_radius / 4, 2.0);
    for (const QPoint p : {QPoint(201, 150), QPoint(202, 150), QPoint(202, 151)}) {
        const QPoint s = Screen(p);
        tool.FeedTrackerPoint({s.x(), s.y()});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    wtest::Release(Widget(), {202, 151});
    const int reach = int(std::ceil(tool.outer_radius)) + 1 + 20;
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(rendered.size(), 1u);
    // The one stamp's rectangle and the margin around the press point.
    EXPECT_LE(rendered[0].left, 200 - 20);
    EXPECT_GE(rendered[0].right, 200 + 20);
    EXPECT_GE(rendered[0].left, 200 - reach);
    EXPECT_LE(rendered[0].right, 200 + reach);
}

// The canvas copy read from the painted part equals the whole canvas trimmed, and is known
// as the canvas's copy until the canvas changes.
TEST_F(Brush, TheCanvasCopyIsTheWholeCanvasTrimmed) {
    const auto whole_trimmed = [&](CSelectedRegion& r) {
        const CSelectedRegion& canvas = tool.GetCanvasData()->canvas;
        EXPECT_TRUE(r.Create(canvas.x, canvas.y, canvas.mask.width, canvas.mask.height));
        for (int y = 0; y < canvas.mask.height; ++y)
            for (int x = 0; x < canvas.mask.width; ++x)
                reinterpret_cast<uint16_t*>(r.mask.GetPixelPtr(x, y))[0] = CanvasAt(tool, x, y);
        EXPECT_TRUE(r.TrimToContent());
    };
    // A region with a zero border at (300, 20) and a hard disc stroke elsewhere.
    CSelectedRegion framed;
    ASSERT_TRUE(framed.Create(300, 20, 60, 40));
    for (int y = 5; y < 30; ++y)
        for (int x = 10; x < 50; ++x) reinterpret_cast<uint16_t*>(framed.mask.GetPixelPtr(x, y))[0] = 9000;
    struct Case {
        const char* name;
        const CSelectedRegion* start;
        std::vector<QPoint> paint, erase;
    };
    const Case cases[] = {
        {"nothing painted", nullptr, {}, {}},
        {"a stroke", nullptr, {{60, 200}, {140, 230}}, {}},
        {"a region and a stroke", &framed, {{60, 200}, {140, 230}}, {}},
        {"a region and nothing more", &framed, {}, {}},
        {"a stroke past the edge", nullptr, {{2, 2}, {398, 2}}, {}},
        {"painted, then all erased", nullptr, {{200, 150}}, {{200, 150}}},
    };
    tool.eraser.size = 100;
    tool.eraser.feather = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.SetEditRegion(const_cast<CSelectedRegion*>(c.start), 0);
        tool.SelectBrush();
        WaitForStamps(tool);
        if (!c.paint.empty()) Stroke(c.paint);
        if (!c.erase.empty()) {
            tool.SelectEraser();
            WaitForStamps(tool);
            Stroke(c.erase);
        }
        CSelectedRegion want;
        whole_trimmed(want);
        const std::shared_ptr<CSelectedRegion> got = tool.CopyCanvasContent();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->x, want.x);
        EXPECT_EQ(got->y, want.y);
        ASSERT_EQ(got->mask.width, want.mask.width);
        ASSERT_EQ(got->mask.height, want.mask.height);
        for (int y = 0; y < want.mask.height; ++y)
            ASSERT_EQ(0, std::memcmp(got->mask.GetPixelPtr(0, y), want.mask.GetPixelPtr(0, y), size_t(want.mask.width) * 2))
                << "row " << y;
        EXPECT_TRUE(tool.IsCanvasCopy(got));
        EXPECT_FALSE(tool.IsCanvasCopy(std::make_shared<CSelectedRegion>()));
    }
    // A stroke or a new canvas after the copy: the copy no longer matches.
    tool.SelectBrush();
    WaitForStamps(tool);
    std::shared_ptr<CSelectedRegion> copy = tool.CopyCanvasContent();
    Stroke({{100, 100}});
    EXPECT_FALSE(tool.IsCanvasCopy(copy));
    copy = tool.CopyCanvasContent();
    tool.SetEditRegion(copy.get(), 0);
    EXPECT_FALSE(tool.IsCanvasCopy(copy));
}

TEST_F(Brush, WheelAndModifierKeys) {
    const struct {
        UINT flags;
        short delta;
        int handled, size, feather;
    } cases[] = {
        {0, 120, 1, 22, 100},      {0, -120, 1, 20, 100},         {MK_SHIFT, -120, 1, 20, 98},
        {MK_SHIFT, 120, 1, 20, 100}, {MK_CONTROL, 120, 0, 20, 100}, {MK_LBUTTON, 120, 0, 20, 100},
    };
    for (const auto& c : cases) {
        notices.clear();
        EXPECT_EQ(tool.OnMouseWheel(c.flags, c.delta, CPoint(0, 0)), c.handled) << c.flags;
        EXPECT_EQ(tool.paint_brush.size, c.size) << c.flags;
        EXPECT_EQ(tool.paint_brush.feather, c.feather) << c.flags;
        EXPECT_EQ(notices, c.handled ? std::vector<int>{102} : std::vector<int>{}) << c.flags;
    }
    tool.paint_brush.size = 99;
    tool.OnMouseWheel(0, 120, CPoint(0, 0));
    tool.OnMouseWheel(0, 120, CPoint(0, 0));
    EXPECT_EQ(tool.paint_brush.size, 100);
    // Alt held swaps to the eraser, released back; Shift gives the auto mask.
    tool.OnModifierKey(VK_MENU, 1);
    EXPECT_EQ(tool.current, &tool.eraser);
    tool.OnModifierKey(VK_MENU, 0);
    EXPECT_EQ(tool.current, &tool.paint_brush);
    tool.OnModifierKey(VK_SHIFT, 1);
    EXPECT_EQ(tool.shift_held, 1);
    tool.OnModifierKey(VK_SHIFT, 0);
    EXPECT_EQ(tool.shift_held, 0);
}

// The keys are polled; a press made with Shift or Alt that the poll has not seen yet
// still starts its stroke with the auto mask or the eraser.
TEST_F(Brush, APressTakesTheModifierKeysItWasMadeWith) {
    const struct {
        const char* name;
        Qt::KeyboardModifiers keys;
        int shift_held;
        bool eraser;
    } cases[] = {{"none", Qt::NoModifier, 0, false},
                 {"Shift", Qt::ShiftModifier, 1, false},
                 {"Alt", Qt::AltModifier, 0, true}};
    wtest::ManualTimerClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wtest::SendMouse(Widget(), QEvent::MouseButtonPress, {120, 90}, Qt::LeftButton, Qt::LeftButton, 1000, c.keys);
        EXPECT_EQ(tool.shift_held, c.shift_held);
        EXPECT_EQ(tool.current == &tool.eraser, c.eraser);
        wtest::SendMouse(Widget(), QEvent::MouseButtonRelease, {120, 90}, Qt::LeftButton, Qt::NoButton, 10, c.keys);
        // The keys let go, as the next poll sees them.
        wtest::Move(Widget(), {120, 90});
        clock.Advance(100);
        EXPECT_EQ(tool.current, &tool.paint_brush);
    }
}

TEST_F(Brush, SettingsFromOutsideAreClampedBeforeUse) {
    tool.paint_brush.size = 100;
    tool.paint_brush.feather = 0;
    tool.UpdateBrushSize();
    const double largest = tool.radius;
    tool.paint_brush.size = 100000;
    tool.paint_brush.feather = -50;
    tool.UpdateBrushSize();
    EXPECT_EQ(tool.radius, largest);
    EXPECT_EQ(tool.outer_radius, largest);
}

TEST_F(Brush, ThumbButtonsStartNoStroke) {
    for (Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton}) {
        wtest::Press(Widget(), {200, 150}, b);
        EXPECT_EQ(tool.stroking, 0);
        wtest::Release(Widget(), {200, 150}, b);
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(PaintedCount(), 0);
}

TEST_F(Brush, NoStrokeWithoutACanvas) {
    tool.GetCanvasData()->canvas.Create(0, 0, 0, 0);
    wtest::Press(Widget(), {200, 150});
    EXPECT_EQ(tool.stroking, 0);
    wtest::Release(Widget(), {200, 150});
    EXPECT_TRUE(notices.empty());
}

TEST_F(Brush, SwitchedOffMidStrokeItLeavesNoThread) {
    wtest::Press(Widget(), {100, 100});
    ASSERT_EQ(tool.stroking, 1);
    for (int x = 101; x < 300; ++x) {
        const QPoint s = Screen({x, 100});
        tool.FeedTrackerPoint({s.x(), s.y()});
    }
    ASSERT_TRUE(tool.ThreadsRunning());
    wnd.RemoveTool(&tool, 1);
    EXPECT_FALSE(tool.ThreadsRunning());
    EXPECT_EQ(tool.stroking, 0);
    EXPECT_FALSE(tool.GetCanvasData()->canvas.IsValid());
    wtest::Release(Widget(), {300, 100});
    // Attached again it paints as before.
    wnd.AddTool(&tool);
    tool.SetEditRegion(nullptr, 0);
    WaitForStamps(tool);
    Stroke({{50, 50}});
    EXPECT_GT(CanvasAt(tool, 50, 50), 0);
}

TEST_F(Brush, EscapeDuringAStrokeLeavesItRunning) {
    wtest::Press(Widget(), {100, 100});
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.stroking, 1);
    wtest::Release(Widget(), {100, 100});
    EXPECT_EQ(tool.stroking, 0);
    EXPECT_EQ(notices, (std::vector<int>{103, 104}));
}

// Zoomed out the stroke paints the full-size canvas and the display canvas alike.
// A stroke's frames paint again only the part of the window the stroke changed: at 1:1
// and zoomed out, where the frames go to the reduced copy.
TEST_F(Brush, AStrokePaintsOnlyThePartOfTheWindowItChanged) {
    for (const bool zoomed_out : {false, true}) {
        SCOPED_TRACE(zoomed_out ? "zoomed out" : "1:1");
        if (zoomed_out) {
            wnd.SetImage(Image(1600, 1200, 3, 1, [](int, int, int) { return 60; }),
                         Image(1600, 1200, 3, 1, [](int, int, int) { return 60; }), nullptr, nullptr);
            wnd.SetZoom(LVCTRL::ImgView::ZOOM_FIT, nullptr, nullptr);
            while (!wnd.IsReducedReady()) wtest::Pump();
            tool.SetEditRegion(nullptr, 0);
            WaitForStamps(tool);
        }
        wtest::Pump();
        std::vector<QPoint> path;
        for (int x = 60; x <= 160; x += 4) path.push_back({x, 150});
        PaintRecorder painted(Widget());
        Stroke(path);
        wtest::Pump();
        ASSERT_FALSE(painted.region.isEmpty()) << "no frame painted; canvas under the path "
                                               << CanvasAt(tool, zoomed_out ? 440 : 110, zoomed_out ? 600 : 150);
        const int reach = int(std::ceil(tool.screen_outer_radius)) + 3;
        const QRect changed = QRect(QPoint(60, 150), QPoint(160, 150)).adjusted(-reach, -reach, reach, reach);
        EXPECT_TRUE(changed.contains(painted.region.boundingRect()))
            << painted.region.boundingRect().x() << "," << painted.region.boundingRect().y() << " "
            << painted.region.boundingRect().width() << "x" << painted.region.boundingRect().height();
        EXPECT_LT(changed.width() * changed.height(), Widget()->width() * Widget()->height() / 4);
    }
}

TEST_F(Brush, ZoomedOutTheDisplayCanvasFollows) {
    wnd.SetImage(Image(1600, 1200, 3, 1, [](int, int, int) { return 60; }),
                 Image(1600, 1200, 3, 1, [](int, int, int) { return 60; }), nullptr, nullptr);
    wnd.SetZoom(LVCTRL::ImgView::ZOOM_FIT, nullptr, nullptr);
    ASSERT_LT(wnd.scale, 1.0);
    while (!wnd.IsReducedReady()) wtest::Pump();
    tool.SetEditRegion(nullptr, 0);
    tool.paint_brush.feather = 0;
    tool.UpdateBrushSize();
    WaitForStamps(tool);
    const auto& display = tool.GetCanvasData()->display_canvas;
    ASSERT_TRUE(display.IsValid());
    double cx = 0, cy = 0;
    wnd.ImageToClient(800, 600, &cx, &cy);
    Stroke({{int(cx), int(cy)}});
    EXPECT_EQ(CanvasAt(tool, 800, 600), 65535);
    const int dx = int(std::lrint(800 * wnd.scale)), dy = int(std::lrint(600 * wnd.scale));
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(display.mask.GetPixelPtr(dx, dy))[0], 65535);
    // The paint callback's result is in the reduced copy that is shown.
    EXPECT_EQ(wnd.reduced_display.GetPixelPtr(dx, dy)[1], 255);
    EXPECT_EQ(CanvasAt(tool, 800 + int(tool.outer_radius) + 2, 600), 0);
    EXPECT_NEAR(tool.radius * wnd.scale, tool.screen_radius, 1e-9);
}

}  // namespace
