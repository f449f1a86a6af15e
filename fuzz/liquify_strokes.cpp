// Liquify stroke files left in a cache folder: the map reader takes a file only when it
// has exactly the geometry's size and sound values, and reads the same bytes the same way.
// Input: the map's width and height (two little-endian int32, any value), then the file.
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_file.h"
#include "imageview/tools/liquify_strokes.h"
#include "platform/base/text_bytes.h"

using LVCTRL::IMGWND_TOOL::LiquifyCell;
using LVCTRL::IMGWND_TOOL::StrokeFileError;
using LVCTRL::IMGWND_TOOL::ReadLiquifyImageFile;
using LVCTRL::IMGWND_TOOL::ReadLiquifyMapFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile input(".map");
    if (size < 8) return 0;
    int32_t pw, ph;
    std::memcpy(&pw, data, 4);
    std::memcpy(&ph, data + 4, 4);
    const wchar_t* written = input.Write(data + 8, size - 8);
    if (!written) return 0;
    const std::string path = platform::BytesFromWide(written);
    std::vector<LiquifyCell> cells{{1, 2}}, again;
    const StrokeFileError e = ReadLiquifyMapFile(path, pw, ph, cells);
    FUZZ_CHECK(ReadLiquifyMapFile(path, pw, ph, again) == e);
    if (e == StrokeFileError::None) {
        FUZZ_CHECK(pw > 0 && ph > 0 && cells.size() == size_t(pw) * size_t(ph) && 8 * cells.size() == size - 8);
        for (const LiquifyCell& c : cells)
            FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y) && c.x >= -1 && c.x <= pw && c.y >= -1 && c.y <= ph);
        FUZZ_CHECK(std::memcmp(cells.data(), again.data(), 8 * cells.size()) == 0);
    } else {
        FUZZ_CHECK(cells.size() == 1 && cells[0].x == 1);  // untouched
    }
    std::vector<uint8_t> pixels;
    const uint64_t expected = uint64_t(uint32_t(pw)) * uint32_t(ph);
    if (ReadLiquifyImageFile(path, expected, pixels) == StrokeFileError::None)
        FUZZ_CHECK(pixels.size() == expected && expected == size - 8);
    return 0;
}
