// BMP files from anywhere: decoded through the imaging layer's codec (see image_decoder.h).
#include "fuzz/image_decoder.h"
#include "platform/imaging/container_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::DecodeImage(platform::imaging::GUID_ContainerFormatBmp, data, size);
    return 0;
}
