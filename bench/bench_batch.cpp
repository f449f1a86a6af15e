// The batch run:
//   batch_convert: LUMIVUE_BATCH_FILES (default 50) 24-MP JPEGs with a camera's EXIF (and an
//     XMP title with LUMIVUE_BATCH_XMP) converted to JPEG q85
//     through the real start and task (several items in flight, names claimed, every
//     output written under a working name and committed), against libvips loading and
//     saving the same files at Q 85 one after another on its own threads. "cpu_ms" is
//     the processor time of the whole process per run, "busy" that over the wall time
//     of every processor.
//   batch_resize: the same files in the editing mode to a long edge of 2048 at q90 (decode,
//     Lanczos-3 resize, save), against libvips's resize by 0.3413 with the lanczos3 kernel
//     and a save at Q 90, one file after another. The edit pane's develop step is not part
//     of it (the pane is the editor's).
//   batch_stop: a run of the same files stopped one second in; "stop_ms" is the time
//     from the stop request to the task's return (the bound: within 2 s on 24-MP inputs).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vips/vips.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_params.h"
#include "batch/batch_start.h"
#include "batch/batch_task.h"
#include "bench/batch_bench_sink.h"
#include "bench/bench_support.h"
#include "imagefile/exiftool.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace {

namespace fs = std::filesystem;

int FileCount() {
    const char* n = getenv("LUMIVUE_BATCH_FILES");
    return n && atoi(n) > 0 ? atoi(n) : 50;
}

// The EXIF a camera writes, with its position; with LUMIVUE_BATCH_XMP set also an XMP
// title, so that every output's tag copy goes through ExifTool.
bool WriteCameraTags(const std::string& path) {
    std::vector<std::string> args = {"-overwrite_original", "-Make=Lumivue", "-Model=Bench Camera",
                                     "-DateTimeOriginal=2024:05:01 10:20:30", "-ExposureTime=1/125", "-FNumber=5.6",
                                     "-ISO=200", "-FocalLength=35", "-LensModel=Bench 35mm F1.8",
                                     "-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-GPSLongitude=9.1",
                                     "-GPSLongitudeRef=E"};
    if (getenv("LUMIVUE_BATCH_XMP")) args.push_back("-XMP-dc:Title=Bench");
    args.push_back(path);
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return ImageFile::ExecuteExifTool(static_cast<int>(argv.size()), argv.data(), nullptr);
}

struct Setup {
    std::string folder = "/tmp/lumivue_bench_batch_" + std::to_string(getpid());
    std::vector<LVCTRL::BATCH_LIST_FILE> files;
    bool ok = false;

    Setup() {
        fs::create_directories(folder + "/in");
        fs::create_directories(folder + "/temp");
        ImageProcess::ColorProfile::InitBuiltinProfiles();
        ImageFile::SetTempFolder(bench::Wide(folder + "/temp").c_str());
        replace_journal::SetJournalPath(folder + "/temp/journal");
        const std::string first = folder + "/in/IMG_0000.jpg";
        ok = bench::WritePhotoJpeg(first, 6000, 4000) && WriteCameraTags(first);
        for (int i = 0; i < FileCount() && ok; ++i) {
            char name[32];
            snprintf(name, sizeof name, "/in/IMG_%04d.jpg", i);
            if (i > 0) fs::copy_file(first, folder + name);
            LVCTRL::BATCH_LIST_FILE file;
            file.path = bench::Wide(folder + name);
            file.year = 2024, file.month = 5, file.day = 1;
            file.width = 6000, file.height = 4000;
            files.push_back(file);
        }
    }
    ~Setup() { fs::remove_all(folder); }
    std::string Out() const { return folder + "/out"; }
    void FreshOut() const {
        fs::remove_all(Out());
        fs::create_directories(Out());
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

bool RunOurs(Setup& s, bench::BatchSink& sink, bool resize = false) {
    s.FreshOut();
    LVCTRL::CBatchParams params;
    params.mode = resize ? 2 : 0;
    params.output.folder = bench::Wide(s.Out());
    params.output.format.file_type = 1;
    params.output.format.quality = resize ? 90 : 85;
    params.basic_edit.resize_enable = resize;
    params.basic_edit.resize.mode = 1;
    params.basic_edit.resize.unit = 0;
    params.basic_edit.resize.value = 2048;
    LVCTRL::BATCH_RUN run;
    run.params = &params;
    LVCTRL::BuildBatchItems(params, s.files, run);
    LVCTRL::RunBatchTask(run, sink, nullptr);
    return sink.failed == 0 || sink.stop;
}

// Our run, with "busy": the process's processor time over the wall time of every processor.
void RunOursCounted(benchmark::State& state, bool resize) {
    Setup& s = TheSetup();
    bench::UseThreads(state);
    if (!s.ok) return state.SkipWithError("no input files");
    double wall = 0;
    bench::RunCounted(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        bench::BatchSink sink;
        const bool ok = RunOurs(s, sink, resize);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return ok;
    });
    wall /= double(state.iterations() + 1);
    state.counters["busy"] = state.counters["cpu_ms"] / (wall * bench::Threads());
    state.counters["files"] = double(s.files.size());
}

void BM_batch_convert_lumivue(benchmark::State& state) { RunOursCounted(state, false); }

void BM_batch_convert_vips(benchmark::State& state) {
    Setup& s = TheSetup();
    bench::UseThreads(state);
    if (!s.ok) return state.SkipWithError("no input files");
    bench::RunCounted(state, [&] {
        s.FreshOut();
        for (size_t i = 0; i < s.files.size(); ++i) {
            std::string from;
            WideToUtf8(s.files[i].path, from);
            const std::string to = s.Out() + "/" + fs::path(from).filename().string();
            VipsImage* in = vips_image_new_from_file(from.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            if (!in) return false;
            const int r = vips_jpegsave(in, to.c_str(), "Q", 85, nullptr);
            g_object_unref(in);
            if (r != 0) return false;
        }
        return true;
    });
}

void BM_batch_resize_lumivue(benchmark::State& state) { RunOursCounted(state, true); }

void BM_batch_resize_vips(benchmark::State& state) {
    Setup& s = TheSetup();
    bench::UseThreads(state);
    if (!s.ok) return state.SkipWithError("no input files");
    bench::RunCounted(state, [&] {
        s.FreshOut();
        for (const LVCTRL::BATCH_LIST_FILE& file : s.files) {
            std::string from;
            WideToUtf8(file.path, from);
            const std::string to = s.Out() + "/" + fs::path(from).filename().string();
            VipsImage* in = vips_image_new_from_file(from.c_str(), nullptr);
            VipsImage* out = nullptr;
            const bool ok = in && vips_resize(in, &out, 0.3413, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) == 0 &&
                            vips_jpegsave(out, to.c_str(), "Q", 90, nullptr) == 0;
            if (out) g_object_unref(out);
            if (in) g_object_unref(in);
            if (!ok) return false;
        }
        return true;
    });
}

void BM_batch_stop_lumivue(benchmark::State& state) {
    Setup& s = TheSetup();
    bench::UseThreads(state);
    if (!s.ok) return state.SkipWithError("no input files");
    double total = 0;
    bench::Run(state, [&] {
        bench::BatchSink sink;
        std::chrono::steady_clock::time_point asked;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            asked = std::chrono::steady_clock::now();
            sink.stop = true;
        });
        const bool ok = RunOurs(s, sink);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        total += std::chrono::duration<double, std::milli>(ended - asked).count();
        return ok;
    });
    state.counters["stop_ms"] = total / double(state.iterations() + 1);
}

}  // namespace

BENCHMARK(BM_batch_convert_lumivue)->Name("BM_batch_convert/lumivue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_convert_vips)->Name("BM_batch_convert/vips")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_resize_lumivue)->Name("BM_batch_resize/lumivue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_resize_vips)->Name("BM_batch_resize/vips")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_stop_lumivue)->Name("BM_batch_stop/lumivue")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The batch parameters' resize defaults ask the screen's size.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (VIPS_INIT(argv[0])) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ImageFile::ExifTool::Shutdown();
    vips_shutdown();
    return 0;
}
