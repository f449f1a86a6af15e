// The preset panel's thumbnails, over the recording application stand-in (whose render is
// a simple display-space stand-in, not the develop; the figures are the panel's and the
// preview thread's own costs):
//   ThumbnailsOf40: a 40-preset folder at 3 columns in a 300-pixel panel on a 24-MP photo:
//     from SetPreviewSource (the photo reduced to the 300-pixel source) until every visible
//     thumbnail is drawn (target: within 2 s). Counter: visible, the thumbnails waited for.
//   PaintWait: every item painted over and over while the preview thread renders the
//     folder. Counter: wait_ms_max, the longest one item's paint took (target < 10).
// Run under a virtual X server (xvfb-run -a build/bench/bench_presets) or offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/presets/preset_panel.h"
#include "editor/presets/preset_thumbnail.h"
#include "editor/tests/fake_editor_host.h"
#include "platform/window/ui_loop.h"
#include "tools/develop_scenes.h"
#include "utils/text_functions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresets = 40;

// A folder of 40 presets under the temporary folder, made once.
const std::wstring& UserRoot() {
    static const std::wstring root = [] {
        const auto dir = std::filesystem::temp_directory_path() / "bench_presets";
        std::filesystem::create_directories(dir / "Forty");
        for (int i = 0; i < kPresets; ++i) {
            std::ofstream out(dir / "Forty" / ("look " + std::to_string(i) + ".znlvp"));
            out << "<preset><appver>10.0.0.3</appver><type>global</type><values><exposure value=\""
                << (i - 20) * 0.1 << "\"/><saturation value=\"" << (i * 5) % 200 - 100 << "\"/></values></preset>";
        }
        std::wstring wide;
        Utf8ToWide(dir.string(), wide);
        return wide;
    }();
    return root;
}

const CImageDataInfo& Photo24MP() {
    static CImageDataInfo photo;
    if (!photo.IsValid(true)) scenes::MakeLandscape(photo, 6000, 4000, 1);
    return photo;
}

struct PanelBench {
    std::wstring none;
    GlobalPresetManager manager{none, UserRoot()};
    FakeEditorHost host{false};
    LVCTRL::CD2DBaseWnd top;
    std::unique_ptr<CPresetPanel> panel;

    PanelBench() {
        manager.LoadFolders(false);
        top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 320, 1400}, L"bench", nullptr, 0);
        panel = std::make_unique<CPresetPanel>(&manager, &host);
        panel->previewSizeSetting = 3;
        panel->Create(0, 0, 300, 0, &top);
        panel->ShowWindow(SW_SHOW);
        panel->OpenFolder(0, L"Forty", L"");
        platform::window::PumpMessages();
    }
    ~PanelBench() {
        panel.reset();
        top.DestroyWindow();
    }
    // The open folder's presets whose cells the panel shows, and how many are drawn.
    int Visible(int* rendered) {
        int visible = 0;
        *rendered = 0;
        RECT client{};
        panel->GetClientRect(&client);
        for (auto& [key, preset] : panel->OpenedFolder()->presets) {
            const RECT& r = preset.listItem->itemRect;
            if (r.top >= client.bottom) continue;
            ++visible;
            LISTITEM_PRESET& item = *preset.listItem;
            if (item.lock.LockRead(-1) == 0) {
                *rendered += item.bitmapWidth == panel->thumbWidth && !item.bitmap.empty();
                item.lock.UnlockRead();
            }
        }
        return visible;
    }
};

void ThumbnailsOf40(benchmark::State& state) {
    const CImageDataInfo& photo = Photo24MP();
    PanelBench bench;
    int image_number = 1, visible = 0;
    for (auto _ : state) {
        bench.panel->SetPreviewSource(++image_number, &photo, nullptr);
        bench.panel->UpdateWindow();
        int rendered = 0;
        while ((visible = bench.Visible(&rendered)) > rendered) platform::window::PumpMessages();
    }
    state.counters["visible"] = visible;
}
BENCHMARK(ThumbnailsOf40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PaintWait(benchmark::State& state) {
    const CImageDataInfo& photo = Photo24MP();
    PanelBench bench;
    CPresetPanel& panel = *bench.panel;
    double max_ms = 0;
    int image_number = 1;
    int64_t paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel.SetPreviewSource(++image_number, &photo, nullptr);
        panel.UpdateWindow();  // the paint that sends the folder to the preview thread
        state.ResumeTiming();
        int rendered = 0;
        while (bench.Visible(&rendered) > rendered) {
            PresetRequestList ignored;
            for (auto& [key, preset] : panel.OpenedFolder()->presets) {
                const auto start = Clock::now();
                PaintPresetThumbnail(preset, panel.sourceImageNumber, panel.thumbWidth, panel.thumbHeight, {},
                                     ignored, nullptr);
                max_ms = std::max(max_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++paints;
            }
            platform::window::PumpMessages();
        }
    }
    state.counters["wait_ms_max"] = max_ms;
    state.counters["item_paints"] = static_cast<double>(paints);
}
BENCHMARK(PaintWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
