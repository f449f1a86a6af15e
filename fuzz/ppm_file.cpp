// PPM files (previews handed over by LibRaw, and files users open): any bytes either read
// as an image of exactly the size the header states, which writes back byte for byte,
// or are refused with a code.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "imagefile/ppm_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".ppm"), output(".ppm");
    const wchar_t* path = input.Write(data, size);
    if (path == nullptr) return 0;
    CImageDataInfo image;
    const int code = ImageFile::ReadPpmFile(path, image);
    if (code != 0) {
        FUZZ_CHECK(code == 4 || code == 9 || code == 5);
        return 0;
    }
    FUZZ_CHECK(image.IsValid(true) && image.channels == 3 && image.bytes_per_channel == 1);
    FUZZ_CHECK(int64_t(image.width) * image.height * 3 < int64_t(size));
    // Written back and read again: the same pixels.
    const wchar_t* again = output.Path();
    FUZZ_CHECK(ImageFile::WritePpmFile(again, image) == 0);
    CImageDataInfo reread;
    FUZZ_CHECK(ImageFile::ReadPpmFile(again, reread) == 0);
    for (int y = 0; y < image.height; ++y) {
        FUZZ_CHECK(std::string(reinterpret_cast<char*>(image.GetPixelPtr(0, y)), size_t(image.width) * 3) ==
                   std::string(reinterpret_cast<char*>(reread.GetPixelPtr(0, y)), size_t(image.width) * 3));
    }
    return 0;
}
