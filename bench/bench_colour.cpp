// Colour conversion and the display chain.
//   SrgbToProPhoto: a 6000 x 4000 16-bit RGB buffer from sRGB to ProPhoto RGB
//     through the transform cache, timed against libvips' icc_transform (lcms2
//     underneath) on the same buffer and profiles in the same process; the
//     counter "ratio" is our time over libvips' (target <= 1).
//   DisplayFrame: the display chain (colour management ProPhoto -> sRGB,
//     dither on, scale) drawing one 2560 x 1440 8-bit frame from a 16-bit
//     image at scale 1 (first argument 1) or from a 5120 x 2880 image at scale
//     1/2 (2), on all processors (second argument 0) or on one thread (1, the
//     cost of a frame without the machine's other load); the counter "fps" is
//     frames per second (target >= 60 on 8 cores).
//   BM_srgb_to_adobe/lumivue, /lcms2: a 6000 x 4000 8-bit B, G, R buffer from
//     sRGB to Adobe RGB through ConvertImage, and through lcms2's own transform
//     made with the cache's flags, run on the same row bands (the same
//     threads); compare.sh prints their ratio. The counter "cpu_ms" is the
//     processor time of the whole process per run, summed over its threads.
//   BM_srgb8_to_working16/scalar, /sse2, /avx2: a 6000 x 4000 photo-like 8-bit
//     B, G, R image from sRGB to the 16-bit working space, as an opened JPEG's
//     rows are converted, through the shaper's path of that name (the scalar
//     rest after it) on one thread; "cpu_ms" is the processor time per image.
//     BM_srgb8_to_working8 and BM_srgb16_to_working16 the same from 8 to 8
//     bits and from 16 (the photo widened) to 16.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/d2d_renderer.h"
#include "imageprocess/row_executor.h"
#include "platform/display/color_shaper.h"

namespace {

using namespace ImageProcess::ColorProfile;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000;

struct Buffers {
    CImageDataInfo source{kWidth, kHeight, 3, 2, IMAGE_STORAGE_BUFFER};
    CImageDataInfo target{kWidth, kHeight, 3, 2, IMAGE_STORAGE_BUFFER};
    std::string srgb_path, prophoto_path;
    Buffers() {
        for (int y = 0; y < kHeight; ++y) {
            auto* p = reinterpret_cast<uint16_t*>(source.GetPixelPtr(0, y));
            for (int i = 0; i < kWidth * 3; ++i) p[i] = static_cast<uint16_t>((i * 7 + y * 13) * 131);
        }
        std::memset(target.GetPixels(), 0, size_t(target.stride) * kHeight);
        srgb_path = Write("srgb", BUILTIN_PROFILE_SRGB);
        prophoto_path = Write("prophoto", BUILTIN_PROFILE_PROPHOTO);
    }
    ~Buffers() {
        std::remove(srgb_path.c_str());
        std::remove(prophoto_path.c_str());
    }
    static std::string Write(const char* name, int index) {
        const std::string path = "/tmp/lumivue_bench_" + std::string(name) + "_" + std::to_string(getpid()) + ".icc";
        const std::vector<uint8_t>& bytes = GetBuiltinProfileBytes(index);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

Buffers& TheBuffers() {
    static Buffers buffers;
    return buffers;
}

// libvips converting the same pixels (packed rows) into memory.
double VipsSeconds(Buffers& b, const std::vector<uint16_t>& packed) {
    VipsImage* in = vips_image_new_from_memory(packed.data(), packed.size() * 2, kWidth, kHeight, 3,
                                               VIPS_FORMAT_USHORT);
    in->Type = VIPS_INTERPRETATION_RGB16;
    const auto start = Clock::now();
    VipsImage* out = nullptr;
    vips_icc_transform(in, &out, b.prophoto_path.c_str(), "input_profile", b.srgb_path.c_str(),
                       "intent", VIPS_INTENT_RELATIVE, "embedded", FALSE, "depth", 16, nullptr);
    size_t size = 0;
    void* memory = out ? vips_image_write_to_memory(out, &size) : nullptr;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_free(memory);
    if (out) g_object_unref(out);
    g_object_unref(in);
    return seconds;
}

void SrgbToProPhoto(benchmark::State& state) {
    Buffers& b = TheBuffers();
    const TransformSet* set = GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB),
                                              GetBuiltinProfile(BUILTIN_PROFILE_PROPHOTO));
    std::vector<uint16_t> packed(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&packed[size_t(y) * kWidth * 3], b.source.GetPixelPtr(0, y), size_t(kWidth) * 6);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ConvertImage(b.target, b.source, 0, 0, set, nullptr);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        theirs += VipsSeconds(b, packed);
    }
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["vips_ms"] = 1000 * theirs / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(SrgbToProPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void DisplayFrame(benchmark::State& state) {
    using namespace ImageProcess::D2D;
    const int factor = int(state.range(0));
    std::unique_ptr<tbb::global_control> one_thread;
    if (state.range(1) == 1)
        one_thread = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    const int w = 2560 * factor, h = 1440 * factor;
    auto bitmap = std::make_shared<platform::display::Bitmap>(w, h, platform::display::BitmapFormat::PRGBA16);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(bitmap->Row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = uint16_t(x * 65535 / w);
            p[1] = uint16_t(y * 65535 / h);
            p[2] = uint16_t((x * 31 + y * 17) * 7);
            p[3] = 65535;
        }
    }
    DeviceInfo set;
    GetDeviceInfo(set);
    BitmapRenderer renderer;
    renderer.SetDeviceContext(std::make_shared<DeviceContext>(set.renderDevice));
    renderer.SetColorContexts(nullptr, &GetBuiltinColorContext(BUILTIN_PROFILE_PROPHOTO));
    renderer.SetBitmap(bitmap);
    renderer.GetDither()->SetEnabled(1);
    renderer.GetDither()->SetSrcSize(float(w), float(h));
    renderer.SetScale(1.0f / factor, 1.0f / factor);
    std::vector<uint8_t> frame(size_t(2560) * 1440 * 4);
    platform::display::Surface surface{frame.data(), 2560, 1440, 2560 * 4};
    for (auto _ : state) {
        renderer.GetDeviceContext()->DrawImage(*renderer.GetOutput(), surface, 0, 0);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DisplayFrame)->Args({1, 0})->Args({2, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// A photo-sized 8-bit B, G, R image whose neighbouring samples differ, so that
// table lookups find no help in the cache that a smooth photo would give.
struct Bgr8 {
    CImageDataInfo source{kWidth, kHeight, 3, 1, IMAGE_STORAGE_BUFFER};
    CImageDataInfo target{kWidth, kHeight, 3, 1, IMAGE_STORAGE_BUFFER};
    Bgr8() {
        for (int y = 0; y < kHeight; ++y) {
            unsigned char* p = source.GetPixelPtr(0, y);
            for (int i = 0; i < kWidth * 3; ++i) p[i] = static_cast<unsigned char>(i * 7 + y * 13 + (i % 3) * 85);
        }
        std::memset(target.GetPixels(), 0, size_t(target.stride) * kHeight);
    }
};

Bgr8& TheBgr8() {
    static Bgr8 images;
    return images;
}

void BM_srgb_to_adobe_lumivue(benchmark::State& state) {
    bench::UseThreads(state);
    Bgr8& b = TheBgr8();
    const TransformSet* set = GetTransformSet(GetBuiltinProfile(BUILTIN_PROFILE_SRGB),
                                              GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB));
    bench::RunCounted(state, [&] { return ConvertImage(b.target, b.source, 0, 0, set, nullptr); });
}

// lcms2's transform of one band's rows.
bool LcmsRows(int, const IntRect* rect, int, int, int, int bytes_per_pixel, int stride,
              unsigned char* pixels, int, int, int, int, int source_stride,
              const unsigned char* source_pixels, int, int, void* transform,
              const CSelectedRegion*, int, int, ImageProcess::ProgressCallback) {
    const int64_t left = int64_t(rect->left) * bytes_per_pixel;
    cmsDoTransformLineStride(transform, source_pixels + int64_t(rect->top) * source_stride + left,
                             pixels + int64_t(rect->top) * stride + left, rect->right - rect->left,
                             rect->bottom - rect->top, source_stride, stride, 0, 0);
    return true;
}

void BM_srgb_to_adobe_lcms2(benchmark::State& state) {
    bench::UseThreads(state);
    Bgr8& b = TheBgr8();
    cmsHTRANSFORM transform = CreateLcmsTransform(
        GetBuiltinProfile(BUILTIN_PROFILE_SRGB).Handle(), TYPE_BGR_8,
        GetBuiltinProfile(BUILTIN_PROFILE_ADOBERGB).Handle(), TYPE_BGR_8, TRANSFORM_FLAGS);
    bench::RunCounted(state, [&] {
        return ImageProcess::ParallelRowsPair(LcmsRows, true, b.target, b.source, 0, 0, transform,
                                              nullptr, 0, 0, nullptr);
    });
    cmsDeleteTransform(transform);
}

BENCHMARK(BM_srgb_to_adobe_lumivue)->Name("BM_srgb_to_adobe/lumivue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_srgb_to_adobe_lcms2)->Name("BM_srgb_to_adobe/lcms2")->UseRealTime()->Unit(benchmark::kMillisecond);

// The shaper's paths on one thread, row by row: 0 scalar, 1 SSE2, 2 AVX2. The
// 16-bit source is the 8-bit photo widened.
template <typename S, typename D>
struct ShaperPaths;
template <>
struct ShaperPaths<uint8_t, uint16_t> {
    static constexpr auto kAvx2 = &platform::display::ColorShaper::Transform8To16Avx2;
    static constexpr auto kSse2 = &platform::display::ColorShaper::Transform8To16Sse2;
    static constexpr auto kScalar = &platform::display::ColorShaper::Transform8To16Scalar;
};
template <>
struct ShaperPaths<uint8_t, uint8_t> {
    static constexpr auto kAvx2 = &platform::display::ColorShaper::Transform8Avx2;
    static constexpr auto kSse2 = &platform::display::ColorShaper::Transform8Sse2;
    static constexpr auto kScalar = &platform::display::ColorShaper::Transform8Scalar;
};
template <>
struct ShaperPaths<uint16_t, uint16_t> {
    static constexpr auto kAvx2 = &platform::display::ColorShaper::Transform16Avx2;
    static constexpr auto kSse2 = &platform::display::ColorShaper::Transform16Sse2;
    static constexpr auto kScalar = &platform::display::ColorShaper::Transform16Scalar;
};

template <typename S, typename D>
void BM_srgb_to_working(benchmark::State& state) {
    static const bool profiles = (InitBuiltinProfiles(), true);
    (void)profiles;
    const TransformSet* set = GetSrgbToCameraRgbTransformSet();
    if (!set || !set->shaper) {
        state.SkipWithError("no shaper between sRGB and the working space");
        return;
    }
    const int path = int(state.range(0));
    if (path == 2 && !__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    constexpr size_t kRow = size_t(kWidth) * 3;
    static std::vector<S> source;
    static std::vector<D> target(kRow * kHeight);
    if (source.empty()) {
        CImageDataInfo photo;
        bench::PhotoLike(photo, kWidth, kHeight);
        source.resize(kRow * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kRow; ++x) source[y * kRow + x] = S(photo.GetPixelPtr(0, y)[x] * (sizeof(S) == 2 ? 257 : 1));
    }
    using Paths = ShaperPaths<S, D>;
    const platform::display::ColorShaper& shaper = *set->shaper;
    bench::RunCounted(state, [&] {
        for (int y = 0; y < kHeight; ++y) {
            const S* in = source.data() + y * kRow;
            D* out = target.data() + y * kRow;
            const int done = path == 2   ? (shaper.*Paths::kAvx2)(in, out, kWidth, 3)
                             : path == 1 ? (shaper.*Paths::kSse2)(in, out, kWidth, 3)
                                         : 0;
            (shaper.*Paths::kScalar)(in + 3 * done, out + 3 * done, kWidth - done, 3);
        }
        return true;
    });
}

void RegisterShaperPaths() {
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
    } kinds[] = {{"BM_srgb8_to_working16", BM_srgb_to_working<uint8_t, uint16_t>},
                 {"BM_srgb8_to_working8", BM_srgb_to_working<uint8_t, uint8_t>},
                 {"BM_srgb16_to_working16", BM_srgb_to_working<uint16_t, uint16_t>}};
    const char* paths[] = {"scalar", "sse2", "avx2"};
    for (const auto& kind : kinds)
        for (int path = 0; path < 3; ++path)
            benchmark::RegisterBenchmark((std::string(kind.name) + "/" + paths[path]).c_str(), kind.run)
                ->Arg(path)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) return 1;
    benchmark::Initialize(&argc, argv);
    RegisterShaperPaths();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
