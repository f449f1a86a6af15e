// The image window on a 24-MP 16-bit photo in a 1600 x 1000 window.
//   LivePreview/<zoom>/<render>: frames per second while a slider moves, each
//     frame rendered on the window's render thread for the visible part and
//     painted; <render> is a fake develop of known cost (a copy of the region and
//     20 ns per pixel) or the landed develop (RenderDevelopTile with common
//     adjustments). "MP/s" counts the pixels rendered, to compare with
//     bench_develop's preview rate; "cpu_ms" is the processor time of the whole
//     process per frame (the work apart from the waiting on a shared machine).
//   PanOneToOne: paints per second while a drag pans the view at 1:1.
//   ZoomOut: from 1:1 to fit: "thumbnail_ms" until the blurred thumbnail is on
//     screen, "sharp_ms" until the sharp reduced copy is.
//   SwitchViewModes: single, side by side, stacked and back, at fit, with a
//     second window showing the unedited photo: "switch_ms" until both windows
//     are painted (thumbnails), "sharp_ms" until their sharp reduced copies are.
//   NavigatorDrag: frames per second while a drag in the navigator's preview
//     moves the 1:1 view of the display area's main window (each move painted).
// Without an X server the window paints into an offscreen surface:
//   build/bench/bench_image_wnd   or   xvfb-run -a -s "-screen 0 1920x1200x24" ...
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QWidget>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "develop/tile_renderer.h"
#include "imageprocess/ip_configs.h"
#include "imageprocess/startup.h"
#include "imageview/display_area.h"
#include "imageview/image_wnd.h"
#include "imageview/navi_panel.h"
#include "platform/window/ui_loop.h"
#include "tools/develop_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace iv = LVCTRL::ImgView;

constexpr int kWidth = 6000, kHeight = 4000, kWindowW = 1600, kWindowH = 1000;

struct Photo {
    scenes::DevelopSession session;  // its working image is the window's source
    CImageDataInfo display;          // the shown (rendered) image
    Photo() {
        static ImageProcess::IPConfigs configs;
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
        CImageDataInfo picture;
        scenes::MakeLandscape(picture, kWidth, kHeight, 2);
        session.Open(picture);
        display.CopyFrom(picture);
    }
};

Photo& GetPhoto() {
    static Photo photo;
    return photo;
}

// The window and its photo, made once.
LVCTRL::CImageWnd& Window() {
    static LVCTRL::CImageWnd* wnd = [] {
        auto* w = new LVCTRL::CImageWnd(1);
        w->CreateWndEx(WS_POPUP | WS_VISIBLE, 0, {0, 0, kWindowW, kWindowH}, L"ImgWnd", nullptr, 0);
        Photo& p = GetPhoto();
        w->SetImage(&p.display, &p.session.working, nullptr, nullptr);
        return w;
    }();
    return *wnd;
}

// The display area with the photo (edited = unedited) and a navigator bound to it.
struct AreaPage {
    CWnd top;
    LVCTRL::CImageDisplayArea area;
    LVCTRL::CAccordionPanelHost side;
    LVCTRL::CNaviPanel* navigator = nullptr;
};

AreaPage& Area() {
    static AreaPage* page = [] {
        auto* p = new AreaPage;
        p->top.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, kWindowW + 260, kWindowH}, nullptr, 0);
        p->area.Create({0, 0, kWindowW, kWindowH}, &p->top, 1008);
        p->side.Create(kWindowW, 0, 260, &p->top, 2);
        p->navigator = new LVCTRL::CNaviPanel;
        p->side.AddPanel(&p->navigator->body, L"Navigator", 0, p->navigator);
        p->area.main_wnd.navigator_notify = 1;
        p->navigator->Bind(&p->area.main_wnd);
        Photo& photo = GetPhoto();
        p->area.SetImages(&photo.display, &photo.session.working, nullptr, 0);
        p->navigator->Refresh();
        return p;
    }();
    return *page;
}

// Handles messages until `done` holds (at most 30 s).
template <typename F>
bool PumpUntil(F done) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > end) return false;
        platform::window::PumpMessages();
        std::this_thread::yield();
    }
    return true;
}

void FakeDevelop(LVCTRL::CImageWnd*, CImageDataInfo* dst, CImageDataInfo* src, double, int x, int y, CImageDataInfo*) {
    const auto start = Clock::now();
    const size_t row = size_t(dst->width) * 6;
    for (int r = 0; r < dst->height; ++r) std::memcpy(dst->GetPixelPtr(0, r), src->GetPixelPtr(x, y + r), row);
    const auto cost = std::chrono::nanoseconds(20LL * dst->width * dst->height);
    while (Clock::now() - start < cost) {
    }
}

void LandedDevelop(LVCTRL::CImageWnd*, CImageDataInfo* dst, CImageDataInfo* src, double, int x, int y,
                   CImageDataInfo*) {
    DEVELOP_PARAMS params;
    REGION_PARAMS global;
    const scenes::DevelopSession& session = GetPhoto().session;
    session.Defaults(params, global);
    global.exposure = 0.3f;
    global.contrast = 0.2f;
    global.highlights = -0.4f;
    global.shadows = 0.3f;
    global.clarity = 0.25f;
    global.sharpen = 0.4f;
    ImageProcess::RenderDevelopTile(*src, *dst, x, y, &params, &global, 1, nullptr, nullptr);
}

void LivePreview(benchmark::State& state, int mode, LVCTRL::RenderCallback render) {
    LVCTRL::CImageWnd& wnd = Window();
    wnd.render_callback = nullptr;
    wnd.SetZoom(mode, nullptr, nullptr);
    if (!PumpUntil([&] { return !wnd.reduced || wnd.IsReducedReady(); })) {
        state.SkipWithError("no reduced copy");
        return;
    }
    wnd.render_callback = std::move(render);
    wnd.BeginLivePreview();
    if (!wnd.in_preview) {
        state.SkipWithError("no live preview");
        return;
    }
    double pixels = 0;
    const double cpu_start = bench::ProcessCpuSeconds();
    for (auto _ : state) {
        const int before = wnd.frames_rendered;
        wnd.UpdateLivePreview();
        // The frame is rendered and its repaint handled.
        PumpUntil([&] { return wnd.frames_rendered > before; });
        platform::window::PumpMessages();
        pixels += double(wnd.preview_buffer.width) * wnd.preview_buffer.height;
    }
    const double cpu = bench::ProcessCpuSeconds() - cpu_start;
    wnd.EndLivePreview();
    wnd.render_callback = nullptr;
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_LivePreviewFitFake(benchmark::State& s) { LivePreview(s, iv::ZOOM_FIT, FakeDevelop); }
void BM_LivePreviewOneToOneFake(benchmark::State& s) { LivePreview(s, iv::ZOOM_ONE_TO_ONE, FakeDevelop); }
void BM_LivePreviewFitDevelop(benchmark::State& s) { LivePreview(s, iv::ZOOM_FIT, LandedDevelop); }
void BM_LivePreviewOneToOneDevelop(benchmark::State& s) { LivePreview(s, iv::ZOOM_ONE_TO_ONE, LandedDevelop); }

void BM_PanOneToOne(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    wnd.SetZoom(iv::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    int step = 7;
    for (auto _ : state) {
        // SetScroll paints at once; a turn at either end keeps the drag going.
        if (wnd.scroll_x + step < 0 || wnd.scroll_x + step > kWidth - kWindowW) step = -step;
        wnd.SetScroll(wnd.scroll_x + step, wnd.scroll_y + step / 7);
    }
    state.counters["paints/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ZoomOut(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    double thumbnail = 0, sharp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wnd.SetZoom(iv::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        platform::window::PumpMessages();
        state.ResumeTiming();
        const auto start = Clock::now();
        wnd.SetZoom(iv::ZOOM_FIT, nullptr, nullptr);  // paints the thumbnail at once
        const auto shown = Clock::now();
        PumpUntil([&] { return wnd.IsReducedReady(); });
        wnd.Repaint(1, 0);
        const auto done = Clock::now();
        thumbnail += std::chrono::duration<double, std::milli>(shown - start).count();
        sharp += std::chrono::duration<double, std::milli>(done - start).count();
    }
    state.counters["thumbnail_ms"] = thumbnail / double(state.iterations());
    state.counters["sharp_ms"] = sharp / double(state.iterations());
}

void BM_SwitchViewModes(benchmark::State& state) {
    AreaPage& page = Area();
    LVCTRL::CImageDisplayArea& area = page.area;
    area.main_wnd.SetZoom(iv::ZOOM_FIT, nullptr, nullptr);
    const auto both_sharp = [&] { return area.main_wnd.IsReducedReady() && area.before_wnd.IsReducedReady(); };
    PumpUntil(both_sharp);
    double shown = 0, sharp = 0;
    int switches = 0;
    for (auto _ : state) {
        for (const int mode : {1, 2, 0}) {
            const auto start = Clock::now();
            area.SetViewMode(mode);
            area.UpdateWindow();
            area.main_wnd.UpdateWindow();
            area.before_wnd.UpdateWindow();
            const auto painted = Clock::now();
            PumpUntil(both_sharp);
            area.main_wnd.Repaint(1, 0);
            area.before_wnd.Repaint(1, 0);
            const auto done = Clock::now();
            shown += std::chrono::duration<double, std::milli>(painted - start).count();
            sharp += std::chrono::duration<double, std::milli>(done - start).count();
            ++switches;
        }
    }
    state.counters["switch_ms"] = shown / switches;
    state.counters["sharp_ms"] = sharp / switches;
}

void BM_NavigatorDrag(benchmark::State& state) {
    AreaPage& page = Area();
    LVCTRL::CImageWnd& main = page.area.main_wnd;
    main.SetZoom(iv::ZOOM_ONE_TO_ONE, nullptr, nullptr);
    platform::window::PumpMessages();
    LVCTRL::CImageWnd& preview = page.navigator->body.preview;
    auto& tool = page.navigator->rect_tool;
    // Back and forth across the preview's picture, one painted frame per move.
    const int x0 = preview.origin_x + 4, x1 = preview.origin_x + preview.visible_width - 4;
    const int y = preview.origin_y + preview.visible_height / 2;
    int x = x0, step = 3;
    for (auto _ : state) {
        if (x + step < x0 || x + step > x1) step = -step;
        x += step;
        tool.OnDrag(MK_LBUTTON, CPoint(x, y));
        main.UpdateWindow();
        platform::window::PumpMessages();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LivePreviewFitFake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LivePreviewOneToOneFake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LivePreviewFitDevelop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LivePreviewOneToOneDevelop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PanOneToOne)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ZoomOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SwitchViewModes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NavigatorDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
