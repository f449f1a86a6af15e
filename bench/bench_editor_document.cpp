// The document with a 24-megapixel JPEG, in process on the real worker: open to the
// first full-quality frame at a fitting view scale, the full-size display image the
// first zoom to 1:1 fills, a save as JPEG quality 90 with ten adjustments and that
// save's full-size develop alone, and the peak memory after ten history steps (counter
// peak_MiB). The open and the save also give the processor time of the process per run
// (cpu_ms) and the machine's one-minute load average at the end (load1): on a shared
// machine the time alone says little.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/jobs/progress_state.h"
#include "app/jobs/work_thread.h"
#include "bench/bench_support.h"
#include "editor/history_operations.h"
#include "imagefile/library_settings.h"
#include "imageprocess/resize.h"
#include "imageprocess/startup.h"
#include "utils/text_functions.h"

namespace {

using namespace LVCTRL;

// A document UI that needs nobody at the screen: message boxes are answered OK, the file and save
// dialogs are declined, and the notifications do nothing. Jobs still take the real path: the
// document asks this class to run one, it posts the request to the worker thread, the worker calls
// back into the document's job object, and the calling thread waits for the end. The timings below
// therefore include that hand-over.
class BenchUi : public IDocumentUi {
public:
    // Not owned. It must be set before the first RunOnWorker, which uses it without a check.
    CWorkThread* worker = nullptr;
    int MessageBox(const std::wstring&, UINT, int*) override { return IDOK; }
    bool ChooseOpenFile(std::wstring&, const std::wstring&) override { return false; }
    int ChooseSaveOptions(::SAVE_OPTIONS&, std::string&, SIZE) override { return IDCANCEL; }
    bool ChooseSaveFile(std::wstring&, int, const std::wstring&, const std::wstring&) override { return false; }
    bool RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned) override {
        // Progress starts before the post because the worker may take up the request at once. If
        // the post fails, the wait is skipped and the result is false.
        StartProgress(steps);
        return worker->PostRequest(message, wParam, request) && WaitProgressDone(600000);
    }
    void SwitchOffTools() override {}
    void DocumentChanged(unsigned) override {}
    void AddToRecentFiles(const std::wstring&) override {}
};

// The members are destroyed in reverse order, so doc goes first, while the worker, the UI and the
// settings it was built with still exist.
struct Fixture {
    std::string dir;
    std::wstring photo;
    EditorSettings settings;
    BenchUi ui;
    CWorkThread worker;
    std::unique_ptr<CEditorDocument> doc;

    Fixture() {
        // Both are static because each benchmark builds its own Fixture: the library is
        // initialised once per process, and the configs it was given outlive each fixture.
        static ImageProcess::IPConfigs configs;
        static const bool started = SUCCEEDED(ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT));
        (void)started;
        std::string pattern = std::filesystem::temp_directory_path().string() + "/lv_bench_doc_XXXXXX";
        dir = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        std::wstring wide;
        Utf8ToWide(dir, wide);
        ImageFile::SetTempFolder(wide.c_str());
        bench::WritePhotoJpeg(dir + "/photo.jpg", 6000, 4000);
        Utf8ToWide(dir + "/photo.jpg", photo);
        doc = std::make_unique<CEditorDocument>(ui, settings);
        doc->metadata_path = wide + L"/metadata.dat";
        ui.worker = &worker;
        worker.SetMetadataPath(doc->metadata_path);
        // The handler keeps a plain pointer into doc, so doc must outlive the worker's last job.
        // It is installed before the thread is created, so no request can arrive without it.
        CImageJobs* jobs = &doc->jobs;
        worker.SetImageJobHandler([jobs](UINT m, WPARAM w, LPARAM l, win32_lock& lock) { jobs->Run(m, w, l, lock); });
        worker.CreateThread();
    }
    ~Fixture() {
        doc->CloseImage();
        // Stopped here rather than in the worker's own destructor, which runs only after doc and
        // its jobs are gone.
        worker.Stop(10000);
        std::filesystem::remove_all(dir);
    }
    // Writes straight into the document's current settings and records no history step. Both
    // callers open the photo first.
    void TenAdjustments() {
        GlobalAdjustments& s = doc->settings;
        s.flags = 0xFF;
        s.exposure = 0.4f, s.contrast = 15, s.clarity = 20, s.dehaze = 10, s.saturation = 10, s.vibrance = 20;
        s.levels_highlight = -30, s.levels_shadow = 25, s.sharpen = 40, s.vignetting = -20;
    }
};

// cpu_ms from the processor time spent while the timer ran, and load1.
void CountCpuAndLoad(benchmark::State& state, double cpu_seconds) {
    // The mean per run: 10 processor seconds over 5 runs give 2000 ms. The lower bound of 1 avoids
    // a division by zero when no run took place.
    state.counters["cpu_ms"] = 1000 * cpu_seconds / double(std::max<int64_t>(state.iterations(), 1));
    double load[1] = {0};
    // getloadavg returns the number of samples it got, so the counter is left out when the load is
    // unavailable.
    if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_OpenToFirstFullQualityFrame(benchmark::State& state) {
    Fixture f;
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::ProcessCpuSeconds();
        if (!f.doc->OpenImageFile(f.photo)) state.SkipWithError("the photo did not open");
        // The main window's first frame: the photo fitted into 1600 x 1000 and developed.
        const CImageDataInfo& edited = *f.doc->history.current_state.working_image;
        // The smaller ratio makes both sides fit. A 6000 x 4000 image gives min(0.267, 0.25) =
        // 0.25, so the frame is 1500 x 1000.
        const double scale = std::min(1600.0 / edited.width, 1000.0 / edited.height);
        const int w = int(edited.width * scale), h = int(edited.height * scale);
        CImageDataInfo reduced, frame(w, h, edited.channels, edited.bytes_per_channel, IMAGE_STORAGE_BUFFER);
        ImageProcess::ResizeImage(edited, reduced, w, h, ImageProcess::RESIZE_AUTO, nullptr);
        f.doc->bridge.RenderEditorImage(&frame, &reduced, scale, 0, 0, &reduced);
        // Read before the pause, so closing the photo counts in neither the elapsed nor the
        // processor time.
        cpu += bench::ProcessCpuSeconds() - start;
        state.PauseTiming();
        f.doc->CloseImage();
        state.ResumeTiming();
    }
    CountCpuAndLoad(state, cpu);
}
// Real time is needed because jobs run on the worker, and the default clock counts only the
// benchmark thread's processor time.
BENCHMARK(BM_OpenToFirstFullQualityFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FillDisplayForOneToOne(benchmark::State& state) {
    Fixture f;
    double cpu = 0;
    for (auto _ : state) {
        // The photo is reopened untimed for each run, so the fill starts from a newly opened
        // document.
        state.PauseTiming();
        if (!f.doc->OpenImageFile(f.photo)) state.SkipWithError("the photo did not open");
        state.ResumeTiming();
        const double start = bench::ProcessCpuSeconds();
        if (!f.doc->EnsureDevelopSource()) state.SkipWithError("the display image was not filled");
        cpu += bench::ProcessCpuSeconds() - start;
        state.PauseTiming();
        f.doc->CloseImage();
        state.ResumeTiming();
    }
    CountCpuAndLoad(state, cpu);
}
BENCHMARK(BM_FillDisplayForOneToOne)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SaveJpegQ90WithTenAdjustments(benchmark::State& state) {
    Fixture f;
    if (!f.doc->OpenImageFile(f.photo)) state.SkipWithError("the photo did not open");
    f.TenAdjustments();
    ::SAVE_OPTIONS options;
    options.quality = 90;
    options.width = options.height = 0;
    std::wstring out;
    Utf8ToWide(f.dir + "/out.jpg", out);
    double cpu = 0;
    // The document stays open between runs, and each run saves to the same path, so later runs
    // replace an existing file.
    for (auto _ : state) {
        const double start = bench::ProcessCpuSeconds();
        if (!f.doc->SaveImage(out, options)) state.SkipWithError("the save failed");
        cpu += bench::ProcessCpuSeconds() - start;
    }
    CountCpuAndLoad(state, cpu);
}
BENCHMARK(BM_SaveJpegQ90WithTenAdjustments)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The save's full-size develop alone: what the save costs beyond it is the conversion,
// the encode, the metadata and the replace.
void BM_SaveRenderWithTenAdjustments(benchmark::State& state) {
    Fixture f;
    if (!f.doc->OpenImageFile(f.photo)) state.SkipWithError("the photo did not open");
    f.TenAdjustments();
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::ProcessCpuSeconds();
        // A new image per run, so no run reuses the previous output. It is destroyed after the
        // processor time is read, so that cost shows only in the elapsed time.
        CImageDataInfo rendered;
        if (!f.doc->RenderOutputImage(rendered, nullptr)) state.SkipWithError("the render failed");
        cpu += bench::ProcessCpuSeconds() - start;
    }
    CountCpuAndLoad(state, cpu);
}
BENCHMARK(BM_SaveRenderWithTenAdjustments)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PeakMemoryTenHistorySteps(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        if (!f.doc->OpenImageFile(f.photo)) state.SkipWithError("the photo did not open");
        for (int i = 0; i < 10; ++i) {
            f.doc->settings.exposure += 0.1f;
            // Steps 2, 5 and 8 rotate and the other seven record exposure, which makes ten steps
            // of two kinds.
            if (i % 3 == 2) f.doc->ApplyImageOperation(IMGOP_ROTATE_RIGHT);
            else f.doc->AddGlobalHistoryStep(HISTORY_EXPOSURE, L"");
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux. It is the high-water mark of the whole process, so it
    // also covers writing the test photo and benchmarks run earlier in the same process.
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemoryTenHistorySteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
