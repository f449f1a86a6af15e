// Peak memory of the JPEG round trip: a 6000 x 4000 JPEG loaded into the image
// buffer and written again at quality 90 by the system's loader and writer. The
// figure is the peak resident size during the round trip above the size before
// it, over the decoded picture's size (6000 x 4000 x 3 bytes); target <= 2.5.
// Prints one line: "jpeg_roundtrip_memory <peak MiB> <ratio>".
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "imagefile/exiftool.h"
#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/library_settings.h"
#include "platform/imaging/codec.h"
#include "utils/text_functions.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A field of /proc/self/status in KiB.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

bool WriteSource(const std::string& path) {
    CImageDataInfo image;
    if (!image.Create(kWidth, kHeight, 3, 1)) return false;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = image.GetPixelPtr(0, y);
        for (int x = 0; x < kWidth * 3; ++x) p[x] = static_cast<uint8_t>((x / 3 + y) / 40 + (x % 3) * 60 + (x * y % 7));
    }
    ImageFile::SAVE_OPTIONS o;
    o.quality = 92;
    o.thumbnail = false;
    std::wstring wide;
    Utf8ToWide(path, wide);
    return ImageFile::SaveImageFile(image, ImageFile::METADATA_SET(), o, wide.c_str(), nullptr) == 0;
}

}  // namespace

int main() {
    const std::string folder = "/tmp/lumivue_bench_memory_" + std::to_string(getpid());
    std::filesystem::create_directories(folder + "/temp");
    std::wstring temp, source, target;
    Utf8ToWide(folder + "/temp", temp);
    Utf8ToWide(folder + "/source.jpg", source);
    Utf8ToWide(folder + "/target.jpg", target);
    ImageFile::SetTempFolder(temp.c_str());
    if (!WriteSource(folder + "/source.jpg")) return 1;
    malloc_trim(0);
    // Starts ExifTool (a process of its own) before the measurement.
    ImageFile::ExifTool::Start();
    const long before = StatusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    {
        ImageFile::IMAGE_FILE_DATA record;
        CImageDataInfo image;
        if (ImageFile::IMAGE_FILE_DATA::LoadWicImage(record, image, source.c_str(), 1, nullptr) != 0) return 1;
        ImageFile::SAVE_OPTIONS o;
        o.quality = 90;
        o.colorProfile = &record.colorProfile;
        if (ImageFile::SaveImageFile(image, record.metadata, o, target.c_str(), nullptr) != 0) return 1;
    }
    const long peak = StatusKiB("VmHWM:");
    const double decoded = double(kWidth) * kHeight * 3;
    std::printf("jpeg_roundtrip_memory %.1f %.2f\n", (peak - before) / 1024.0, (peak - before) * 1024.0 / decoded);
    ImageFile::ExifTool::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
