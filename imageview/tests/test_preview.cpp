// Live preview and the window's threads: requests served by one frame, frames of
// the visible part only, the full-quality frame after the view stops (manual timer
// clock) and a new image's at once, reductions that give way to newer requests, a
// refused reduction that falls back to the thumbnail, a render function that throws,
// and a frame it could not render.
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "imageview/tests/imgwnd_host.h"
#include "ui/framework/framework_messages.h"

#include "utils/tests/tsan_serial_loops.h"

namespace {

using namespace ivtest;
using LVCTRL::CImageWnd;
using namespace LVCTRL::ImgView;

// A render function whose every frame takes one "tick" of a fake clock: it waits
// until the test hands out a tick, so that the test decides how many updates
// arrive during one render.
class TickedRender {
public:
    void Tick() {
        std::lock_guard<std::mutex> hold(lock_);
        ++ticks_;
        changed_.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // The render function: counts frames (the thumbnail's development apart) and what
    // each saw.
    void operator()(CImageWnd* wnd, CImageDataInfo* dst, CImageDataInfo*, double, int, int, CImageDataInfo*) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return open_ || ticks_ > 0; });
        if (!open_) --ticks_;
        if (dst == &wnd->display_thumbnail) {
            ++thumbnails;
            return;
        }
        ++frames;
        state_seen = state.load();
        pixels_max = std::max<int64_t>(pixels_max, int64_t(dst->width) * dst->height);
    }
    std::atomic<int> state{0};
    int frames = 0, thumbnails = 0, state_seen = -1;
    int64_t pixels_max = 0;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int ticks_ = 0;
    bool open_ = false;
};

class Preview : public Host {
protected:
    CImageDataInfo *display = nullptr, *source = nullptr;
    void SetUp() override {
        Open(400, 300);
        display = Image(2000, 1500, 3, 2);
        source = Image(2000, 1500, 3, 2);
    }
    // Waits (handling messages) until the reduced copies are made.
    void WaitReduced() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!wnd.IsReducedReady() && std::chrono::steady_clock::now() < end) {
            wtest::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(wnd.IsReducedReady());
    }
};

// A posted repaint that names a client rectangle (left and top in wParam, right and
// bottom in lParam) repaints that part only; one that names none repaints the window.
TEST_F(Preview, APostedRepaintPaintsTheRectangleItNames) {
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    WaitReduced();
    PaintRecorder painted(Widget());
    const struct {
        RECT named;
        QRect expected;
    } cases[] = {{{10, 20, 60, 70}, QRect(10, 20, 50, 50)}, {{0, 0, 0, 0}, Widget()->rect()}};
    for (const auto& c : cases) {
        wtest::Pump();
        painted.region = QRegion();
        wnd.PostMessage(WM_LV_DEFERRED_REPAINT, WPARAM(MAKELPARAM(WORD(c.named.left), WORD(c.named.top))),
                        MAKELPARAM(WORD(c.named.right), WORD(c.named.bottom)));
        wtest::Pump();
        EXPECT_EQ(painted.region.boundingRect(), c.expected) << c.named.left << "," << c.named.top;
    }
}

TEST_F(Preview, ABurstOfUpdatesIsServedByFewFrames) {
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    TickedRender render;
    wnd.render_callback = std::ref(render);
    wnd.BeginLivePreview();
    ASSERT_EQ(wnd.in_preview, 1);
    // 100 updates, one per unit of time; a render takes 10 units.
    constexpr int kUpdates = 100, kRenderTime = 10;
    for (int i = 1; i <= kUpdates; ++i) {
        render.state = i;
        wnd.UpdateLivePreview();
        if (i % kRenderTime == 0) render.Tick();
    }
    render.Open();
    wnd.EndLivePreview();
    EXPECT_GE(render.frames, 1);
    EXPECT_LE(render.frames, 1 + kUpdates / kRenderTime);
    EXPECT_EQ(render.state_seen, kUpdates) << "the last frame shows the newest state";
}

TEST_F(Preview, FramesCoverOnlyTheVisiblePart) {
    TickedRender render;
    render.Open();
    wnd.render_callback = std::ref(render);
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    const struct {
        const char* name;
        int mode;
    } cases[] = {{"fit", ZOOM_FIT}, {"1:1", ZOOM_ONE_TO_ONE}, {"fill", ZOOM_FILL}};
    for (const auto& c : cases) {
        wnd.SetZoom(c.mode, nullptr, nullptr);
        if (wnd.reduced) WaitReduced();
        render.pixels_max = 0;
        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        wnd.EndLivePreview();
        const int64_t visible = int64_t(wnd.visible_width) * wnd.visible_height;
        EXPECT_GT(render.pixels_max, 0) << c.name;
        EXPECT_LE(double(render.pixels_max), 1.1 * visible) << c.name;
    }
}

TEST_F(Preview, FullQualityFrameFollowsWhenTheViewStops) {
    wtest::ManualTimerClock clock;
    TickedRender render;
    render.Open();
    wnd.render_callback = std::ref(render);
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wtest::Pump();
    clock.Advance(300);
    wtest::Pump();
    render.frames = 0;
    // The pointer pans the view, then stops.
    for (int i = 1; i <= 5; ++i) {
        wnd.SetScroll(100 + 20 * i, 50);
        clock.Advance(100);
        wtest::Pump();
    }
    EXPECT_EQ(render.frames, 0) << "no full-quality frame while the view moves";
    // Then one frame 250 ms after the last move, and no more.
    const struct {
        UINT advance;
        int frames;
    } still[] = {{149, 0}, {1, 1}, {1000, 1}};
    for (const auto& s : still) {
        clock.Advance(s.advance);
        wtest::Pump();
        EXPECT_EQ(render.frames, s.frames) << "after " << s.advance << " ms more";
    }
}

// A new image's first full-quality frame comes with the image, zoomed out as well: not
// after the still-view delay, not behind the rescale thread, and only once.
TEST_F(Preview, ANewImagesFirstFrameComesWithoutTheDelay) {
    wtest::ManualTimerClock clock;
    TickedRender render;
    render.Open();
    wnd.render_callback = std::ref(render);
    const struct {
        const char* name;
        int mode;
    } cases[] = {{"fit", ZOOM_FIT}, {"step", ZOOM_STEP}};
    for (const auto& c : cases) {
        wnd.ClearImage(1);
        const int step = 4;
        wnd.SetZoom(c.mode, &step, nullptr);
        render.frames = render.thumbnails = 0;
        render.pixels_max = 0;
        ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1) << c.name;
        ASSERT_TRUE(wnd.reduced) << c.name;
        EXPECT_EQ(render.frames, 1) << c.name;
        EXPECT_GE(render.thumbnails, 1) << c.name << ": the thumbnail that stands in for a missing frame is developed";
        EXPECT_TRUE(wnd.IsReducedReady()) << c.name;
        // The frame of the visible part of the reduced copy.
        EXPECT_GT(render.pixels_max, 0) << c.name;
        EXPECT_LE(render.pixels_max, int64_t(wnd.visible_width) * wnd.visible_height) << c.name;
        wtest::Pump();
        clock.Advance(1000);
        wtest::Pump();
        EXPECT_EQ(render.frames, 1) << c.name << ": the finished reduction renders no second frame";
    }
}

TEST_F(Preview, TheFullQualityTimerLeavesARunningPreviewAlone) {
    wtest::ManualTimerClock clock;
    TickedRender render;
    render.Open();
    wnd.render_callback = std::ref(render);
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);  // starts the 250 ms timer
    wnd.BeginLivePreview();
    clock.Advance(300);  // a slider held still
    wtest::Pump();
    EXPECT_EQ(wnd.in_preview, 1);
    const int frames = wnd.frames_rendered;
    wnd.UpdateLivePreview();
    wnd.EndLivePreview();
    EXPECT_EQ(wnd.frames_rendered, frames + 1) << "the slider's next change still renders";
}

TEST_F(Preview, ShowingTheUneditedImageStopsAPendingRender) {
    wtest::ManualTimerClock clock;
    TickedRender render;
    render.Open();
    wnd.render_callback = std::ref(render);
    ASSERT_EQ(wnd.SetImage(display, source, Image(2000, 1500, 3, 2), nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    render.frames = 0;
    wnd.SetShowUnedited(1);
    clock.Advance(500);
    wtest::Pump();
    EXPECT_EQ(render.frames, 0);
    wnd.SetShowUnedited(0);
    EXPECT_EQ(render.frames, 1) << "hiding it renders once";
}

TEST_F(Preview, ZoomStepsInARowFinishOneReduction) {
    ASSERT_EQ(wnd.SetImage(display, nullptr, nullptr, nullptr), 1);
    WaitReduced();
    const int finished = wnd.rescales_finished;
    // Keep the rescale thread from starting while the requests pile up.
    ASSERT_EQ(wnd.image_lock.LockRead(-1), 0);
    for (int i = 0; i < 20; ++i) {
        const int step = i % 2 ? 4 : 5;
        wnd.SetZoom(ZOOM_STEP, &step, nullptr);
    }
    wnd.image_lock.UnlockRead();
    WaitReduced();
    EXPECT_EQ(wnd.rescales_finished - finished, 1);
    EXPECT_EQ(wnd.reduced_display.width, ScaledLength(2000, 0.25));
}

TEST_F(Preview, ARefusedReductionFallsBackToTheThumbnail) {
    std::vector<std::pair<int, int>> sizes;
    std::vector<bool> full_source;
    wnd.render_callback = [&](CImageWnd*, CImageDataInfo* dst, CImageDataInfo*, double, int, int, CImageDataInfo* full) {
        sizes.emplace_back(dst->width, dst->height);
        full_source.push_back(full != nullptr);
    };
    wnd.reduced_memory_limit = 0;
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    while (wnd.rescale_done.Wait(1) != 0) wtest::Pump();
    EXPECT_FALSE(wnd.IsReducedReady());
    sizes.clear();
    full_source.clear();
    // The preview neither waits for a reduced copy that will not come nor renders
    // the full image: it renders the thumbnail.
    wnd.BeginLivePreview();
    wnd.UpdateLivePreview();
    wnd.EndLivePreview();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(wnd.display_thumbnail.width, wnd.display_thumbnail.height));
    EXPECT_FALSE(full_source[0]);
    EXPECT_GE(wnd.rescales_refused, 1);
}

TEST_F(Preview, AThrowingRenderFunctionEndsThePreviewAndIsReportedOnce) {
    // The full-quality timer stays still: on a slow machine it would add a frame.
    wtest::ManualTimerClock clock;
    int calls = 0;
    bool thumbnails_done = false;
    wnd.render_callback = [&](CImageWnd*, CImageDataInfo*, CImageDataInfo*, double, int, int, CImageDataInfo*) {
        if (!thumbnails_done) return;
        ++calls;
        throw std::runtime_error("out of develop memory");
    };
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    thumbnails_done = true;
    for (int round = 0; round < 2; ++round) {
        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        // Wait for the frame to fail, handling what the thread posts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wnd.in_preview && std::chrono::steady_clock::now() < end) {
            wtest::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(wnd.in_preview, 0);
        wnd.UpdateLivePreview();  // no preview: nothing
        wnd.EndLivePreview();
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "FAILED out of develop memory"), 1);
}

// A frame the render function cannot render (no memory for it) is never shown: the
// pixels it was to replace stay as they were, the view draws the thumbnail instead
// of them, and the next frame that renders brings the view back. Both ways of
// rendering: on the render thread, and by the parent on the UI thread.
TEST_F(Preview, AFrameNotRenderedShowsTheThumbnailNeverOlderPixels) {
    wtest::ManualTimerClock clock;  // no full-quality frame of its own between the steps
    constexpr uint16_t kOld = 0x2000, kThumbnail = 0xC000, kFrame = 0x8000, kScribble = 0xFFFF;
    const auto fill = [](CImageDataInfo* image, uint16_t level) {
        for (int y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(image->GetPixelPtr(0, y));
            std::fill(row, row + size_t(image->width) * image->channels, level);
        }
    };
    const auto shown = [&](int x, int y) {
        wtest::Pump();
        return Widget()->grab().toImage().pixelColor(x, y).red();
    };
    const struct {
        const char* name;
        bool parent_renders;
    } cases[] = {{"render thread", false}, {"parent", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(display, kOld);
        bool refuse = true;
        // Thumbnails render; a refused frame scribbles over its buffer first, as a
        // renderer that gave up halfway would.
        const auto render = [&](CImageDataInfo* dst, bool thumbnail) {
            if (thumbnail) return fill(dst, kThumbnail);
            fill(dst, refuse ? kScribble : kFrame);
            if (refuse) CImageWnd::RejectFrame();
        };
        wnd.render_callback = nullptr;
        top.on_render = nullptr;
        if (c.parent_renders)
            top.on_render = [&](LVCTRL::NMIMGWNDRENDER* r) { render(r->destination, false); };
        const LVCTRL::RenderCallback callback = [&](CImageWnd*, CImageDataInfo* dst, CImageDataInfo*, double, int, int,
                                                    CImageDataInfo* full) { render(dst, full == nullptr); };
        // The thumbnail is rendered through the window's function in both cases.
        wnd.render_callback = callback;
        ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
        wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
        if (c.parent_renders) wnd.render_callback = nullptr;
        const int x = int(wnd.view_x) + 10, y = int(wnd.view_y) + 10;
        const int cx = wnd.origin_x + 10, cy = wnd.origin_y + 10;

        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        wnd.EndLivePreview();
        uint16_t kept;
        std::memcpy(&kept, display->GetPixelPtr(x, y), 2);
        EXPECT_EQ(kept, kOld) << "a refused frame reached the shown pixels";
        EXPECT_NEAR(shown(cx, cy), kThumbnail >> 8, 1) << "the older pixels are shown as the view";

        refuse = false;
        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        wnd.EndLivePreview();
        EXPECT_NEAR(shown(cx, cy), kFrame >> 8, 1) << "a rendered frame brings the view back";

        // Refused again at 1:1, then fit: the reduced copy's frame shows.
        refuse = true;
        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        wnd.EndLivePreview();
        EXPECT_NEAR(shown(cx, cy), kThumbnail >> 8, 1);
        refuse = false;
        wnd.SetZoom(ZOOM_FIT, nullptr, nullptr);
        WaitReduced();
        wnd.BeginLivePreview();
        wnd.UpdateLivePreview();
        wnd.EndLivePreview();
        EXPECT_NEAR(shown(wnd.origin_x + 10, wnd.origin_y + 10), kFrame >> 8, 1) << "fit after a refused 1:1";
        wnd.ClearImage(0);
    }
}

// Zoomed out and at once to 1:1: the reduction asked for the zoomed-out view gives way
// instead of finishing (here it cannot start until the zoom is 1:1).
TEST_F(Preview, AZoomToOneToOneAbandonsTheReductionOfTheViewLeft) {
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    WaitReduced();
    const int finished = wnd.rescales_finished;
    ASSERT_EQ(wnd.image_lock.LockRead(-1), 0);
    const int step = 4;
    wnd.SetZoom(ZOOM_STEP, &step, nullptr);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    wnd.image_lock.UnlockRead();
    while (wnd.rescale_done.Wait(1) != 0) wtest::Pump();
    // Abandoned, or dropped unstarted when the flush came before the thread took it.
    EXPECT_EQ(wnd.rescales_finished, finished) << "no reduction for a zoom already left";
}

// A reduction that still holds the image lock (a stand-in holds its write side) does
// not hold up a live preview at 1:1, which reads none of the reduced copies.
TEST_F(Preview, AtOneToOneAPreviewDoesNotWaitForAReductionHoldingTheLock) {
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    WaitReduced();
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    std::atomic<bool> held{false}, released{false}, done{false};
    std::thread reduction([&] {
        ASSERT_EQ(wnd.image_lock.LockWrite(-1), 0);
        held = true;
        // Released when the test is done with it, or after a while as a safety net.
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        released = true;
        wnd.image_lock.UnlockWrite();
    });
    while (!held) std::this_thread::yield();
    std::atomic<bool> framed_while_held{false};
    wnd.render_callback = [&](CImageWnd*, CImageDataInfo*, CImageDataInfo*, double, int, int, CImageDataInfo*) {
        if (!released) framed_while_held = true;
    };
    wnd.BeginLivePreview();
    wnd.UpdateLivePreview();
    wnd.EndLivePreview();
    done = true;
    reduction.join();
    EXPECT_TRUE(framed_while_held) << "the frame came only once the reduction let go";
}

TEST_F(Preview, WithoutARenderFunctionTheParentRenders) {
    top.on_render = [](LVCTRL::NMIMGWNDRENDER* r) {
        // The parent writes the frame: mid grey.
        for (int y = 0; y < r->destination->height; ++y)
            std::memset(r->destination->GetPixelPtr(0, y), 0x80, size_t(r->destination->width) * 6);
    };
    ASSERT_EQ(wnd.SetImage(display, source, nullptr, nullptr), 1);
    wnd.SetZoom(ZOOM_ONE_TO_ONE, nullptr, nullptr);
    Log().clear();
    wnd.BeginLivePreview();
    wnd.UpdateLivePreview();
    wnd.EndLivePreview();
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "RENDER"), 1);
    const int x = int(wnd.view_x) + 1, y = int(wnd.view_y) + 1;
    EXPECT_EQ(display->GetPixelPtr(x, y)[0], 0x80);
}

}  // namespace
