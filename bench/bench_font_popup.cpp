// Opening the font picker's popup: the window, its scroll window and the list, and the
// first paint of the visible rows, each name in its own face.
//   OpenInstalled: every installed family (target <= 300 ms per opening).
//   OpenInstalledRemeasured: the same after a DPI change, the widest name measured again.
//   OpenMany: 1500 names (the installed families repeated), a workstation with many fonts.
// Run under a virtual X server (xvfb-run -a build/bench/bench_font_popup) or offscreen
// (QT_QPA_PLATFORM=offscreen).
// libvips' glib headers come before Qt's, which define "signals".
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include "platform/window/ui_loop.h"
#include "ui/controls/font_combo.h"
#include "ui/controls/installed_fonts.h"

namespace {

class Host : public LVCTRL::CD2DBaseWnd {};

void Open(benchmark::State& state, size_t names, bool remeasure) {
    Host host;
    LVCTRL::CFontComboBox combo;
    if (!host.CreateWnd(WS_POPUP | WS_VISIBLE, {100, 100, 500, 300}, L"host", nullptr, 0) ||
        !combo.Create({200, 20, 390, 40}, &host, 1)) {
        state.SkipWithError("no window");
        return;
    }
    const std::vector<std::wstring>& installed = LVCTRL::InstalledFontFamilies();
    if (names > 0 && !installed.empty()) {
        combo.groups[0].clear();
        for (size_t i = 0; i < names; ++i) combo.groups[0].push_back(installed[i % installed.size()]);
        combo.measured_dpi = 0;
        combo.MeasureNames();
    }
    for (auto _ : state) {
        if (remeasure) combo.measured_dpi = 0;
        combo.MeasureNames();
        if (!combo.popup.Create()) {
            state.SkipWithError("the popup did not open");
            break;
        }
        combo.popup.list.UpdateWindow();
        platform::window::PumpMessages();
        state.PauseTiming();
        combo.popup.Close();
        platform::window::PumpMessages();
        state.ResumeTiming();
    }
    state.counters["names"] = static_cast<double>(combo.groups[0].size());
    host.DestroyWindow();
}

void OpenInstalled(benchmark::State& state) { Open(state, 0, false); }
void OpenInstalledRemeasured(benchmark::State& state) { Open(state, 0, true); }
void OpenMany(benchmark::State& state) { Open(state, 1500, true); }

BENCHMARK(OpenInstalled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenInstalledRemeasured)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenMany)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
