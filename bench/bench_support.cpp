/*
 * Sets one thread count for the row executor and libvips, feeds pixel buffers into libvips and out
 * again, and makes synthetic test pictures. The count comes from the environment or the machine,
 * and UseThreads passes it to both sides before a benchmark's timed loop. Whatever needs libvips
 * first goes through StartVips, which acts once per process. WritePhotoJpeg joins the parts: it
 * paints a picture, reorders its channels, wraps the result and has libvips encode it.
 */
#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "platform/thread/system_info.h"

namespace bench {
namespace {

// Reaches CopyRows through libvips's untyped user pointer; stride may exceed row_bytes, and the
// gap is left untouched.
struct Target {
    unsigned char* out;
    size_t stride;
    size_t row_bytes;
};

// libvips hands over finished strips of full width, so row_bytes covers a whole line. Returning 0
// lets the render go on.
int CopyRows(VipsRegion* region, VipsRect* area, void* a) {
    const Target& t = *static_cast<const Target*>(a);
    for (int y = area->top; y < area->top + area->height; ++y)
        std::memcpy(t.out + size_t(y) * t.stride, VIPS_REGION_ADDR(region, area->left, y),
                    t.row_bytes);
    return 0;
}

void StartVips() {
    // The static initialiser runs once, even with several callers; if libvips fails to start, the
    // program ends here.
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

// An unset variable, a text such as "abc" (atoi gives 0), zero or a negative number falls back to
// the hardware count.
int Threads() {
    const char* v = std::getenv("LUMIVUE_BENCH_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : static_cast<int>(std::thread::hardware_concurrency());
}

// Adds user and system time. The total counts from process start, so callers subtract two
// readings.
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

// The pixels are not copied: `data` must stay valid until the image is released. Widening to
// size_t first keeps the product out of int range limits.
VipsImage* VipsWrap(const void* data, int width, int height, int bands, VipsBandFormat format) {
    StartVips();
    const size_t size = size_t(width) * height * bands * vips_format_sizeof(format);
    return vips_image_new_from_memory(data, size, width, height, bands, format);
}

// The Target may live on the stack because vips_sink_disc returns only when the render is over.
// `out` needs room for stride bytes per image row.
bool VipsRenderTo(VipsImage* image, void* out, size_t stride) {
    Target t{static_cast<unsigned char*>(out), stride, VIPS_IMAGE_SIZEOF_LINE(image)};
    return vips_sink_disc(image, CopyRows, &t) == 0;
}

void PhotoLike(CImageDataInfo& image, int width, int height) {
    image.Create(width, height, 3, 1);
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.GetPixelPtr(0, y);
        for (int x = 0; x < width; ++x, p += 3) {
            const double u = double(x) / width, v = double(y) / height;
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            // The cast comes before the subtraction because the generator is unsigned: 0 to 8
            // becomes -4 to 4. The fixed seed repeats the same grain each time.
            const int grain = int(noise() % 9) - 4;
            p[0] = static_cast<uint8_t>(std::clamp(int(200 * sky + 30 * v) + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(int(120 + 100 * std::sin(11.0 * u * v)) + grain, 0, 255));
            // Clamping matters at the top right, where 254 plus a grain of 4 would be 258 and wrap
            // to 2.
            p[2] = static_cast<uint8_t>(std::clamp(int(255 * (1 - v) * (0.6 + 0.4 * u)) + grain, 0, 255));
        }
    }
}

bool WritePhotoJpeg(const std::string& path, int width, int height) {
    CImageDataInfo image;
    PhotoLike(image, width, height);
    // libvips wants red first.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = image.GetPixelPtr(0, y);
        uint8_t* d = rgb.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    VipsImage* in = VipsWrap(rgb.data(), width, height, 3, VIPS_FORMAT_UCHAR);
    // Saving is what reads the wrapped pixels, so rgb must still be alive here.
    const bool ok = vips_jpegsave(in, path.c_str(), "Q", 92, nullptr) == 0;
    g_object_unref(in);
    return ok;
}

}  // namespace bench
