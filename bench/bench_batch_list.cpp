// The batch input list with many files, through the real list window (offscreen, or on
// the X display when there is one):
//   batch_list_add/lumivue: 1,000 photos (tools/photo_folder, 640 x 480, half with a
//     camera EXIF block) added as a folder's files are, under the progress dialog;
//   batch_list_add/readimageinfo: the editor's ReadImageInfo over the same files one
//     after another, as the editor reads them (ExifTool's display texts included);
//   batch_list_add/readimageinfo_inprocess: that loop without the ExifTool round trip.
//     Target: the list's add at most 1/3 of the editor's loop.
//   batch_list_memory: the resident memory 5,000 files add to the empty list's window,
//     with the list scrolled from the first row to the last and the thumbnails of each
//     screen made on the way ("rss_mb"; budget 300 MB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/ui/file_thumb_list.h"
#include "imagefile/exiftool.h"
#include "imagefile/image_file.h"
#include "imagefile/library_settings.h"
#include "imagefile/metadata_texts.h"
#include "utils/text_functions.h"

namespace {

namespace fs = std::filesystem;

// The `count` photos of `width` x `height`, written on first use.
std::vector<std::wstring> Photos(int count, int width, int height) {
    const std::string folder = fs::temp_directory_path().string() + "/lumivue-bench-batch-list-" +
                               std::to_string(count) + "-" + std::to_string(width);
    if (!fs::exists(folder + "/img" + std::to_string(count) + ".jpg")) {
        const std::string command = std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + folder + "' " +
                                    std::to_string(count) + " " + std::to_string(width) + " " +
                                    std::to_string(height);
        if (std::system(command.c_str()) != 0) std::abort();
    }
    std::vector<std::wstring> paths;
    for (int i = 1; i <= count; ++i) {
        std::wstring path;
        Utf8ToWide(folder + "/img" + std::to_string(i) + ".jpg", path);
        paths.push_back(path);
    }
    return paths;
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The list in a window of its own, as the batch dialog holds it.
struct ListWindow {
    LVCTRL::CD2DBaseWnd parent;
    LVCTRL::CFileThumbList list;
    ListWindow() {
        const std::string temp = fs::temp_directory_path().string() + "/lumivue-bench-batch-list-temp";
        fs::create_directories(temp);
        std::wstring wide;
        Utf8ToWide(temp, wide);
        ImageFile::SetTempFolder(wide.c_str());
        parent.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 900, 700}, L"host", nullptr, 0);
        list.Create({0, 0, 900, 700}, &parent, 1037);
        Pump(50);
    }
    ~ListWindow() {
        if (parent.m_hWnd) parent.DestroyWindow();
    }
};

void BM_batch_list_add_lumivue(benchmark::State& state) {
    const auto paths = Photos(1000, 640, 480);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<ListWindow>();
        state.ResumeTiming();
        if (window->list.AddFiles(paths) != int(paths.size())) state.SkipWithError("a photo was left out");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["files/s"] =
        benchmark::Counter(double(paths.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ReadEach(benchmark::State& state, const std::vector<std::wstring>& paths) {
    for (auto _ : state) {
        for (const std::wstring& path : paths) {
            ImageFile::IMAGE_FILE_DATA record;
            if (ImageFile::IMAGE_FILE_DATA::ReadImageInfo(record, path.c_str()) != 0)
                state.SkipWithError("a photo could not be read");
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(double(paths.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_batch_list_add_readimageinfo(benchmark::State& state) {
    if (!ImageFile::ExifTool::Start()) return state.SkipWithError("no exiftool");
    ReadEach(state, Photos(1000, 640, 480));
    ImageFile::ExifTool::Shutdown();
}

void BM_batch_list_add_readimageinfo_inprocess(benchmark::State& state) {
    ImageFile::InProcessDisplayTexts inProcess;
    ReadEach(state, Photos(1000, 640, 480));
}

void BM_batch_list_memory(benchmark::State& state) {
    const auto paths = Photos(5000, 160, 120);
    double grown = 0;
    for (auto _ : state) {
        ListWindow window;
        const double empty = ResidentMegabytes();
        window.list.AddFiles(paths);
        // Ten screens down the list and the last, each left to get its thumbnails.
        for (int step = 0; step <= 10; ++step) {
            window.list.EnsureVisible(std::min(int(paths.size()) - 1, step * int(paths.size()) / 10));
            Pump(300);
        }
        grown = ResidentMegabytes() - empty;
        state.counters["thumbnails"] = window.list.ThumbnailsHeld();
    }
    state.counters["rss_mb"] = grown;
    state.counters["budget_mb"] = 300;
    state.counters["items"] = double(paths.size());
}

}  // namespace

BENCHMARK(BM_batch_list_add_lumivue)->Name("BM_batch_list_add/lumivue")->UseRealTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_list_add_readimageinfo)->Name("BM_batch_list_add/readimageinfo")->UseRealTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_list_add_readimageinfo_inprocess)->Name("BM_batch_list_add/readimageinfo_inprocess")
    ->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_batch_list_memory)->Name("BM_batch_list_memory")->UseRealTime()->Iterations(1)
    ->Unit(benchmark::kSecond);
