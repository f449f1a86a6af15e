// The thumbnail of one input file as the batch input list draws it: a quick preview
// (the embedded one where the file has it, upright), or with high quality the whole
// picture when the preview is smaller than asked (raw files keep their preview);
// scaled so that its longer side is the large cell size, in sRGB, as premultiplied BGRA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LVCTRL {

struct THUMB_RESULT {
    unsigned generation = 0;  // of the request that made it
    unsigned id = 0;          // the item's insertion id
    int index = 0;            // its display index when asked
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool high_quality = false;
};

// False (out's pixels empty) when the file gives no picture.
bool MakeThumbnail(const std::wstring& path, int largeSide, bool highQuality, THUMB_RESULT& out);

}  // namespace LVCTRL
