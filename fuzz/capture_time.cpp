// Capture dates and times as EXIF, IPTC and XMP hold them, from files of any origin. The
// input is read once whole and once as the three parts date-time|sub-seconds|offset.
#include <string>

#include "fuzz/fuzz_check.h"
#include "imagefile/capture_time.h"

namespace {

void CheckParsed(const ImageFile::METADATA_CAPTIME& time) {
    std::string text;
    ImageFile::FormatCaptureTime(text, time);
    if (time.utc == 0) return;
    FUZZ_CHECK(!text.empty());
    FUZZ_CHECK(time.local.wMonth >= 1 && time.local.wMonth <= 12);
    FUZZ_CHECK(time.local.wDay >= 1 && time.local.wDay <= 31);
    FUZZ_CHECK(time.local.wHour < 24 && time.local.wMinute < 60 && time.local.wMilliseconds < 1000);
    FUZZ_CHECK(!time.hasZone || (time.zone >= ImageFile::kMinZoneMinutes && time.zone <= ImageFile::kMaxZoneMinutes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageFile::METADATA_CAPTIME time;
    if (ImageFile::ParseCaptureTime(time, text.c_str())) CheckParsed(time);

    std::string parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t bar = i < 2 ? text.find('|', start) : std::string::npos;
        parts[i] = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (ImageFile::ParseCaptureTimeParts(time, parts[0].c_str(), parts[1].c_str(), parts[2].c_str()))
        CheckParsed(time);
    return 0;
}
