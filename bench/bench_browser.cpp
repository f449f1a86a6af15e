// The folder browser on folders of 2,000 and 10,000 photos (1600 x 1200, half with EXIF
// thumbnails, written by tools/photo_folder, page cache warm, an empty thumbnail cache):
//   ListFolder, FirstScreen*: listing 2,000 as the strip does, and the thumbnails of a
//     first screen of 20 cells, decoded one by one on the calling thread and through the
//     strip's thumbnail thread.
//   all_thumbnails: every thumbnail of the 10,000 through the strip's thumbnail thread
//     (one thread at the lowest priority) against vips_thumbnail at 256 px of the same
//     files on one thread at the same priority with one libvips worker; one run each, so
//     compare.sh's ratio comes from a single pass (target: at least vips's files/s).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vips/vips.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "browser/folder_listing.h"
#include "browser/thumbnail_thread.h"
#include "imagefile/file_formats.h"
#include "imagefile/library_settings.h"
#include "platform/thread/system_info.h"
#include "ui/framework/file_dialogs.h"
#include "utils/text_functions.h"

namespace {

constexpr int kPhotos = 2000;
constexpr int kManyPhotos = 10000;
constexpr int kFirstScreen = 20;

// The folder of `count` photos, written on first use.
std::string Folder(int count) {
    std::string path = std::filesystem::temp_directory_path().string() + "/lumivue-bench-browser";
    if (count != kPhotos) path += "-" + std::to_string(count);
    if (!std::filesystem::exists(path + "/img" + std::to_string(count) + ".jpg")) {
        const std::string command =
            std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + path + "' " + std::to_string(count);
        if (std::system(command.c_str()) != 0) std::abort();
    }
    return path;
}

std::wstring WideFolder(int count = kPhotos) {
    std::wstring wide;
    Utf8ToWide(Folder(count), wide);
    return wide;
}

void BM_ListFolder(benchmark::State& state) {
    const std::wstring folder = WideFolder();
    std::vector<std::wstring> extensions, folders, files;
    FillExtensionList(extensions, 255);
    for (auto _ : state) {
        LVCTRL::EnumFolderContents(folder, LVCTRL::FOLDER_LIST_FOLDER, extensions, folders, files);
        benchmark::DoNotOptimize(files.data());
    }
    if (files.size() != kPhotos) state.SkipWithError("the folder is not complete");
    state.counters["files/s"] = benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

void BM_FirstScreenDecoded(benchmark::State& state) {
    const std::wstring folder = WideFolder();
    for (auto _ : state)
        for (int i = 1; i <= kFirstScreen; ++i)
            benchmark::DoNotOptimize(LVCTRL::DecodeThumbnail(folder + L"/img" + std::to_wstring(i) + L".jpg"));
    state.counters["thumbnails/s"] =
        benchmark::Counter(double(kFirstScreen) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstScreenDecoded)->Unit(benchmark::kMillisecond);

// From the request to the last of the first screen's results, as the strip waits for them.
void BM_FirstScreenThroughTheThread(benchmark::State& state) {
    const std::wstring folder = WideFolder();
    std::mutex lock;
    std::condition_variable arrived;
    int results = 0;
    LVCTRL::CThumbnailThread thread(LVCTRL::DecodeThumbnail, [&](std::unique_ptr<LVCTRL::THUMBNAIL_RESULT>) {
        std::lock_guard<std::mutex> guard(lock);
        ++results;
        arrived.notify_all();
    });
    thread.Start();
    uint64_t serial = 0;
    for (auto _ : state) {
        std::vector<LVCTRL::THUMBNAIL_REQUEST_ITEM> entries;
        for (int i = 1; i <= kFirstScreen; ++i) entries.push_back({++serial, L"img" + std::to_wstring(i) + L".jpg", {}});
        {
            std::lock_guard<std::mutex> guard(lock);
            results = 0;
        }
        thread.Request(folder, std::move(entries));
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return results == kFirstScreen; });
    }
}
BENCHMARK(BM_FirstScreenThroughTheThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides decode on one thread: the strip has one thumbnail thread, and neither
// side may spread a file's work over more processors.
void OneThreadEach(benchmark::State& state) {
    platform::SetProcessorCountOverride(1);
    vips_concurrency_set(1);
    vips_cache_set_max(0);  // no file is thumbnailed twice
    state.counters["threads"] = 1;
}

void BM_all_thumbnails_lumivue(benchmark::State& state) {
    OneThreadEach(state);
    const std::wstring folder = WideFolder(kManyPhotos);
    std::mutex lock;
    std::condition_variable arrived;
    int results = 0, images = 0;
    LVCTRL::CThumbnailThread thread(LVCTRL::DecodeThumbnail, [&](std::unique_ptr<LVCTRL::THUMBNAIL_RESULT> result) {
        std::lock_guard<std::mutex> guard(lock);
        ++results;
        if (result->image) ++images;
        arrived.notify_all();
    });
    if (!thread.Start()) state.SkipWithError("the thumbnail thread did not start");
    uint64_t serial = 0;
    for (auto _ : state) {
        std::vector<LVCTRL::THUMBNAIL_REQUEST_ITEM> entries;
        for (int i = 1; i <= kManyPhotos; ++i) entries.push_back({++serial, L"img" + std::to_wstring(i) + L".jpg", {}});
        {
            std::lock_guard<std::mutex> guard(lock);
            results = images = 0;
        }
        thread.Request(folder, std::move(entries));
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return results == kManyPhotos; });
    }
    if (images != kManyPhotos) state.SkipWithError("a photo gave no thumbnail");
    state.counters["files/s"] =
        benchmark::Counter(double(kManyPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_all_thumbnails_vips(benchmark::State& state) {
    OneThreadEach(state);
    std::vector<std::string> paths;
    const std::string folder = Folder(kManyPhotos);
    for (int i = 1; i <= kManyPhotos; ++i) paths.push_back(folder + "/img" + std::to_string(i) + ".jpg");
    for (auto _ : state) {
        bool ok = true;
        std::thread worker([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
            std::vector<uint8_t> out;
            for (const std::string& path : paths) {
                VipsImage* thumb = nullptr;
                if (vips_thumbnail(path.c_str(), &thumb, 256, "height", 256, nullptr) || !thumb) {
                    ok = false;
                    return;
                }
                const size_t stride = VIPS_IMAGE_SIZEOF_LINE(thumb);
                out.resize(stride * size_t(thumb->Ysize));
                ok = bench::VipsRenderTo(thumb, out.data(), stride);
                g_object_unref(thumb);
                if (!ok) return;
            }
        });
        worker.join();
        if (!ok) state.SkipWithError("vips_thumbnail failed");
    }
    state.counters["files/s"] =
        benchmark::Counter(double(kManyPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_all_thumbnails_lumivue)->Name("BM_all_thumbnails/lumivue")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_all_thumbnails_vips)->Name("BM_all_thumbnails/vips")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ImageFile::SetTempFolder(std::filesystem::temp_directory_path().wstring().c_str());
    // An empty thumbnail cache: the decoder would otherwise take the desktop's thumbnails.
    const std::string cache = std::filesystem::temp_directory_path().string() + "/lumivue-bench-browser-cache-" +
                              std::to_string(getpid());
    std::filesystem::create_directories(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (VIPS_INIT(argv[0])) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    std::filesystem::remove_all(cache);
    return 0;
}
