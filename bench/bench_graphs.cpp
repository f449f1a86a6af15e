// The graph controls while the user works with them, each in a window that paints:
//   HistogramRebuild: UpdateHistogramImage of a photo's histogram (the seven-colour
//     picture with halo, into the window's bitmap) and the repaint it makes at once
//     (target <= 5 ms). HistogramPicture: the picture alone.
//   CurveDragMove: one pointer move of a curve point's drag: the drag rule, the spline
//     refit, the 257-entry table and the repaint (target <= 2 ms). CurveRefit: the drag
//     rule, refit and table alone, without the repaint.
//   HsvValueStripDrag: one pointer move on the value strip of the HSV field at 144 DPI:
//     the disc (387 x 387) rebuilt row-parallel and the field repainted; "fps" (target
//     >= 30).
// Run under a virtual X server: xvfb-run -a build/bench/bench_graphs
// Without a display the windows paint into an offscreen surface.
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/histogram.h"
#include "platform/window/ui_loop.h"
#include "tools/develop_scenes.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/histogram_wnd.h"
#include "ui/controls/hsv_sel_ctrl.h"

namespace {

const ImageProcess::HISTOGRAM& PhotoHistogram() {
    static const auto histogram = [] {
        auto h = std::make_unique<ImageProcess::HISTOGRAM>();
        CImageDataInfo picture;
        scenes::MakeLandscape(picture, 1600, 1067, 2);
        ImageProcess::ComputeHistogram(*h, picture, true, false);
        return h;
    }();
    return *histogram;
}

// A top-level framework window at a DPI, hosting one control.
struct Host {
    LVCTRL::CD2DBaseWnd top;
    explicit Host(UINT dpi, SIZE size) {
        top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, size.cx, size.cy}, L"bench", nullptr, 0);
        if (dpi != 96) {
            RECT r{0, 0, size.cx, size.cy};
            top.SendMessage(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
        }
        platform::window::PumpMessages();
    }
    ~Host() {
        if (top.m_hWnd) top.DestroyWindow();
    }
};

void HistogramRebuild(benchmark::State& state) {
    const auto& h = PhotoHistogram();
    Host host(96, {420, 220});
    LVCTRL::CHistogramWnd hist;
    hist.ShowClippingToggles = hist.ShowAutoButton = true;
    hist.Create({0, 0, 400, 200}, &host.top, 1);
    bench::Run(state, [&] {
        hist.UpdateHistogramImage(h, 7, true);
        return true;
    });
}
BENCHMARK(HistogramRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void HistogramPicture(benchmark::State& state) {
    const auto& h = PhotoHistogram();
    auto picture = std::make_unique<LVCTRL::HistogramPicture>();
    bench::Run(state, [&] {
        LVCTRL::BuildHistogramPicture(*picture, h, 7, true, 0xFF000000, LVCTRL::kHistogramRegionColors);
        return !picture->empty;
    });
}
BENCHMARK(HistogramPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void CurveDragMove(benchmark::State& state) {
    Host host(96, {300, 300});
    LVCTRL::CCurveWnd curve;
    curve.Create(0, 0, 260, &host.top, 1);
    curve.UpdateHistogramImage(PhotoHistogram(), 8, false);
    for (Gdiplus::PointF p : {Gdiplus::PointF{0.25f, 0.2f}, Gdiplus::PointF{0.5f, 0.55f}, Gdiplus::PointF{0.75f, 0.8f}})
        curve.AddControlPoint(p);
    const int x = curve.pixel_points[2].X, y = curve.pixel_points[2].Y;
    curve.SendMessage(WM_MOUSEMOVE, 0, MakePointLParam(x, y));
    curve.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(x, y));
    int step = 0;
    bench::Run(state, [&] {
        step = (step + 1) % 40;
        curve.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(x + step % 5, y - 20 + step));
        return curve.drag_mode != 0;
    });
    curve.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(x, y));
}
BENCHMARK(CurveDragMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void CurveRefit(benchmark::State& state) {
    Host host(96, {300, 300});
    LVCTRL::CCurveWnd curve;
    curve.Create(0, 0, 260, &host.top, 1);
    for (Gdiplus::PointF p : {Gdiplus::PointF{0.25f, 0.2f}, Gdiplus::PointF{0.5f, 0.55f}, Gdiplus::PointF{0.75f, 0.8f}})
        curve.AddControlPoint(p);
    curve.drag_mode = 1;  // the rule of a drag under way, on the selected middle point
    bench::Run(state, [&] {
        curve.UpdateCurveSpline();
        return curve.working_points.size() == 5;
    });
    curve.drag_mode = 0;
}
BENCHMARK(CurveRefit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void HsvValueStripDrag(benchmark::State& state) {
    Host host(144, {520, 460});
    LVCTRL::CHSVSelCtrl field;
    field.Create(0, 0, &host.top, 1, &ImageProcess::ColorProfile::GetBuiltinProfile(0));
    field.SetHSV(200, 0.7, 0.8);
    const int x = (field.strip.left + field.strip.right) / 2;
    field.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(x, field.strip.top + 10));
    int row = 10;
    bench::Run(state, [&] {
        row = row % (field.n - 20) + 7;  // a new value at every move
        field.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(x, field.strip.top + row));
        return field.drag_mode == 2;
    });
    field.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(x, field.strip.top + row));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["disc"] = field.n;
}
BENCHMARK(HsvValueStripDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
