// Raw files: a generated 24-MP DNG (6000 x 4000 Bayer data, 12 bits, a 1500 x 1000
// preview, highlights clipped in places) opened as the editor opens it.
//   raw_convert/lumivue: the raw conversion alone (white balance, highlight rebuilding,
//     colour matrix, tone data matched to the preview) on the decoded image.
//   raw_open/lumivue: the whole open with the default look: LibRaw's decode, the raw
//     file's tags through a one-pixel TIFF (ExifTool running), the preview, the
//     conversion and the tone curve.
//   raw_open/dcraw_emu: LibRaw's own command-line converter on the same file with the
//     decode settings the editor uses (camera white balance, unclipped highlights, the
//     DHT demosaic, 16-bit linear camera colour, TIFF), in a child process.
// Both sides get LUMIVUE_BENCH_THREADS threads (OpenMP inside LibRaw, the row executor,
// oneTBB). Ours run as the program is started (compare.sh sets OMP_WAIT_POLICY as
// lumivue.sh does); dcraw_emu's OpenMP threads wait as LibRaw ships them. compare.sh sets the whole open against dcraw_emu's whole run; the conversion
// alone is a figure of its own, with nothing of theirs to match it. Each side of the open
// also gives its processor time per run as "cpu_ms" (ours: this process; theirs: the
// child's), which a loaded machine leaves fairer than the wall time.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "develop/raw_conversion.h"
#include "imagefile/exiftool.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "tests/support/dng_writer.h"
#include "utils/text_functions.h"

extern char** environ;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// The scene in linear sRGB: soft colour gradients, a grey ramp, seeded noise, and a sky
// that passes the sensor's full scale.
void SceneRgb(int x, int y, uint32_t& seed, double rgb[3]) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = 1 + ((seed >> 8) & 0xFFFF) / 65535.0 * 0.04 - 0.02;
    const double u = double(x) / kWidth, v = double(y) / kHeight;
    if (v < 0.25) {
        const double sky = 0.4 + 0.9 * u;
        rgb[0] = sky * 0.85, rgb[1] = sky * 0.95, rgb[2] = sky;
    } else {
        rgb[0] = (0.05 + 0.25 * u * u) * noise;
        rgb[1] = (0.03 + 0.2 * v) * noise;
        rgb[2] = (0.04 + 0.15 * (1 - u) * v) * noise;
    }
}

struct RawFixture {
    std::string folder, dng, tiff;
    std::wstring wideDng;
    // The decoded raw image and its record, for the conversion alone.
    ImageFile::IMAGE_FILE_DATA record;
    CImageDataInfo raw;
    bool ok = false;

    RawFixture() {
        char pattern[] = "/tmp/lumivue_bench_raw_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        dng = folder + "/scene.dng";
        tiff = folder + "/scene.tiff";
        dng_test::DngContent content;
        content.width = kWidth;
        content.height = kHeight;
        uint32_t seed = 7;
        content.cfa = dng_test::Mosaic(content, [&](int x, int y, int c) {
            double rgb[3];
            SceneRgb(x, y, seed, rgb);
            return rgb[c] * content.asShotNeutral[c];
        });
        content.preview.width = kWidth / 4;
        content.preview.height = kHeight / 4;
        content.preview.rgb.reserve(size_t(content.preview.width) * content.preview.height * 3);
        for (int y = 0; y < content.preview.height; ++y) {
            for (int x = 0; x < content.preview.width; ++x) {
                double rgb[3];
                SceneRgb(x * 4, y * 4, seed, rgb);
                for (double c : rgb) {
                    const double shown = std::min(1.0, c * 2.5);
                    content.preview.rgb.push_back(uint8_t(std::lround(std::pow(shown, 1 / 2.2) * 255)));
                }
            }
        }
        const std::string bytes = dng_test::MakeDng(content);
        FILE* f = std::fopen(dng.c_str(), "wb");
        if (f == nullptr) return;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !written) return;
        Utf8ToWide(dng, wideDng);

        std::filesystem::create_directory(folder + "/temp");
        std::wstring temp;
        Utf8ToWide(folder + "/temp", temp);
        ImageFile::SetTempFolder(temp.c_str());
        ImageProcess::ColorProfile::InitBuiltinProfiles();
        ImageFile::ExifTool::Start();
        ok = ImageFile::IMAGE_FILE_DATA::LoadRawFile(record, raw, wideDng.c_str()) == ImageFile::ERR_NONE;
    }
    ~RawFixture() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

RawFixture& Fixture() {
    static RawFixture fixture;
    return fixture;
}

// The same thread count for LibRaw's OpenMP loops, oneTBB and the row executor.
std::unique_ptr<tbb::global_control> UseAllThreads(benchmark::State& state) {
    bench::UseThreads(state);
    omp_set_num_threads(bench::Threads());
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                 size_t(bench::Threads()));
}

void BM_raw_convert_lumivue(benchmark::State& state) {
    RawFixture& f = Fixture();
    if (!f.ok) return state.SkipWithError("no raw file");
    const auto threads = UseAllThreads(state);
    RAW_COLOR_INFO color;
    std::copy(f.record.wbMultipliers, f.record.wbMultipliers + 4, color.multipliers);
    std::copy(f.record.camToXyz, f.record.camToXyz + 12, color.camera);
    CImageDataInfo working;
    bench::Run(state, [&] {
        RAW_TONE_DATA tone;
        return ImageProcess::ConvertRawToWorkingImage(working, tone, f.raw, color, f.record.preview,
                                                      f.record.previewProfile, nullptr);
    });
}

void BM_raw_open_lumivue(benchmark::State& state) {
    RawFixture& f = Fixture();
    if (!f.ok) return state.SkipWithError("no raw file");
    const auto threads = UseAllThreads(state);
    bench::RunCounted(state, [&] {
        ImageFile::IMAGE_FILE_DATA record;
        CImageDataInfo developed;
        return ImageFile::IMAGE_FILE_DATA::LoadRawImage(record, developed, f.wideDng.c_str()) ==
               ImageFile::ERR_NONE;
    });
}

void BM_raw_open_dcraw_emu(benchmark::State& state) {
    RawFixture& f = Fixture();
    if (!f.ok) return state.SkipWithError("no raw file");
    bench::UseThreads(state);
    std::vector<std::string> args = {"dcraw_emu", "-w", "-H", "1", "-q", "11", "-4", "-T", "-o", "0",
                                     "-Z", f.tiff, f.dng};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // dcraw_emu's OpenMP threads wait as LibRaw ships them, whatever this process was given.
    std::vector<std::string> env = {"OMP_NUM_THREADS=" + std::to_string(bench::Threads())};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("OMP_NUM_THREADS=", 0) != 0 && entry.rfind("OMP_WAIT_POLICY=", 0) != 0 &&
            entry.rfind("GOMP_SPINCOUNT=", 0) != 0) {
            env.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    double seconds = 0;
    bench::Run(state, [&] {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "dcraw_emu", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) return false;
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    state.counters["cpu_ms"] = 1000 * seconds / double(state.iterations() + 1);
}

}  // namespace

BENCHMARK(BM_raw_convert_lumivue)->Name("BM_raw_convert/lumivue")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_raw_open_lumivue)->Name("BM_raw_open/lumivue")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_raw_open_dcraw_emu)->Name("BM_raw_open/dcraw_emu")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
