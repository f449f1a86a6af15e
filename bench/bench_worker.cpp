// The editor's worker:
//   worker_load: a 6000 x 4000 JPEG opened through the load request, from the post to
//     the done flag (decode, the 16-bit develop source in the working profile, the
//     derived source and tone data, the noise levels, the copy kept for metadata); the
//     largest part of opening a photo (target: the whole open <= 0.5 s).
//   worker_round_trip: an empty request posted and waited for (the sleeping wait's
//     wake-up cost).
//   worker_stage/decode, /convert, /tone_data, /noise: the load's stages one by
//     one through the worker's engine on the same photo: the JPEG decode, the
//     conversion into the 16-bit working profile, the derived source and tone
//     data, the noise levels. "cpu_ms" is the processor time of the whole
//     process per run (the work apart from the waiting on a shared machine).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/jobs/progress_state.h"
#include "app/jobs/work_thread.h"
#include "app/jobs/worker_engine.h"
#include "bench/bench_support.h"
#include "imagefile/library_settings.h"
#include "imageprocess/startup.h"
#include "utils/text_functions.h"

namespace {

std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

struct Setup {
    std::string folder = "/tmp/lumivue_bench_worker_" + std::to_string(getpid());
    std::string photo = folder + "/photo.jpg";
    ImageProcess::IPConfigs configs;
    LVCTRL::CWorkThread worker;
    bool ok = false;

    Setup() {
        std::filesystem::create_directories(folder + "/temp");
        ImageFile::SetTempFolder(Wide(folder + "/temp").c_str());
        ImageProcess::Initialize(&configs, LUMIVUE_IP_DAT);
        worker.SetMetadataPath(Wide(folder + "/temp/metadata.dat"));
        ok = bench::WritePhotoJpeg(photo, 6000, 4000) && worker.CreateThread();
    }
    ~Setup() {
        worker.Stop(LVCTRL::CImageProcessThread::kStopLimitMs);
        std::filesystem::remove_all(folder);
    }
    bool Post(UINT message, const void* request, int steps) {
        LVCTRL::StartProgress(steps);
        return worker.PostRequest(message, 0, request) && LVCTRL::WaitProgressDone(60000);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_worker_load(benchmark::State& state) {
    Setup& s = TheSetup();
    bench::UseThreads(state);
    const std::wstring path = Wide(s.photo);
    CImageDataInfo develop;  // kept between runs, as the application keeps it
    bench::Run(state, [&] {
        ImageFile::IMAGE_FILE_DATA file;
        DEVELOP_BLOCK tone;
        CImageDataInfo source;
        LVCTRL::LOAD_IMAGE_REQUEST request{-1, path.c_str(), &file, &tone, &source, &develop};
        return s.ok && s.Post(LVCTRL::WM_LV_WORKER_LOAD_IMAGE, &request, 5) && request.result == 0;
    });
}

void BM_worker_round_trip(benchmark::State& state) {
    Setup& s = TheSetup();
    int request = 0;
    bench::Run(state, [&] { return s.ok && s.Post(LVCTRL::WM_LV_WORKER_RENDER_OUTPUT, &request, 1); });
}

// The stages' inputs, each made once by the stage before it.
struct Stages {
    LVCTRL::CWorkerEngine engine;
    ImageFile::IMAGE_FILE_DATA file;
    CImageDataInfo decoded, develop;
    bool ok = false;
    Stages() {
        CImageDataInfo second;
        const std::wstring path = Wide(TheSetup().photo);
        ok = TheSetup().ok && engine.DecodeImage(file, decoded, second, path.c_str(), false) == 0 &&
             engine.FillDevelopFromImage(develop, decoded, file.colorProfile) == 0;
    }
};

Stages& TheStages() {
    static Stages stages;
    return stages;
}

void BM_worker_stage_decode(benchmark::State& state) {
    Stages& s = TheStages();
    bench::UseThreads(state);
    const std::wstring path = Wide(TheSetup().photo);
    bench::RunCounted(state, [&] {
        ImageFile::IMAGE_FILE_DATA file;
        CImageDataInfo decoded, second;
        return s.ok && s.engine.DecodeImage(file, decoded, second, path.c_str(), false) == 0;
    });
}

void BM_worker_stage_convert(benchmark::State& state) {
    Stages& s = TheStages();
    bench::UseThreads(state);
    bench::RunCounted(state, [&] {
        return s.ok && s.engine.FillDevelopFromImage(s.develop, s.decoded, s.file.colorProfile) == 0;
    });
}

void BM_worker_stage_tone_data(benchmark::State& state) {
    Stages& s = TheStages();
    bench::UseThreads(state);
    bench::RunCounted(state, [&] {
        CImageDataInfo source;  // a new one per photo, as the load makes it
        RAW_TONE_DATA tone;
        return s.ok && s.engine.DeriveSource(source, tone, s.develop, false);
    });
}

void BM_worker_stage_noise(benchmark::State& state) {
    Stages& s = TheStages();
    bench::UseThreads(state);
    bench::RunCounted(state, [&] {
        double luma = 0, chroma = 0;
        s.engine.EstimateNoise(s.develop, nullptr, &luma, &chroma);
        return s.ok;
    });
}

BENCHMARK(BM_worker_load)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_stage_decode)->Name("BM_worker_stage/decode")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_stage_convert)->Name("BM_worker_stage/convert")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_stage_tone_data)->Name("BM_worker_stage/tone_data")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_stage_noise)->Name("BM_worker_stage/noise")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_round_trip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
