// The editing core per slider move and per history step: copying the settings record,
// adding a settings step on a 24-MP photo, undo and redo of an image step (in memory
// and through swap files), and 30 quarter turns of a 24-MP photo under a 512-MB budget
// followed by undo back to the opened pixels.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "editor/history.h"
#include "imageprocess/rotate.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP

std::shared_ptr<CImageDataInfo> NewImage(int width, int height, int seed) {
    auto image = std::make_shared<CImageDataInfo>(width, height, 3, 2, IMAGE_STORAGE_BUFFER);
    if (image->IsValid(true))
        std::memset(image->GetPixels(), seed, static_cast<size_t>(image->stride) * image->height);
    return image;
}

// A private swap folder for one benchmark, removed afterwards.
struct SwapFolder {
    SwapFolder() {
        char name[] = "/tmp/lv_bench_history_XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~SwapFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string path;
};

std::unique_ptr<CHistory> OpenedHistory(const SwapFolder& folder) {
    auto history = std::make_unique<CHistory>();
    history->SetSwapFolder(std::filesystem::path(folder.path).wstring());
    history->SetPhysicalMemory(int64_t{16} << 30);
    history->StartWithImage(NewImage(kWidth, kHeight, 1), NewImage(kWidth / 4, kHeight / 4, 1), DEVELOP_BLOCK(),
                            300.0, 16);
    return history;
}

void BM_SettingsCopy(benchmark::State& state) {
    GlobalAdjustments source, target;
    for (auto _ : state) {
        source.exposure += 0.01f;
        target = source;
        benchmark::DoNotOptimize(target.exposure);
    }
}
BENCHMARK(BM_SettingsCopy);

// One slider move's history step; the list is full, so each add also drops one.
void BM_SliderStep(benchmark::State& state) {
    SwapFolder folder;
    auto history = OpenedHistory(folder);
    GlobalAdjustments working;
    for (auto _ : state) {
        working.exposure += 0.01f;
        history->AddGlobalSettingsRecord(HISTORY_EXPOSURE, working, L"+0.01");
    }
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMicrosecond);

// Undo and redo of a quarter turn: arg 0 with both images in memory, arg 1 with a budget
// of one image, so every move reads one image back and writes the other out.
void BM_UndoRedoImageStep(benchmark::State& state) {
    SwapFolder folder;
    auto history = OpenedHistory(folder);
    ImageProcess::HISTOGRAM h;
    history->AddImageRecord(HISTORY_ROTATE_CW, NewImage(kHeight, kWidth, 2), nullptr,
                            NewImage(kHeight / 4, kWidth / 4, 2), h, h);
    if (state.range(0)) {
        const CImageDataInfo& image = *history->current_state.working_image;
        history->SetMemoryLimits(static_cast<int64_t>(image.stride) * image.height * 3 / 2, 1);
    }
    for (auto _ : state) {
        if (!history->Undo() || !history->Redo()) state.SkipWithError("restore failed");
    }
    state.counters["swap_files"] = static_cast<double>(history->GetSwapFiles().GetSwappedCount());
}
BENCHMARK(BM_UndoRedoImageStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ThirtyTurnsUnder512MB(benchmark::State& state) {
    for (auto _ : state) {
        SwapFolder folder;
        auto history = OpenedHistory(folder);
        const CImageDataInfo* opened = history->current_state.before_image.get();
        const int first = opened->GetPixels()[0];
        history->SetMemoryLimits(int64_t{512} << 20, 1);
        ImageProcess::HISTOGRAM h;
        for (int i = 0; i < 30; ++i) {
            const CImageDataInfo& last = *history->current_state.working_image;
            auto turned = std::make_shared<CImageDataInfo>(last.height, last.width, 3, 2, IMAGE_STORAGE_BUFFER);
            if (!ImageProcess::RotateImage90(last, *turned, true, nullptr)) state.SkipWithError("rotate failed");
            history->AddImageRecord(HISTORY_ROTATE_CW, turned, nullptr, NewImage(64, 64, 0), h, h);
        }
        state.counters["swap_files"] = static_cast<double>(history->GetSwapFiles().GetSwappedCount());
        for (int i = 0; i < 30; ++i)
            if (!history->Undo()) state.SkipWithError("undo failed");
        if (history->current_state.before_image.get() != opened || !opened->IsValid(true) ||
            opened->GetPixels()[0] != first)
            state.SkipWithError("not the opened pixels");
    }
}
BENCHMARK(BM_ThirtyTurnsUnder512MB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
