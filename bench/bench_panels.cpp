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
// Run under a virtual X server (xvfb-run -a build/bench/bench_panels) or offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "editor/panels/subpanel_basic.h"
#include "editor/panels/subpanel_color.h"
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

// A block in a window over the timed host, with a render thread copying the working
// record under its lock for as long as it lives.
template <class Block>
class BlockBench {
public:
    TimedHost host;
    LVCTRL::CD2DBaseWnd top;
    Block block{&host};

    BlockBench() {
        top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 400, 500}, L"bench", nullptr, 0);
        block.Create(0, 0, 380, 0, &top);
        block.ShowWindow(SW_SHOW);
        platform::window::PumpMessages();
        // A value edit that took the focus holds a gesture open until it loses it.
        top.SetFocus();
        platform::window::PumpMessages();
        render_ = std::thread([this] {
            GlobalAdjustments copy;
            while (!stop_.load(std::memory_order_relaxed)) {
                host.timed.Lock();
                copy = host.timed;
                host.timed.Unlock();
            }
        });
    }
    ~BlockBench() {
        stop_ = true;
        render_.join();
        top.DestroyWindow();
    }
    void ReportLock(benchmark::State& state) {
        state.counters["lock_held_us_mean"] = host.timed.holds ? host.timed.total_us / host.timed.holds : 0;
        state.counters["lock_held_us_max"] = host.timed.max_us;
    }

private:
    std::atomic<bool> stop_{false};
    std::thread render_;
};

void SliderMove(benchmark::State& state) {
    BlockBench<CSubPanel_Basic> bench;
    LVCTRL::CSlider& slider = bench.block.rows[2].slider;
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

void TargetedColorMove(benchmark::State& state) {
    BlockBench<CSubPanel_Color> bench;
    CSubPanel_Color& color = bench.block;
    // Pressed on a colour between yellow and green: two ranges move.
    bench.host.targeted_rgb[0] = 0.8;
    bench.host.targeted_rgb[1] = 1.0;
    bench.host.targeted_rgb[2] = 0.0;
    color.SendMessage(CSubPanel_Color::WM_LV_TOOL_NOTICE, 102, 1);
    if (!color.targeting) state.SkipWithError("the press started no targeted drag");
    int32_t delta = 0;
    for (auto _ : state) {
        delta = delta >= 100 ? -100 : delta + 1;
        color.SendMessage(CSubPanel_Color::WM_LV_TOOL_NOTICE, 103, reinterpret_cast<LPARAM>(&delta));
    }
    color.SendMessage(CSubPanel_Color::WM_LV_TOOL_NOTICE, 104, 0);
    bench.ReportLock(state);
}
BENCHMARK(TargetedColorMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ColorPageRepaint(benchmark::State& state) {
    BlockBench<CSubPanel_Color> bench;
    CSubPanel_Color& color = bench.block;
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
