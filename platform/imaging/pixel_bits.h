// Addressing pixels of any size in a row, including the packed formats below
// 8 bits per pixel (most significant bits first). Internal to the layer.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform::imaging::detail {

// Copies `bits` bits starting at bit `src_bit` of `src` to the start of `dst`;
// the unused low bits of a last partial byte are cleared.
inline void CopyBits(const uint8_t* src, uint64_t src_bit, uint8_t* dst, uint64_t bits) {
    if (src_bit % 8 == 0) {
        const uint64_t whole = bits / 8;
        std::memcpy(dst, src + src_bit / 8, whole);
        if (bits % 8) {
            const uint8_t keep = static_cast<uint8_t>(0xFF00u >> (bits % 8));
            dst[whole] = src[src_bit / 8 + whole] & keep;
        }
        return;
    }
    std::memset(dst, 0, (bits + 7) / 8);
    for (uint64_t i = 0; i < bits; ++i) {
        const uint64_t s = src_bit + i;
        if ((src[s / 8] >> (7 - s % 8)) & 1) dst[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    }
}

// Value of pixel x of a row in a format of 1, 2 or 4 bits per pixel.
inline unsigned GetPackedPixel(const uint8_t* row, uint32_t x, uint32_t bpp) {
    const uint64_t bit = static_cast<uint64_t>(x) * bpp;
    const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bpp) - 1);
}

inline void SetPackedPixel(uint8_t* row, uint32_t x, uint32_t bpp, unsigned value) {
    const uint64_t bit = static_cast<uint64_t>(x) * bpp;
    const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
    const unsigned mask = ((1u << bpp) - 1) << shift;
    row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

}  // namespace platform::imaging::detail
