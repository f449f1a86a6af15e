// The editing panels while a slider is dragged, over the recording stand-in for the
// application, with a render thread copying the working record under its lock the whole
// time (as the live preview does):
//   SliderMove: one move of the Exposure slider of the Basic block: the value written
//     under the record's lock, the block's controls reread, a preview frame asked for.
//     Counters: lock_held_us_mean and lock_held_us_max, how long the panel held the
//     record's lock per move (target < 1000 us, that is under 1 ms).
// Run under a virtual X server (xvfb-run -a build/bench/bench_panels) or offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "editor/panels/subpanel_basic.h"
#include "editor/tests/fake_editor_host.h"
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

void SliderMove(benchmark::State& state) {
    TimedHost host;
    LVCTRL::CD2DBaseWnd top;
    top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 400, 500}, L"bench", nullptr, 0);
    CSubPanel_Basic basic(&host);
    basic.Create(0, 0, 380, 0, &top);
    basic.ShowWindow(SW_SHOW);
    platform::window::PumpMessages();

    std::atomic<bool> stop{false};
    std::thread render([&] {
        GlobalAdjustments copy;
        while (!stop.load(std::memory_order_relaxed)) {
            host.timed.Lock();
            copy = host.timed;
            host.timed.Unlock();
        }
    });
    LVCTRL::CSlider& slider = basic.rows[2].slider;
    NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    int position = 0;
    for (auto _ : state) {
        position = position >= 500 ? -500 : position + 10;
        slider.SetPos(position);
        NotifyParentScroll(&slider, WM_HSCROLL, TB_THUMBTRACK, slider.position);
    }
    NotifyParentScroll(&slider, WM_HSCROLL, TB_ENDTRACK, slider.position);
    stop = true;
    render.join();
    state.counters["lock_held_us_mean"] = host.timed.holds ? host.timed.total_us / host.timed.holds : 0;
    state.counters["lock_held_us_max"] = host.timed.max_us;
    top.DestroyWindow();
}
BENCHMARK(SliderMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
