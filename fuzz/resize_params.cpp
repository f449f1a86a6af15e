// The resize settings stored in settings.xml and batch.xml: any document gives a record
// within its ranges, which writes and reads back unchanged, and a target size of 1 ..
// 65000 pixels a side for any image.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "ui/controls/resize_params.h"
#include "utils/xml_file.h"

namespace {

bool InRange(double v, double min, double max) { return std::isfinite(v) && v >= min && v <= max; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record's defaults ask the screen for its size.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::unique_ptr<TiXmlElement> root(LoadXmlFromText(reinterpret_cast<const char*>(data), size));
    if (!root) return 0;
    RESIZE_PARAMS p;
    FUZZ_CHECK(ReadResizeParams(p, root.get()));
    FUZZ_CHECK(p.mode >= 0 && p.mode <= 3 && p.unit >= 0 && p.unit <= 3);
    FUZZ_CHECK(p.resolution_unit == 4 || p.resolution_unit == 8);
    FUZZ_CHECK(InRange(p.resolution, kResizeMinResolution, kResizeMaxResolution));
    FUZZ_CHECK(std::isfinite(p.value) && p.value > 0 && std::isfinite(p.height) && p.height > 0);

    TiXmlElement written("resize_params");
    FUZZ_CHECK(WriteResizeParams(p, &written));
    const std::string text = PrintXmlDocument(&written);
    const std::unique_ptr<TiXmlElement> reread(LoadXmlFromText(text.data(), text.size()));
    FUZZ_CHECK(reread);
    RESIZE_PARAMS back;
    FUZZ_CHECK(ReadResizeParams(back, reread.get()));
    FUZZ_CHECK(back.mode == p.mode && back.unit == p.unit && back.resolution_unit == p.resolution_unit);
    FUZZ_CHECK(back.set_resolution == p.set_resolution && back.keep_aspect == p.keep_aspect &&
               back.dont_enlarge == p.dont_enlarge);
    // "%f" keeps six decimals of what was read.
    FUZZ_CHECK(std::fabs(back.value - p.value) <= 1e-6 && std::fabs(back.resolution - p.resolution) <= 1e-6);

    // Image sizes from the input's first bytes.
    int sides[2] = {1, 1};
    for (size_t i = 0; i < 2 && i * 3 + 3 <= size; ++i)
        sides[i] = 1 + (data[i * 3] | data[i * 3 + 1] << 8 | (data[i * 3 + 2] & 0x3) << 16);
    SIZE out{};
    ComputeResizeTarget(&out, p, sides[0], sides[1], 72, size % 2 ? 4 : 8);
    FUZZ_CHECK(out.cx >= 1 && out.cx <= 65000 && out.cy >= 1 && out.cy <= 65000);
    return 0;
}
