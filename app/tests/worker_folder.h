// The running test's own folder for a worker: under the system's temp folder, emptied,
// with the "temp" folder that the image files and the worker's metadata file use.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/jobs/work_thread.h"
#include "imagefile/library_settings.h"
#include "utils/text_functions.h"

namespace LVCTRL::testing_support {

inline std::wstring WidePath(const std::filesystem::path& path) {
    std::wstring out;
    Utf8ToWide(path.string(), out);
    return out;
}

// The folder "<prefix>-<process>-<test>"; the worker's metadata file is temp/metadata.dat.
inline std::filesystem::path MakeWorkerFolder(const std::string& prefix, CWorkThread& worker) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "temp");
    ImageFile::SetTempFolder(WidePath(dir / "temp").c_str());
    worker.SetMetadataPath(WidePath(dir / "temp" / "metadata.dat"));
    return dir;
}

}  // namespace LVCTRL::testing_support
