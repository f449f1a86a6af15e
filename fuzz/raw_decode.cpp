// Camera raw files through LibRaw, and the raw conversion of what LibRaw decodes: any
// bytes either decode into a 16-bit image whose conversion gives a working image of the
// same size (or is refused), or are refused; a preview is either extracted into a file
// of ours or not, and nothing else is left behind.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "develop/raw_conversion.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "imagefile/libraw_bridge.h"
#include "imagefile/library_settings.h"
#include "imageprocess/builtin_profiles.h"
#include "utils/text_functions.h"

// The OpenMP runtime LibRaw runs on: one thread per worker, so that a campaign's workers
// do not spin against each other.
extern "C" void omp_set_num_threads(int);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".dng");
    static const std::string temp = [] {
        char folder[] = "/tmp/lv_fuzz_raw_XXXXXX";
        const std::string made = mkdtemp(folder) ? folder : "";
        std::wstring wide;
        Utf8ToWide(made, wide);
        ImageFile::SetTempFolder(wide.c_str());
        ImageProcess::ColorProfile::InitBuiltinProfiles();
        omp_set_num_threads(1);
        return made;
    }();
    const wchar_t* path = input.Write(data, size);
    if (path == nullptr) return 0;

    ImageFile::RAW_INFO base;
    ImageFile::LibRawBaseInfo(path, base);

    std::wstring preview;
    if (ImageFile::LibRawExtractPreview(preview, path)) {
        std::string name;
        WideToUtf8(preview, name);
        FUZZ_CHECK(name.compare(0, temp.size(), temp) == 0);
        unlink(name.c_str());
    }

    CImageDataInfo raw;
    ImageFile::RAW_INFO info;
    if (!ImageFile::LibRawDecodeImage(path, raw, info)) return 0;
    FUZZ_CHECK(raw.IsValid(true) && raw.bytes_per_channel == 2);
    if (raw.channels != 3 && raw.channels != 4) return 0;
    RAW_COLOR_INFO color;
    std::copy(info.whiteBalance, info.whiteBalance + 4, color.multipliers);
    std::copy(info.camToXyz, info.camToXyz + 12, color.camera);
    CImageDataInfo working;
    RAW_TONE_DATA tone;
    if (ImageProcess::ConvertRawToWorkingImage(working, tone, raw, color, CImageDataInfo(),
                                               ImageProcess::ColorProfile::Profile(), nullptr)) {
        FUZZ_CHECK(working.width == raw.width && working.height == raw.height && working.channels == 3);
        FUZZ_CHECK(tone.tone_lut && tone.display_lut);
    }
    return 0;
}
