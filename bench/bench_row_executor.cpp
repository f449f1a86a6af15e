// The row-band executor running a per-pixel 16-bit operation (invert) from a
// 6000 x 4000 x 3 source into a target of the same size, beside libvips's invert
// of the very same source buffer in this process and beside a plain copy of it
// split over the same number of threads: like with like, the same input, the same
// thread count, and the same statistic (Google Benchmark's, over its repetitions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kChannels = 3;

// Rows packed (6000 x 6 bytes is a multiple of 32), so libvips reads the same memory.
struct Packed16 : CImageDataInfo {
    Packed16() {
        width = kWidth;
        height = kHeight;
        channels = kChannels;
        bytes_per_channel = 2;
        stride = kWidth * kChannels * 2;
        buffer.Resize(bytes());
    }
    size_t bytes() const { return size_t(stride) * height; }
};

struct Images {
    Packed16 source, target;
    Images() {
        unsigned char* s = source.GetPixels();
        for (size_t i = 0; i < source.bytes(); ++i) s[i] = static_cast<unsigned char>(i * 131);
        std::memset(target.GetPixels(), 0, target.bytes());  // no first faults while timed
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

void Count(benchmark::State& state) {
    state.SetBytesProcessed(
        static_cast<int64_t>(double(TheImages().source.bytes()) * double(state.iterations())));
}

void BM_invert_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    Images& images = TheImages();
    for (auto _ : state) {
        const bool ok =
            ImageProcess::ParallelRowsPair(InvertRows16, true, images.target, images.source, 0, 0,
                                           nullptr, nullptr, 0, 0, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.counters["processors"] = ImageProcess::GetProcessorCount();
    Count(state);
}

void BM_invert_vips(benchmark::State& state) {
    bench::UseThreads(state);
    Images& images = TheImages();
    std::vector<uint8_t> out;
    bench::RunVips(state,
                   bench::VipsWrap(images.source.GetPixels(), kWidth, kHeight, kChannels,
                                   VIPS_FORMAT_USHORT),
                   [](VipsImage* in, VipsImage** result) { return vips_invert(in, result, nullptr); },
                   out);
    Count(state);
}

// The floor of any such operation: the bytes copied, rows split over as many
// threads (started per run, as the executor starts its bands).
void BM_invert_memcpy(benchmark::State& state) {
    bench::UseThreads(state);
    Images& images = TheImages();
    const int n = bench::Threads();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&images, i, n] {
                const size_t first = size_t(kHeight) * i / n, end = size_t(kHeight) * (i + 1) / n;
                const size_t row = size_t(images.source.stride);
                std::memcpy(images.target.GetPixels() + first * row,
                            images.source.GetPixels() + first * row, (end - first) * row);
            });
        for (std::thread& t : threads) t.join();
        benchmark::ClobberMemory();
    }
    Count(state);
}

BENCHMARK(BM_invert_lumivue)->Name("BM_invert/lumivue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_invert_vips)->Name("BM_invert/vips")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_invert_memcpy)->Name("BM_invert/memcpy")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
