// The row-band executor running a per-pixel 16-bit operation (invert) from a
// 6000 x 4000 x 3 source into a target of the same size, against a plain memcpy of
// the same buffer measured in the same run. Both count the image's bytes per second.
// Arg: processor count for the executor (0: the machine's own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"
#include "platform/thread/system_info.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kChannels = 3;

struct Images {
    CImageDataInfo source{kWidth, kHeight, kChannels, 2, IMAGE_STORAGE_BUFFER};
    CImageDataInfo target{kWidth, kHeight, kChannels, 2, IMAGE_STORAGE_BUFFER};
    size_t bytes() const { return size_t(source.stride) * source.height; }
    Images() {
        // Touch every page once, so that no run pays for first faults.
        unsigned char* s = source.GetPixels();
        for (size_t i = 0; i < bytes(); ++i) s[i] = static_cast<unsigned char>(i * 131);
        std::memset(target.GetPixels(), 0, bytes());
    }
};

Images& TheImages() {
    static Images images;
    return images;
}

bool InvertRows16(int, const IntRect* rect, int, int, int channels, int, int stride,
                  unsigned char* pixels, int, int, int, int, int source_stride,
                  const unsigned char* source_pixels, int source_x, int source_y, void*,
                  const CSelectedRegion*, int, int, ImageProcess::ProgressCallback) {
    const int samples = (rect->right - rect->left) * channels;
    for (int y = rect->top; y < rect->bottom; ++y) {
        auto* out =
            reinterpret_cast<uint16_t*>(pixels + int64_t(y) * stride) + rect->left * channels;
        auto* in = reinterpret_cast<const uint16_t*>(source_pixels +
                                                     int64_t(y + source_y) * source_stride) +
                   (rect->left + source_x) * channels;
        for (int i = 0; i < samples; ++i) out[i] = static_cast<uint16_t>(65535 - in[i]);
    }
    return true;
}

double MemcpyGigabytesPerSecond(Images& images) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(images.target.GetPixels(), images.source.GetPixels(), images.bytes());
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(images.bytes()) / took.count() / 1e9);
    }
    return best;
}

void BM_RowExecutorInvert16(benchmark::State& state) {
    Images& images = TheImages();
    platform::SetProcessorCountOverride(static_cast<unsigned>(state.range(0)));
    const double memcpy_rate = MemcpyGigabytesPerSecond(images);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const bool ok =
            ImageProcess::ParallelRowsPair(InvertRows16, true, images.target, images.source, 0, 0,
                                           nullptr, nullptr, 0, 0, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double bytes = double(images.bytes()) * double(state.iterations());
    const double rate = bytes / took.count() / 1e9;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["processors"] = ImageProcess::GetProcessorCount();
    state.counters["GB/s"] = rate;
    state.counters["memcpy_GB/s"] = memcpy_rate;
    state.counters["vs_memcpy"] = rate / memcpy_rate;
    platform::SetProcessorCountOverride(0);
}
BENCHMARK(BM_RowExecutorInvert16)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    Images& images = TheImages();
    for (auto _ : state) {
        std::memcpy(images.target.GetPixels(), images.source.GetPixels(), images.bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(double(images.bytes()) * double(state.iterations())));
}
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
