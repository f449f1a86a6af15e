// The camera configuration read from configs.xml: any document leaves values in their ranges.
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "imagefile/camera_config.h"
#include "utils/xml_file.h"

namespace {

// Takes 0 to 4, 11 and 12, so 5 or 10 fails in either mode; -1 passes only where the caller allows
// an unset code.
bool IsDemosaicCode(int code, bool unsetAllowed) {
    switch (code) {
        case 0: case 1: case 2: case 3: case 4: case 11: case 12: return true;
        case -1: return unsetAllowed;
        default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromText(reinterpret_cast<const char*>(data), size));
    if (!root) return 0;
    ImageFile::IFConfigs configs;
    configs.SetDefaults();
    configs.Read(root.get());
    // Must be a real code: -1 aborts here, though a camera's own entry may hold it.
    FUZZ_CHECK(IsDemosaicCode(configs.defaultDemosaic, false));
    for (const auto& [key, camera] : configs.cameras) {
        FUZZ_CHECK(!key.empty());
        FUZZ_CHECK(IsDemosaicCode(camera.demosaic, true));
        // Both ends count: 255 and 65535 pass, 254 and 0 abort; -1 is the one value let through
        // outside the range.
        FUZZ_CHECK(camera.whiteLevel == -1 || (camera.whiteLevel >= 255 && camera.whiteLevel <= 65535));
    }
    return 0;
}
