// The image core's filters and the imaging layer's scaler and converter, each
// beside libvips doing the same job on the same 6000 x 4000 buffer in this
// process, with the same number of threads. Every pair is named
// BM_<job>/lumivue and BM_<job>/vips; compare.sh prints their median ratios.
//   blur          16-bit RGB, Gaussian sigma 10        vips_gaussblur sigma 10
//   resize_half   16-bit RGB to 50%, Lanczos mode      vips_resize 0.5, lanczos3
//   shrink_view   16-bit RGB to 1600 x 1067, the view's  vips_shrink 3.75
//                 reduced copy (area average)
//   fant_half     BGRA to 1/2 by area average          vips_shrink 2
//   fant_eighth   BGRA to 1/8 by area average          vips_shrink 8
//   premultiply   BGRA to premultiplied BGRA           vips_premultiply, cast to 8 bits
// Threads: bench::Threads().
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "imageprocess/blur.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/resize.h"
#include "platform/imaging/bitmap.h"
#include "platform/imaging/bitmap_scaler.h"
#include "platform/imaging/format_converter.h"

namespace {

namespace img = platform::imaging;
constexpr int kWidth = 6000, kHeight = 4000;

// A 16-bit three-channel image with packed rows (6000 x 6 bytes is a multiple of
// 32), so that libvips can read the very same memory.
struct Rgb16 {
    CImageDataInfo image;
    Rgb16() {
        image.width = kWidth;
        image.height = kHeight;
        image.channels = 3;
        image.bytes_per_channel = 2;
        image.stride = kWidth * 6;
        image.buffer.Resize(size_t(image.stride) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(image.GetPixels() + int64_t(y) * image.stride);
            for (int i = 0; i < kWidth * 3; ++i)
                row[i] = static_cast<uint16_t>((i * 37 + y * 101 + (i % 3) * 9000) * 7);
        }
    }
};

Rgb16& Source16() {
    static Rgb16 source;
    return source;
}

// A BGRA picture with every alpha value, in the imaging layer's own bitmap.
std::shared_ptr<img::Bitmap> SourceBgra() {
    static const std::shared_ptr<img::Bitmap> bitmap = [] {
        std::shared_ptr<img::Bitmap> b;
        if (FAILED(img::Bitmap::Create(kWidth, kHeight, GUID_WICPixelFormat32bppBGRA, kWidth * 4, &b)))
            std::abort();
        std::shared_ptr<img::BitmapLock> lock;
        if (FAILED(b->Lock(nullptr, img::kLockWrite, &lock))) std::abort();
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = lock->Data() + size_t(y) * lock->Stride();
            for (uint32_t i = 0; i < kWidth * 4u; ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 13);
        }
        return b;
    }();
    return bitmap;
}

const uint8_t* BgraPixels() {
    static const uint8_t* pixels = [] {
        std::shared_ptr<img::BitmapLock> lock;
        if (FAILED(SourceBgra()->Lock(nullptr, img::kLockRead, &lock))) std::abort();
        return lock->Data();  // the bitmap outlives the program's benchmarks
    }();
    return pixels;
}

VipsImage* WrapSource16() {
    return bench::VipsWrap(Source16().image.GetPixels(), kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
}
VipsImage* WrapBgra() {
    return bench::VipsWrap(BgraPixels(), kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
}

// sigma = radius / 4 on the blur's main path.
void BM_blur_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    CImageDataInfo out(kWidth, kHeight, 3, 2, IMAGE_STORAGE_BUFFER);
    bench::Run(state, [&] { return ImageProcess::GaussianBlur(Source16().image, out, 0, 0, 40.0, nullptr); });
}
void BM_blur_vips(benchmark::State& state) {
    bench::UseThreads(state);
    std::vector<uint8_t> out;
    bench::RunVips(state, WrapSource16(),
            [](VipsImage* in, VipsImage** result) {
                return vips_gaussblur(in, result, 10.0, nullptr);
            },
            out);
}

void BM_resize_half_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    CImageDataInfo out;
    bench::Run(state, [&] {
        return ImageProcess::ResizeImage(Source16().image, out, kWidth / 2, kHeight / 2,
                                         ImageProcess::RESIZE_LANCZOS3, nullptr);
    });
}
void BM_resize_half_vips(benchmark::State& state) {
    bench::UseThreads(state);
    std::vector<uint8_t> out;
    bench::RunVips(state, WrapSource16(),
            [](VipsImage* in, VipsImage** result) {
                return vips_resize(in, result, 0.5, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
            },
            out);
}

void BM_shrink_view_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    CImageDataInfo out;
    bench::Run(state, [&] {
        return ImageProcess::ResizeImage(Source16().image, out, 1600, 1067, ImageProcess::RESIZE_AUTO, nullptr);
    });
}
void BM_shrink_view_vips(benchmark::State& state) {
    bench::UseThreads(state);
    std::vector<uint8_t> out;
    bench::RunVips(state, WrapSource16(),
            [](VipsImage* in, VipsImage** result) {
                return vips_shrink(in, result, kWidth / 1600.0, kHeight / 1067.0, nullptr);
            },
            out);
}

void RunFant(benchmark::State& state, int factor) {
    bench::UseThreads(state);
    const uint32_t w = kWidth / factor, h = kHeight / factor;
    std::vector<uint8_t> out(size_t(w) * h * 4);
    bench::Run(state, [&] {
        std::shared_ptr<img::BitmapScaler> scaler;
        return SUCCEEDED(img::BitmapScaler::Create(SourceBgra(), w, h, &scaler)) &&
               SUCCEEDED(scaler->CopyPixels(nullptr, w * 4, out.size(), out.data()));
    });
}
void RunShrink(benchmark::State& state, int factor) {
    bench::UseThreads(state);
    std::vector<uint8_t> out;
    bench::RunVips(state, WrapBgra(),
            [factor](VipsImage* in, VipsImage** result) {
                return vips_shrink(in, result, double(factor), double(factor), nullptr);
            },
            out);
}
void BM_fant_half_lumivue(benchmark::State& state) { RunFant(state, 2); }
void BM_fant_half_vips(benchmark::State& state) { RunShrink(state, 2); }
void BM_fant_eighth_lumivue(benchmark::State& state) { RunFant(state, 8); }
void BM_fant_eighth_vips(benchmark::State& state) { RunShrink(state, 8); }

void BM_premultiply_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    bench::Run(state, [&] {
        std::shared_ptr<img::FormatConverter> converter;
        return SUCCEEDED(img::FormatConverter::Create(SourceBgra(), GUID_WICPixelFormat32bppPBGRA,
                                                      &converter)) &&
               SUCCEEDED(converter->CopyPixels(nullptr, kWidth * 4, out.size(), out.data()));
    });
}
void BM_premultiply_vips(benchmark::State& state) {
    bench::UseThreads(state);
    std::vector<uint8_t> out;
    bench::RunVips(state, WrapBgra(),
            [](VipsImage* in, VipsImage** result) {
                VipsImage* premultiplied = nullptr;
                if (vips_premultiply(in, &premultiplied, nullptr)) return -1;
                const int r = vips_cast(premultiplied, result, VIPS_FORMAT_UCHAR, nullptr);
                g_object_unref(premultiplied);
                return r;
            },
            out);
}

#define LV_PAIR(JOB)                                                                         \
    BENCHMARK(BM_##JOB##_lumivue)->Name("BM_" #JOB "/lumivue")->UseRealTime()->Unit(          \
        benchmark::kMillisecond);                                                            \
    BENCHMARK(BM_##JOB##_vips)->Name("BM_" #JOB "/vips")->UseRealTime()->Unit(benchmark::kMillisecond);
LV_PAIR(blur)
LV_PAIR(resize_half)
LV_PAIR(shrink_view)
LV_PAIR(fant_half)
LV_PAIR(fant_eighth)
LV_PAIR(premultiply)
#undef LV_PAIR

}  // namespace

BENCHMARK_MAIN();
