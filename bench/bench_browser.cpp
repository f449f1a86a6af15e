// The folder browser on a folder of 2,000 photos (1600 x 1200, half with EXIF thumbnails,
// written by tools/photo_folder, page cache warm): listing the folder as the strip does,
// and the thumbnails of a first screen of 20 cells, decoded one by one on the calling
// thread and through the strip's thumbnail thread.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "browser/folder_listing.h"
#include "browser/thumbnail_thread.h"
#include "imagefile/file_formats.h"
#include "imagefile/library_settings.h"
#include "ui/framework/file_dialogs.h"
#include "utils/text_functions.h"

namespace {

constexpr int kPhotos = 2000;
constexpr int kFirstScreen = 20;

const std::string& Folder() {
    static const std::string folder = [] {
        const std::string path = std::filesystem::temp_directory_path().string() + "/lumivue-bench-browser";
        if (!std::filesystem::exists(path + "/img" + std::to_string(kPhotos) + ".jpg")) {
            const std::string command = std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + path + "' " +
                                        std::to_string(kPhotos);
            if (std::system(command.c_str()) != 0) std::abort();
        }
        return path;
    }();
    return folder;
}

std::wstring WideFolder() {
    std::wstring wide;
    Utf8ToWide(Folder(), wide);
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

}  // namespace

int main(int argc, char** argv) {
    ImageFile::SetTempFolder(std::filesystem::temp_directory_path().wstring().c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
