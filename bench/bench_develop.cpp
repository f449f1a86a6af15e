// The develop renderer with ten common global adjustments (exposure, contrast,
// highlights, shadows, whites, blacks, clarity, vibrance, temperature,
// sharpening) on the synthetic landscape:
//   full_size  6000 x 4000 16-bit, the whole picture as one tile (the output
//              render); megapixels per second
//   preview    2560 x 1440 16-bit, as the live preview renders it; renders per
//              second
//   tile       a 1600 x 1000 tile in the middle of the 6000 x 4000 picture, the
//              same tile again and again, as the live preview renders at 1:1
// Both report the processor time of the whole process per render (all
// threads: on a shared machine it shows the work apart from the waiting) and
// the peak memory the render adds to the process (resident high-water
// mark during the render above what was resident before it), in bytes and as a
// multiple of the 16-bit picture. Threads: bench::Threads().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

#include "bench/bench_support.h"
#include "develop/tile_renderer.h"
#include "imageprocess/startup.h"
#include "tools/develop_scenes.h"

namespace {

// Resident memory now and its high-water mark (kB), from /proc/self/status.
void ResidentMemory(long& current, long& peak) {
    std::ifstream status("/proc/self/status");
    std::string line;
    current = peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) current = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
}

// Resets the high-water mark to the current resident size.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Scene {
    scenes::DevelopSession session;
    CImageDataInfo output;
    // The output has the tile's size (the whole picture when it is 0 x 0).
    Scene(int width, int height, int tile_width, int tile_height) {
        static ImageProcess::IPConfigs configs;
        static const bool started = [] {
            ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
            return true;
        }();
        (void)started;
        CImageDataInfo picture;
        scenes::MakeLandscape(picture, width, height, 2);
        session.Open(picture);
        // The output is resident before the renders, like the picture.
        output.Create(tile_width ? tile_width : width, tile_height ? tile_height : height, 3, 2);
        std::memset(output.GetPixels(), 0, size_t(output.stride) * output.height);
    }
};

void CommonAdjustments(const scenes::DevelopSession& session, DEVELOP_PARAMS& params, REGION_PARAMS& global) {
    session.Defaults(params, global);
    global.exposure = 0.3f;
    global.contrast = 0.2f;
    global.highlights = -0.4f;
    global.shadows = 0.3f;
    global.whites = 0.1f;
    global.blacks = -0.1f;
    global.clarity = 0.25f;
    global.vibrance = ScaleSliderStrength(20);
    global.temperature = 0.1f;
    global.sharpen = 0.4f;
    params.sharpen_radius = 1.0f;
}

void Develop(benchmark::State& state, int width, int height, int tile_width = 0, int tile_height = 0) {
    bench::UseThreads(state);
    static Scene* scene = nullptr;
    const int output_width = tile_width ? tile_width : width;
    if (!scene || scene->session.working.width != width || scene->output.width != output_width) {
        delete scene;
        scene = nullptr;
        ResetPeakMemory();
        scene = new Scene(width, height, tile_width, tile_height);
    }
    const int x = (width - scene->output.width) / 2, y = (height - scene->output.height) / 2;
    // The picture and the output are resident before the first render; what the
    // renders add on top of that is their working memory.
    long before = 0, peak = 0;
    // Free memory malloc keeps would otherwise count as resident before the
    // renders, which could then seem to need only what they add beyond it.
    malloc_trim(0);
    ResidentMemory(before, peak);
    ResetPeakMemory();
    double cpu_start = 0;
    int renders = -1;  // counts the timed renders; the untimed first one is left out
    bench::Run(state, [&] {
        if (++renders == 1) cpu_start = bench::ProcessCpuSeconds();
        // A render normalises its block in place: every render gets a fresh
        // one, as the application builds it from its settings.
        DEVELOP_PARAMS params;
        REGION_PARAMS global;
        CommonAdjustments(scene->session, params, global);
        return ImageProcess::RenderDevelopTile(scene->session.working, scene->output, x, y, &params, &global,
                                               1, nullptr, nullptr);
    });
    const double cpu = renders > 0 ? (bench::ProcessCpuSeconds() - cpu_start) / renders : 0.0;
    long now = 0;
    ResidentMemory(now, peak);
    const long worst = peak - before;
    const double megapixels = double(scene->output.width) * scene->output.height / 1e6;
    const double picture = double(width) * height * 6;
    state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["renders/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s_per_render"] = cpu;
    state.counters["peak_MB"] = double(worst) / 1024.0;
    state.counters["peak_x_image"] = double(worst) * 1024.0 / picture;
}

void BM_develop_full_size(benchmark::State& state) { Develop(state, 6000, 4000); }
void BM_develop_preview(benchmark::State& state) { Develop(state, 2560, 1440); }
void BM_develop_tile(benchmark::State& state) { Develop(state, 6000, 4000, 1600, 1000); }

BENCHMARK(BM_develop_full_size)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_develop_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_develop_tile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
