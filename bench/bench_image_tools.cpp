// The global step's on-image tools on a 24-MP 16-bit photo in a 1600 x 1000 window:
// frames per second while the pointer drags a crop corner, and while the straighten
// angle changes (each frame the photo drawn turned, the auto-crop shade and outline), and
// while a gradient's end handle is dragged, linear and radial (each frame the veil over
// the shown photo, the line and the handles). Every iteration is one pointer move or angle
// step and the paint it causes. The brush: frames per second while a size-50 brush moves
// (each frame eight tracked pointer positions painted by the stroke thread, its paint
// callback brightening through the mask, and the window's paint), zoomed to fit and at 1:1.
// Without an X server the window paints into an offscreen surface:
//   build/bench/bench_image_tools   or   xvfb-run -a -s "-screen 0 1920x1200x24" ...
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "imageview/image_wnd.h"
#include "imageview/tools/croper.h"
#include "imageview/tools/pair_brush_tool.h"
#include "imageview/tools/gradient_tool.h"
#include "imageview/tools/straighten_tool.h"
#include "platform/window/ui_loop.h"
#include "tools/develop_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 6000, kHeight = 4000, kWindowW = 1600, kWindowH = 1000;

// The window with the photo at fit and its reduced copy ready, made once.
LVCTRL::CImageWnd& Window() {
    static CImageDataInfo photo;
    static LVCTRL::CImageWnd* wnd = [] {
        scenes::MakeLandscape(photo, kWidth, kHeight, 2);
        auto* w = new LVCTRL::CImageWnd(1);
        w->CreateWndEx(WS_POPUP | WS_VISIBLE, 0, {0, 0, kWindowW, kWindowH}, L"ImgWnd", nullptr, 0);
        w->SetImage(&photo, &photo, nullptr, nullptr);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (w->reduced && !w->IsReducedReady() && Clock::now() < end) {
            platform::window::PumpMessages();
            std::this_thread::yield();
        }
        return w;
    }();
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

void BM_BrushStroke(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    wnd.SetZoom(state.range(0) ? LVCTRL::ImgView::ZOOM_ONE_TO_ONE : LVCTRL::ImgView::ZOOM_FIT, nullptr, nullptr);
    while (wnd.reduced && !wnd.IsReducedReady()) platform::window::PumpMessages();
    LVCTRL::IMGWND_TOOL::CPairBrushTool brush;
    std::atomic<int> painted{0};
    // A regional exposure's cost: every pixel of the region touched once.
    brush.SetPaintCallback([&painted](LVCTRL::IMGWND_TOOL::CBrushTool*, CImageDataInfo* target, CImageDataInfo* source,
                                      CSelectedRegion* canvas, int x, int y) {
        for (int j = 0; j < target->height; ++j) {
            const auto* m = reinterpret_cast<const uint16_t*>(canvas->mask.GetPixelPtr(x, y + j));
            const auto* in = reinterpret_cast<const uint16_t*>(source->GetPixelPtr(x, y + j));
            auto* out = reinterpret_cast<uint16_t*>(target->GetPixelPtr(0, j));
            for (int i = 0; i < target->width * 3; ++i)
                out[i] = uint16_t((uint64_t(in[i]) * (65535 + m[i / 3]) + 32767) / 65535 >> (in[i] > 32767 ? 1 : 0));
        }
        ++painted;
        return 1;
    });
    wnd.AddTool(&brush);
    brush.paint_brush.size = 50;
    brush.UpdateBrushSize();
    brush.SetEditRegion(nullptr, 0);
    while (!brush.StampsReady()) std::this_thread::yield();
    const int cx = wnd.origin_x + wnd.visible_width / 2, cy = wnd.origin_y + wnd.visible_height / 2;
    brush.BeginStroke(CPoint(cx - 300, cy));
    POINT origin{0, 0};
    wnd.ClientToScreen(&origin);
    int i = 0;
    for (auto _ : state) {
        const int before = painted;
        // Back and forth over 600 pixels, 8 pixels a frame.
        for (int k = 0; k < 8; ++k, ++i) {
            const int d = i % 1200 < 600 ? i % 600 : 600 - i % 600;
            brush.FeedTrackerPoint({origin.x + cx - 300 + d, origin.y + cy + (d % 40) - 20});
        }
        while (painted == before) std::this_thread::yield();
        platform::window::PumpMessages();
        wnd.UpdateWindow();
    }
    brush.EndStroke();
    wnd.RemoveTool(&brush, 0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["radius_px"] = brush.screen_radius;
}

BENCHMARK(BM_BrushStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Arg: 0 linear, 1 radial. The start fixed at a third of the photo, the pointer moving.
void BM_GradientHandleDrag(benchmark::State& state) {
    LVCTRL::CImageWnd& wnd = Window();
    LVCTRL::IMGWND_TOOL::CGradientTool gradient;
    gradient.SetGradientMode(int(state.range(0)));
    wnd.AddTool(&gradient);
    const int x0 = wnd.origin_x + wnd.visible_width / 3, y0 = wnd.origin_y + wnd.visible_height / 3;
    gradient.OnLButtonDown(0, CPoint(x0, y0));
    int i = 0;
    for (auto _ : state) {
        const int d = 1 + (i++ % 600 < 300 ? i % 300 : 300 - i % 300);
        wnd.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x0 + 100 + d, y0 + d / 2));
        wnd.UpdateWindow();
    }
    wnd.RemoveTool(&gradient, 0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CropCornerDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Straighten)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GradientHandleDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
