// The editor's worker:
//   worker_load: a 6000 x 4000 JPEG opened through the load request, from the post to
//     the done flag (decode, the 16-bit develop source in the working profile, the
//     derived source and tone data, the noise levels, the copy kept for metadata); the
//     largest part of opening a photo (target: the whole open <= 0.5 s).
//   worker_round_trip: an empty request posted and waited for (the sleeping wait's
//     wake-up cost).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/progress_state.h"
#include "app/work_thread.h"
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

BENCHMARK(BM_worker_load)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_worker_round_trip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
