// The global step's on-image tools on a 24-MP 16-bit photo in a 1600 x 1000 window:
// frames per second while the pointer drags a crop corner, and while the straighten
// angle changes (each frame the photo drawn turned, the auto-crop shade and outline).
// Every iteration is one pointer move or angle step and the paint it causes. The liquify
// brush: the time of one application at sizes 1-100, and the refreshes per second the
// window gets while a size-50 brush moves (the worker renders at most every 40 ms).
// Without an X server the window paints into an offscreen surface:
//   build/bench/bench_image_tools   or   xvfb-run -a -s "-screen 0 1920x1200x24" ...
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "imageview/image_wnd.h"
#include "imageview/tools/croper.h"
#include "imageview/tools/liquify_tool.h"
#include "imageview/tools/straighten_tool.h"
#include "platform/window/ui_loop.h"
#include "tools/develop_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 6000, kHeight = 4000, kWindowW = 1600, kWindowH = 1000;

// A window with the photo at fit and its reduced copy ready; `shown` (null: the photo
// itself) holds the pixels on screen.
LVCTRL::CImageWnd* OpenWindow(CImageDataInfo& photo, CImageDataInfo* shown) {
    scenes::MakeLandscape(photo, kWidth, kHeight, 2);
    if (shown) shown->CopyFrom(photo);
    auto* w = new LVCTRL::CImageWnd(1);
    w->CreateWndEx(WS_POPUP | WS_VISIBLE, 0, {0, 0, kWindowW, kWindowH}, L"ImgWnd", nullptr, 0);
    w->SetImage(shown ? shown : &photo, &photo, nullptr, nullptr);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (w->reduced && !w->IsReducedReady() && Clock::now() < end) {
        platform::window::PumpMessages();
        std::this_thread::yield();
    }
    return w;
}

// The window of the global step's tools, made once.
LVCTRL::CImageWnd& Window() {
    static CImageDataInfo photo;
    static LVCTRL::CImageWnd* wnd = OpenWindow(photo, nullptr);
    return *wnd;
}

void Mouse(LVCTRL::CImageWnd& wnd, UINT message, int x, int y) {
    wnd.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

void BM_CropCornerDrag(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    LVCTRL::IMGWND_TOOL::CCroper crop;
    wnd.AddTool(&crop);
    const RECT& corner = crop.corner_hit[2];
    const int x0 = (corner.left + corner.right) / 2, y0 = (corner.top + corner.bottom) / 2;
    Mouse(wnd, WM_LBUTTONDOWN, x0, y0);
    int i = 0;
    for (auto _ : state) {
        // Back and forth over 300 pixels towards the middle.
        const int d = 1 + (i++ % 600 < 300 ? i % 300 : 300 - i % 300);
        Mouse(wnd, WM_MOUSEMOVE, x0 - d, y0 - d * 2 / 3);
        wnd.UpdateWindow();
    }
    Mouse(wnd, WM_LBUTTONUP, x0, y0);
    wnd.RemoveTool(&crop, 0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Straighten(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    LVCTRL::IMGWND_TOOL::CStraightenTool straighten;
    wnd.AddTool(&straighten);
    int i = 0;
    for (auto _ : state) {
        // SetAngle paints at once, as the panel's slider makes it.
        straighten.SetAngle(((i++ % 200) - 100) * 0.05, 1);
    }
    wnd.RemoveTool(&straighten, 0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The liquify tool on its own window: the shown pixels are a copy, as in the editor.
LVCTRL::CImageWnd& LiquifyWindow() {
    static CImageDataInfo photo, shown;
    static LVCTRL::CImageWnd* wnd = OpenWindow(photo, &shown);
    return *wnd;
}

void BM_LiquifyApplication(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = LiquifyWindow();
    LVCTRL::IMGWND_TOOL::CLiquifyTool liquify;
    wnd.AddTool(&liquify);
    liquify.GetBrushSettings().size = int(state.range(0));
    liquify.UpdateBrush();
    liquify.BuildKernel();
    int i = 0;
    for (auto _ : state) {
        // Two points a pixel apart: one application; the map is reset now and then.
        const int x = 3000 + (i % 200), y = 2000;
        liquify.ApplyStrokePoints({{x, y}, {x + 1, y}});
        if (++i % 1000 == 0) {
            state.PauseTiming();
            liquify.Reset();
            state.ResumeTiming();
        }
    }
    state.counters["radius"] = liquify.radius;
    state.counters["grid_step"] = liquify.grid_step;
    wnd.RemoveTool(&liquify, 0);
}

void BM_LiquifyStroke(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = LiquifyWindow();
    LVCTRL::IMGWND_TOOL::CLiquifyTool liquify;
    wnd.AddTool(&liquify);
    liquify.GetBrushSettings().size = 50;
    liquify.UpdateBrush();
    POINT origin{0, 0};
    wnd.ClientToScreen(&origin);
    Mouse(wnd, WM_LBUTTONDOWN, 400, 500);
    int step = 0;
    for (auto _ : state) {
        // The pointer moves 3 pixels every 2 ms until the worker's next render is painted.
        const int seen = liquify.renders.load();
        while (liquify.renders.load() == seen) {
            const int x = 400 + (step % 800 < 400 ? step % 400 : 400 - step % 400) * 2;
            ++step;
            liquify.Tracker().AddPoint(origin.x + x, origin.y + 500 + (step % 60) - 30);
            platform::window::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        wnd.UpdateWindow();
    }
    Mouse(wnd, WM_LBUTTONUP, 400, 500);
    state.counters["refreshes_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    wnd.RemoveTool(&liquify, 0);
}

BENCHMARK(BM_LiquifyApplication)->Arg(1)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiquifyStroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CropCornerDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Straighten)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
