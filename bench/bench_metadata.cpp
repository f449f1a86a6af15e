// Saving from the metadata dialog: 500 JPEGs (tools/photo_folder, 1600 x 1200, half with
// EXIF thumbnails) given a copyright through the write task under the progress dialog, as
// Save runs it (target: at least 10 files a second). Each run writes into a fresh copy of
// the files, read as the dialog reads them when it opens; only the write is timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/dialogs/metadata_write_task.h"
#include "browser/dialogs/multi_task_progress_dialog.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_edit.h"
#include "utils/text_functions.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;

const fs::path& Originals() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "lumivue-bench-metadata";
        if (!fs::exists(path / ("img" + std::to_string(kFiles) + ".jpg"))) {
            const std::string command =
                std::string(LUMIVUE_TOOLS_DIR) + "/photo_folder '" + path.string() + "' " + std::to_string(kFiles);
            if (std::system(command.c_str()) != 0) std::abort();
        }
        return path;
    }();
    return folder;
}

void BM_metadata_write(benchmark::State& state) {
    const fs::path copies = fs::temp_directory_path() / "lumivue-bench-metadata-copies";
    ImageFile::MetadataModifyItems items{};
    ImageFile::CreateMetadataModifyItems(items);
    auto* copyright = static_cast<ImageFile::MetadataModifyString*>(items[ImageFile::MODIFY_COPYRIGHT]);
    copyright->value->SetText(L"\u00A9 2026 A. Photographer");
    copyright->enabled = true;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(copies);
        fs::copy(Originals(), copies);
        std::vector<ImageFile::IMAGE_FILE_DATA> records(kFiles);
        LVCTRL::METADATA_WRITE_PARAM write;
        write.items = &items;
        for (int i = 0; i < kFiles; ++i) {
            std::wstring path;
            Utf8ToWide((copies / ("img" + std::to_string(i + 1) + ".jpg")).string(), path);
            if (ImageFile::IMAGE_FILE_DATA::ReadImageInfo(records[i], path.c_str()) != 0)
                state.SkipWithError("a copy could not be read");
            write.files.push_back(&records[i]);
        }
        state.ResumeTiming();
        LVCTRL::CMultiTaskProgressDlg progress(1, 1, 1, nullptr);
        if (progress.RunTask(L"Metadata", LVCTRL::WriteMetadataTask, &write) != IDOK || !write.files.empty())
            state.SkipWithError("a file was not written");
    }
    ImageFile::DeleteMetadataModifyItems(items);
    fs::remove_all(copies);
    state.counters["files/s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_metadata_write)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
