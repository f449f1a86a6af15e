// HEIF and HEIC files through libheif: any bytes either open with a primary image whose
// colour description gives a profile or a code, and which decodes into a 3-channel image
// of the stated size (or a code), or are refused; the same for every thumbnail.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "imagefile/heif_bridge.h"

namespace {

void Decode(const heif_image_handle* handle) {
    CImageDataInfo image;
    const int code = ImageFile::HeifDecodeImageHandle(handle, image);
    if (code != 0) {
        FUZZ_CHECK(code == 4 || code == 5 || code == 9);
        return;
    }
    FUZZ_CHECK(image.IsValid(true) && image.channels == 3);
    FUZZ_CHECK(image.width == heif_image_handle_get_width(handle));
    FUZZ_CHECK(image.height == heif_image_handle_get_height(handle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".heic");
    const wchar_t* path = input.Write(data, size);
    if (path == nullptr) return 0;
    ImageFile::IsHeifFile(path);
    ImageFile::HeifContext context;
    ImageFile::HeifImageHandle primary;
    if (ImageFile::OpenHeifFile(path, context, primary) != 0) return 0;
    ImageProcess::ColorProfile::Profile profile;
    uint32_t hdr = 0;
    const int code = ImageFile::BuildHeifColorProfile(primary.get(), profile, hdr);
    FUZZ_CHECK(code == 0 || code == 4 || code == 5);
    FUZZ_CHECK(hdr <= 1);
    Decode(primary.get());
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    if (count > 0 && count < 64) {
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);
        for (int i = 0; i < listed; ++i) {
            ImageFile::HeifImageHandle thumbnail;
            if (heif_image_handle_get_thumbnail(primary.get(), ids[size_t(i)], thumbnail.receive()).code ==
                heif_error_Ok) {
                Decode(thumbnail.get());
            }
        }
    }
    return 0;
}
