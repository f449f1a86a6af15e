// Pixels in memory described for a consumer that draws them without copying
// (the window layer wraps a view in its own image type). The view owns
// nothing: the pixels must outlive it.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform::imaging {

struct PixelView {
    uint8_t* data = nullptr;  // null: no view
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    // Byte layout of a pixel: 24bppBGR, 32bppBGRA (straight alpha) or
    // 32bppPBGRA (premultiplied).
    GUID format{};
};

}  // namespace platform::imaging
