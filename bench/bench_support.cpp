#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

#include "platform/thread/system_info.h"

namespace bench {
namespace {

struct Target {
    unsigned char* out;
    size_t stride;
    size_t row_bytes;
};

int CopyRows(VipsRegion* region, VipsRect* area, void* a) {
    const Target& t = *static_cast<const Target*>(a);
    for (int y = area->top; y < area->top + area->height; ++y)
        std::memcpy(t.out + size_t(y) * t.stride, VIPS_REGION_ADDR(region, area->left, y),
                    t.row_bytes);
    return 0;
}

void StartVips() {
    static const bool started = [] {
        if (VIPS_INIT("lumivue-bench")) {
            std::fprintf(stderr, "libvips does not start: %s\n", vips_error_buffer());
            std::exit(1);
        }
        vips_cache_set_max(0);  // every run computes afresh
        return true;
    }();
    (void)started;
}

}  // namespace

int Threads() {
    const char* v = std::getenv("LUMIVUE_BENCH_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : static_cast<int>(std::thread::hardware_concurrency());
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void UseThreads(benchmark::State& state) {
    const int n = Threads();
    platform::SetProcessorCountOverride(static_cast<unsigned>(n));
    StartVips();
    vips_concurrency_set(n);
    state.counters["threads"] = n;
}

VipsImage* VipsWrap(const void* data, int width, int height, int bands, VipsBandFormat format) {
    StartVips();
    const size_t size = size_t(width) * height * bands * vips_format_sizeof(format);
    return vips_image_new_from_memory(data, size, width, height, bands, format);
}

bool VipsRenderTo(VipsImage* image, void* out, size_t stride) {
    Target t{static_cast<unsigned char*>(out), stride, VIPS_IMAGE_SIZEOF_LINE(image)};
    return vips_sink_disc(image, CopyRows, &t) == 0;
}

}  // namespace bench
