// Metadata of JPEG and TIFF files from anywhere: exiv2's reading gives directories whose
// values have the kinds the system compares, IPTC by name and an XMP tree, or a refusal;
// the EXIF thumbnail is read the same way.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/imaging/metadata.h"

namespace {

namespace img = platform::imaging;

void CheckTree(const img::XmpNode& node, int depth) {
    FUZZ_CHECK(depth < 64);
    FUZZ_CHECK(node.kind <= img::kXmpValue);
    if (node.kind == img::kXmpValue) FUZZ_CHECK(node.value.vt == VT_LPWSTR);
    for (const img::XmpNode& child : node.children) CheckTree(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    img::FrameMetadata m;
    if (img::ReadFrameMetadata(data, size, &m)) {
        for (const auto* dir : {&m.ifd0, &m.exif, &m.gps, &m.interop})
            if (*dir)
                for (const auto& [tag, value] : (*dir)->items) FUZZ_CHECK(value.vt != VT_EMPTY && value.vt != VT_UNKNOWN);
        for (const auto& [name, value] : m.iptc) {
            uint16_t record = 0, dataset = 0;
            FUZZ_CHECK(img::IptcDatasetOf(name, &record, &dataset));
            FUZZ_CHECK(img::IptcDatasetName(record, dataset) == name);
        }
        if (m.xmp) CheckTree(*m.xmp, 0);
    }
    img::ReadExifThumbnail(data, size);
    return 0;
}
