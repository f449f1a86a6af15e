// The editing panels while a slider is dragged, over the recording stand-in for the
// application, with a render thread copying the working record under its lock the whole
// time (as the live preview does):
//   SliderMove: one move of the Exposure slider of the Basic block: the value written
//     under the record's lock, the block's controls reread, a preview frame asked for.
//     Counters: lock_held_us_mean and lock_held_us_max, how long the panel held the
//     record's lock per move (target < 1000 us, that is under 1 ms).
//   TargetedColorMove: one move of a targeted colour drag in the Color block: eight
//     sliders set, their values written under the lock, the block reread; same counters.
//   ColorPageRepaint: the Color block turned to its next page and painted: eight sliders
//     get new colour ramps (built and colour-managed) and the block is drawn.
//   CurvePointDrag: one pointer move of a point dragged in the Curves block's curve
//     window: the spline and its table refitted, the window repainted, the curve written
//     into the record under its lock, a preview frame asked for. Counter: moves_per_s,
//     the frames per second the drag can feed; and the lock counters as above.
//   RegionalSliderDrag: one move of the mask sub-panel's Exposure slider (the regional
//     step) followed by the stand-in's render of a 1920 x 1080 view of a 24-MP photo
//     (6000 x 4000, 16 bits a channel). Counter: frames_per_s, the preview frames a
//     regional drag can feed against that render, and panel_us_mean, the panel's share of
//     a frame.
// Run under a virtual X server (xvfb-run -a build/bench/bench_panels) or offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "editor/panels/subpanel_basic.h"
#include "editor/panels/subpanel_color.h"
#include "editor/panels/subpanel_curves.h"
#include "editor/panels/subpanel_mask.h"
#include "editor/tests/fake_editor_host.h"
#include "imageview/image_wnd_tool.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/control_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// A working record that times how long the UI thread holds its lock.
class TimedSettings : public GlobalAdjustments {
public:
    std::thread::id ui_thread = std::this_thread::get_id();
    Clock::time_point since;
    double total_us = 0, max_us = 0;
    int64_t holds = 0;

    void Lock() override {
        GlobalAdjustments::Lock();
        if (std::this_thread::get_id() == ui_thread) since = Clock::now();
    }
    void Unlock() override {
        if (std::this_thread::get_id() == ui_thread) {
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - since).count();
            total_us += us;
            max_us = std::max(max_us, us);
            ++holds;
        }
        GlobalAdjustments::Unlock();
    }
};

class TimedHost : public FakeEditorHost {
public:
    TimedSettings timed;
    GlobalAdjustments& WorkingSettings() override { return timed; }
};

// A window for a panel, and a render thread copying the working record under its lock
// for as long as it lives, as the live preview does.
class DragBench {
public:
    TimedHost host;
    LVCTRL::CD2DBaseWnd top;

    DragBench() {
        top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 400, 500}, L"bench", nullptr, 0);
        render_ = std::thread([this] {
            GlobalAdjustments copy;
            while (!stop_.load(std::memory_order_relaxed)) {
                host.timed.Lock();
                copy = host.timed;
                host.timed.Unlock();
            }
        });
    }
    ~DragBench() {
        stop_ = true;
        render_.join();
        top.DestroyWindow();
    }
    void ReportLock(benchmark::State& state) const {
        state.counters["lock_held_us_mean"] = host.timed.holds ? host.timed.total_us / host.timed.holds : 0;
        state.counters["lock_held_us_max"] = host.timed.max_us;
    }

private:
    std::atomic<bool> stop_{false};
    std::thread render_;
};

// The block in the bench's window, the focus away from its value edits (one that has
// it holds a gesture open).
void ShowBlock(DragBench& bench, LVCTRL::CSubPanel& block) {
    block.Create(0, 0, 380, 0, &bench.top);
    block.ShowWindow(SW_SHOW);
    platform::window::PumpMessages();
    bench.top.SetFocus();
    platform::window::PumpMessages();
}

void SliderMove(benchmark::State& state) {
    DragBench bench;
    CSubPanel_Basic basic(&bench.host);
    basic.Create(0, 0, 380, 0, &bench.top);
    basic.ShowWindow(SW_SHOW);
    platform::window::PumpMessages();
    LVCTRL::CSlider& slider = basic.rows[2].slider;
    NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    int position = 0;
    for (auto _ : state) {
        position = position >= 500 ? -500 : position + 10;
        slider.SetPos(position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    }
    NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
    bench.ReportLock(state);
}
BENCHMARK(SliderMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RegionalSliderDrag(benchmark::State& state) {
    DragBench bench;
    bench.host.step = 1;
    bench.host.photo = std::make_shared<CImageDataInfo>(6000, 4000, 3, 2, IMAGE_STORAGE_BUFFER);
    CImageDataInfo view(1920, 1080, 3, 2, IMAGE_STORAGE_BUFFER);
    CMaskSubPanel mask(&bench.host);
    ShowBlock(bench, mask);
    LVCTRL::CSlider& slider = mask.rows[CMaskSubPanel::kExposureRow].slider;
    NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    int position = 0;
    double panel_us = 0;
    for (auto _ : state) {
        position = position >= 500 ? -500 : position + 10;
        const Clock::time_point start = Clock::now();
        slider.SetPos(position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
        panel_us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        bench.host.RenderEditorImage(nullptr, &view, bench.host.photo.get(), 1.0, 2000, 1500, bench.host.photo.get());
    }
    NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["panel_us_mean"] = state.iterations() ? panel_us / static_cast<double>(state.iterations()) : 0;
    bench.ReportLock(state);
}
BENCHMARK(RegionalSliderDrag)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CurvePointDrag(benchmark::State& state) {
    DragBench bench;
    CSubPanel_Curves curves(&bench.host);
    curves.Create(0, 0, 380, 0, &bench.top);
    curves.ShowWindow(SW_SHOW);
    platform::window::PumpMessages();
    QWidget* w = curves.curve.GetWidget();
    const auto& plot = curves.curve.plot;
    const auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const int x = (plot.left + plot.right) / 2, low = plot.bottom - 10, high = plot.top + 10;
    send(QEvent::MouseMove, {x, (low + high) / 2}, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, {x, (low + high) / 2}, Qt::LeftButton, Qt::LeftButton);
    int y = (low + high) / 2, dy = -1;
    for (auto _ : state) {
        if (y + dy < high || y + dy > low) dy = -dy;
        y += dy;
        send(QEvent::MouseMove, {x, y}, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, {x, y}, Qt::LeftButton, Qt::NoButton);
    state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    bench.ReportLock(state);
}
BENCHMARK(CurvePointDrag)->Unit(benchmark::kMicrosecond)->UseRealTime();

void TargetedColorMove(benchmark::State& state) {
    DragBench bench;
    CSubPanel_Color color(&bench.host);
    ShowBlock(bench, color);
    // Pressed on a colour between yellow and green: two ranges move.
    bench.host.targeted_rgb[0] = 0.8;
    bench.host.targeted_rgb[1] = 1.0;
    bench.host.targeted_rgb[2] = 0.0;
    color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 102, 1);
    if (!color.targeting) state.SkipWithError("the press started no targeted drag");
    int32_t delta = 0;
    for (auto _ : state) {
        delta = delta >= 100 ? -100 : delta + 1;
        color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 103, reinterpret_cast<LPARAM>(&delta));
    }
    color.SendMessage(LVCTRL::WM_LV_TOOL_NOTICE, 104, 0);
    bench.ReportLock(state);
}
BENCHMARK(TargetedColorMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ColorPageRepaint(benchmark::State& state) {
    DragBench bench;
    CSubPanel_Color color(&bench.host);
    ShowBlock(bench, color);
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % CSubPanel_Color::kPageCount;
        color.radios[page].SetCheck(1);
        color.SendMessage(WM_COMMAND, CSubPanel_Color::kFirstRadioId + page);
        RepaintNow(&color);
    }
}
BENCHMARK(ColorPageRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
