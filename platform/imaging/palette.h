// The colour table of an indexed picture: entry i is the colour of index i, as
// 0xAARRGGBB (straight alpha). Shared read-only between the sources that show
// the same picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::imaging {

struct Palette {
    std::vector<uint32_t> colors;
};

using PalettePtr = std::shared_ptr<const Palette>;

// The colour an index beyond the table stands for: opaque black.
constexpr uint32_t kColorOutsidePalette = 0xFF000000u;

inline uint32_t PaletteColor(const Palette& palette, unsigned index) {
    return index < palette.colors.size() ? palette.colors[index] : kColorOutsidePalette;
}

}  // namespace platform::imaging
