// Shared by the benchmark programs: one thread count for both sides of every
// comparison, and libvips (linked by the benchmarks only; the product never
// depends on it) started with that many workers and no operation cache, reading
// the benchmarks' own buffers and writing its results into memory that exists.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imageprocess/image_buffer.h"

namespace bench {

// LUMIVUE_BENCH_THREADS, else every processor of the machine.
int Threads();
// Processor time of every thread of the process so far, in seconds.
double ProcessCpuSeconds();
// Gives the row executor and libvips Threads() threads; records it as a counter.
void UseThreads(benchmark::State& state);

// An image over `data` (rows packed, width x bands samples each); unref when done.
VipsImage* VipsWrap(const void* data, int width, int height, int bands, VipsBandFormat format);
// Computes `image` on libvips's threads and copies its rows into `out`, `stride`
// bytes apart, as they are ready. False when libvips reports an error.
bool VipsRenderTo(VipsImage* image, void* out, size_t stride);

// A picture with the large smooth areas and fine texture of a photograph, 8-bit BGR.
void PhotoLike(CImageDataInfo& image, int width, int height);
// PhotoLike written by libvips at quality 92, as a camera would: no EXIF thumbnail.
bool WritePhotoJpeg(const std::string& path, int width, int height);

// Times `job` (returning false on failure) after one untimed run, which pays for
// the first touch of every buffer.
template <class Job>
void Run(benchmark::State& state, Job job) {
    if (!job()) state.SkipWithError("failed");
    for (auto _ : state) {
        if (!job()) state.SkipWithError("failed");
        benchmark::ClobberMemory();
    }
}

// Run, adding the processor time of the whole process per run as "cpu_ms" (the
// untimed first run is one of those counted).
template <class Job>
void RunCounted(benchmark::State& state, Job job) {
    double seconds = 0;
    Run(state, [&] {
        const double start = ProcessCpuSeconds();
        const bool ok = job();
        seconds += ProcessCpuSeconds() - start;
        return ok;
    });
    state.counters["cpu_ms"] = 1000 * seconds / double(state.iterations() + 1);
}

// Times libvips running `make` on `in` (which it then releases) into `out`, after
// one untimed run as Run does.
template <class Make>
void RunVips(benchmark::State& state, VipsImage* in, Make make, std::vector<uint8_t>& out) {
    Run(state, [&] {
        VipsImage* result = nullptr;
        if (make(in, &result) || !result) return false;
        const size_t stride = VIPS_IMAGE_SIZEOF_LINE(result);
        out.resize(stride * size_t(result->Ysize));
        const bool ok = VipsRenderTo(result, out.data(), stride);
        g_object_unref(result);
        return ok;
    });
    g_object_unref(in);
}

}  // namespace bench
