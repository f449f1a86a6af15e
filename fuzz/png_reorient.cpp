// PNG files from anywhere turned losslessly: the first byte picks the operation (mirror
// left-right, mirror top-bottom, a quarter turn left or right), the rest is the file. A
// refusal is fine; a success must be a PNG the codec reads, of the turned size.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/imaging/codec.h"
#include "platform/imaging/codec_io.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/png_reorient.h"

namespace {

namespace img = platform::imaging;

constexpr uint32_t kOptions[4] = {img::kTransformFlipHorizontal, img::kTransformFlipVertical,
                                  img::kTransformRotate270, img::kTransformRotate90};

const std::string& Target() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("lumivue_fuzz_png_reorient_" + std::to_string(getpid()))).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t options = kOptions[data[0] % 4];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (FAILED(img::ReorientPng(*img::InputStream::FromBytes(bytes), options, Target()))) return 0;
    // A success had a whole IHDR first: its size, turned, is the new file's.
    FUZZ_CHECK(bytes.size() >= 24);
    const uint32_t width = img::detail::Be32(&bytes[16]), height = img::detail::Be32(&bytes[20]);
    const bool quarter = (options & img::kTransformRotate90) != 0;
    std::shared_ptr<img::InputStream> turned;
    FUZZ_CHECK(SUCCEEDED(img::InputStream::OpenFile(Target(), &turned)));
    unlink(Target().c_str());
    std::unique_ptr<img::BitmapDecoder> decoder;
    FUZZ_CHECK(SUCCEEDED(img::BitmapDecoder::Create(img::GUID_ContainerFormatPng, &decoder)));
    FUZZ_CHECK(SUCCEEDED(decoder->Initialize(turned)));
    std::shared_ptr<img::BitmapFrameDecode> frame;
    FUZZ_CHECK(SUCCEEDED(decoder->GetFrame(0, &frame)));
    FUZZ_CHECK(frame->Width() == (quarter ? height : width) && frame->Height() == (quarter ? width : height));
    return 0;
}
