// A window repainting a photo through the display chain and the painter.
//   WindowRepaint: a 2560 x 1440 Direct2D window whose every paint draws a 16-bit
//     photo in ProPhoto RGB through its renderer (colour management to the
//     monitor's profile, dither) and paints the result into the window; each
//     iteration invalidates the window and paints it at once. The counter "fps" is
//     frames per second (target >= 60 on 8 cores); "load" is the machine's
//     one-minute load average when the run ended, which other programs share.
//     "draw_ms" is the part of a frame spent drawing the image (the chain and the
//     painter), the rest going to the window system.
//   ChainOnly: the same chain drawing into memory, without the window: what the
//     painter and the window system add is the difference.
// Both take the thread count of the chain as argument (0: every processor).
// Run under a virtual X server, sized for the window:
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/bench_window_repaint
// Without a display the window paints into an offscreen surface.
// libvips' glib headers come before Qt's, which define "signals".
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "imageprocess/builtin_profiles.h"
#include "imageprocess/d2d_renderer.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/d2d_window.h"

namespace {

namespace cp = ImageProcess::ColorProfile;

constexpr int kWidth = 2560, kHeight = 1440;

// A photo-like 16-bit picture: a sky over hills, a sun, soft shading and sensor noise.
std::shared_ptr<platform::display::Bitmap> MakePhoto() {
    auto bitmap = std::make_shared<platform::display::Bitmap>(kWidth, kHeight, platform::display::BitmapFormat::PRGBA16);
    std::mt19937 noise(7);
    std::normal_distribution<double> grain(0.0, 0.004);
    for (int y = 0; y < kHeight; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(bitmap->Row(y));
        const double v = double(y) / kHeight;
        for (int x = 0; x < kWidth; ++x, p += 4) {
            const double u = double(x) / kWidth;
            const double hill = 0.62 + 0.08 * std::sin(u * 9.0) + 0.04 * std::sin(u * 23.0 + 1.0);
            double r, g, b;
            if (v < hill) {  // sky, brighter towards the horizon, and the sun
                r = 0.25 + 0.45 * v, g = 0.45 + 0.35 * v, b = 0.85 - 0.2 * v;
                const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.25) * (v - 0.25)) * 400.0);
                r += 0.7 * sun, g += 0.6 * sun, b += 0.3 * sun;
            } else {  // meadow with light and shade
                const double shade = 0.6 + 0.4 * std::sin(u * 40.0 + v * 17.0) * std::sin(v * 31.0);
                r = 0.18 * shade + 0.1 * v, g = 0.5 * shade, b = 0.12 * shade;
            }
            const double rgb[3] = {r, g, b};
            for (int k = 0; k < 3; ++k)
                p[k] = uint16_t(std::lrint(std::clamp(rgb[k] + grain(noise), 0.0, 1.0) * 65535.0));
            p[3] = 65535;
        }
    }
    return bitmap;
}

const std::shared_ptr<platform::display::Bitmap>& Photo() {
    static const auto photo = MakePhoto();
    return photo;
}

void SetUpRenderer(ImageProcess::D2D::BitmapRenderer& renderer, std::shared_ptr<ImageProcess::D2D::DeviceContext> context,
                   const CWICColorContext* monitor) {
    renderer.SetDeviceContext(std::move(context));
    renderer.SetColorContexts(monitor, &cp::GetBuiltinColorContext(cp::BUILTIN_PROFILE_PROPHOTO));
    renderer.SetBitmap(Photo());
    renderer.GetDither()->SetEnabled(1);
    renderer.GetDither()->SetSrcSize(float(kWidth), float(kHeight));
}

class PhotoWnd : public LVCTRL::CD2DBaseWnd {
public:
    ImageProcess::D2D::BitmapRenderer renderer;
    int frames = 0;
    double chain_seconds = 0;  // in the chain, of all frames

    void OnRender(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                  const ThemeColorTable*) override {
        if (renderer.GetDeviceContext() != effect_context)
            SetUpRenderer(renderer, effect_context, &GetWndDpiContext(this)->monitor_info->color_context);
        const auto start = std::chrono::steady_clock::now();
        dc->DrawImage(*renderer.GetOutput(), {0, 0});
        chain_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
};

std::unique_ptr<tbb::global_control> LimitThreads(benchmark::State& state) {
    const int n = state.range(0) > 0 ? int(state.range(0)) : bench::Threads();
    state.counters["threads"] = n;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, n);
}

void Finish(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    state.counters["load"] = load;
}

void WindowRepaint(benchmark::State& state) {
    const auto threads = LimitThreads(state);
    PhotoWnd wnd;
    if (!wnd.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, kWidth, kHeight}, L"repaint", nullptr, 0)) {
        state.SkipWithError("no window");
        return;
    }
    // A paint now, or as soon as the window system shows the window (a busy
    // machine's X server can take seconds for that).
    const auto paint = [&] {
        const int before = wnd.frames;
        wnd.InvalidateRect(nullptr, FALSE);
        wnd.UpdateWindow();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < 1000 && wnd.frames == before; ++i) platform::window::PumpMessages();
        while (wnd.frames == before && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            platform::window::PumpMessages();
        }
        return wnd.frames > before;
    };
    if (!paint()) {
        state.SkipWithError("the window does not paint");
        return;
    }
    wnd.frames = 0;
    wnd.chain_seconds = 0;
    bench::Run(state, paint);
    Finish(state);
    // The chain and the painter's copy of its output, per frame; the rest of a frame is
    // the window system's.
    state.counters["draw_ms"] = 1000 * wnd.chain_seconds / wnd.frames;
    wnd.DestroyWindow();
}
BENCHMARK(WindowRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ChainOnly(benchmark::State& state) {
    const auto threads = LimitThreads(state);
    ImageProcess::D2D::DeviceInfo set;
    ImageProcess::D2D::GetDeviceInfo(set);
    ImageProcess::D2D::BitmapRenderer renderer;
    SetUpRenderer(renderer, std::make_shared<ImageProcess::D2D::DeviceContext>(set.renderDevice), nullptr);
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    platform::display::Surface surface{frame.data(), kWidth, kHeight, kWidth * 4};
    bench::Run(state, [&] {
        platform::display::DrawImage(*renderer.GetOutput(), surface, 0, 0, platform::display::DrawMode::Replace);
        return true;
    });
    Finish(state);
}
BENCHMARK(ChainOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
