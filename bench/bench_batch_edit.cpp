// The editor's batch edit step at full size: the files of LUMIVUE_BATCH_DIR/in (24-MP
// JPEGs with camera metadata, made by bench/batch_edit_compare.sh) through the real batch
// task and the edit pane's image routine, developed with the ten adjustments of
// bench_editor_document (exposure, contrast, clarity, dehaze, saturation, vibrance,
// highlights, shadows, sharpening, vignetting) as the chosen preset, resized to a long
// edge of 2048 and saved at q90. One run per iteration; "cpu_ms" is the processor time
// of the process, "busy" that over the wall time of every processor.
//   bench_batch_edit --make-inputs DIR COUNT   writes COUNT copies of one 24-MP photo.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_params.h"
#include "batch/batch_start.h"
#include "batch/batch_task.h"
#include "batch/editor_edit_processor.h"
#include "bench/batch_bench_sink.h"
#include "bench/bench_support.h"
#include "imagefile/library_settings.h"
#include "imageprocess/startup.h"
#include "platform/thread/system_info.h"
#include "utils/replace_journal.h"
#include "utils/text_functions.h"

namespace {

namespace fs = std::filesystem;

void BM_batch_edit_lumivue(benchmark::State& state) {
    const char* dir = std::getenv("LUMIVUE_BATCH_DIR");
    if (!dir) return state.SkipWithError("LUMIVUE_BATCH_DIR is not set");
    const std::string root = dir;
    std::vector<LVCTRL::BATCH_LIST_FILE> files;
    for (const auto& entry : fs::directory_iterator(root + "/in")) {
        LVCTRL::BATCH_LIST_FILE file;
        file.path = bench::Wide(entry.path().string());
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    fs::create_directories(root + "/temp");
    ImageFile::SetTempFolder(bench::Wide(root + "/temp").c_str());
    replace_journal::SetJournalPath(root + "/temp/journal");

    LVCTRL::CBatchEditSettings settings;
    settings.SetEnabled(true);
    GlobalAdjustments ten;
    ten.Reset();
    ten.flags = 0xFF;
    ten.exposure = 0.4f, ten.contrast = 15, ten.clarity = 20, ten.dehaze = 10, ten.saturation = 10, ten.vibrance = 20;
    ten.levels_highlight = -30, ten.levels_shadow = 25, ten.sharpen = 40, ten.vignetting = -20;
    PRESET_GROUPS groups;
    GetChangedSettingsGroups(groups, ten);
    settings.Change([&](LVCTRL::BATCH_EDIT_SETTINGS& s) { LVCTRL::SetBatchEditPreset(s.preset, ten, groups, false); });
    LVCTRL::CEditorBatchProcessor processor(settings);

    LVCTRL::CBatchParams params;
    params.mode = 2;
    params.output.format.file_type = 1;
    params.output.format.quality = 90;
    params.basic_edit.resize_enable = true;
    params.basic_edit.resize.mode = 1;
    params.basic_edit.resize.unit = 0;
    params.basic_edit.resize.value = 2048;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        fs::remove_all(root + "/out");
        fs::create_directories(root + "/out");
        params.output.folder = bench::Wide(root + "/out");
        LVCTRL::BATCH_RUN run;
        run.params = &params;
        run.processor = &processor;
        LVCTRL::BuildBatchItems(params, files, run);
        bench::BatchSink sink;
        const double start = bench::ProcessCpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        LVCTRL::RunBatchTask(run, sink, nullptr);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        cpu += bench::ProcessCpuSeconds() - start;
        if (sink.failed) state.SkipWithError("an item failed");
    }
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["files"] = double(files.size());
    state.counters["cpu_ms"] = 1000 * cpu / runs;
    state.counters["busy"] = 1000 * cpu / (wall * platform::GetProcessorCount());
}

}  // namespace

BENCHMARK(BM_batch_edit_lumivue)->Name("BM_batch_edit/lumivue")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::string(argv[1]) == "--make-inputs") {
        const std::string dir = argv[2];
        fs::create_directories(dir);
        const int count = std::atoi(argv[3]);
        const std::string first = dir + "/IMG_0000.jpg";
        if (!bench::WritePhotoJpeg(first, 6000, 4000)) return 1;
        for (int i = 1; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "/IMG_%04d.jpg", i);
            fs::copy_file(first, dir + name, fs::copy_options::overwrite_existing);
        }
        return 0;
    }
    static ImageProcess::IPConfigs configs;
    ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
