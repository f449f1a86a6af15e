/*
 * Holds the constant table of pixel format facts, searched by GUID, and the arithmetic for row
 * lengths. The two halves meet only through the caller, who can take bits_per_pixel from a table
 * entry and pass it to the row functions. Nothing here changes after compilation, so calls need no
 * order or locking.
 */
#include "platform/imaging/pixel_format.h"

#include <iterator>

namespace platform::imaging {

namespace {

using S = SampleType;
using A = AlphaKind;

// bpp, channels, bits per sample, sample type, alpha, grey, red first
constexpr PixelFormatInfo kFormats[] = {
    {GUID_WICPixelFormat1bppIndexed, "1bppIndexed", 1, 1, 1, S::Index, A::None, false, false},
    {GUID_WICPixelFormat2bppIndexed, "2bppIndexed", 2, 1, 2, S::Index, A::None, false, false},
    {GUID_WICPixelFormat4bppIndexed, "4bppIndexed", 4, 1, 4, S::Index, A::None, false, false},
    {GUID_WICPixelFormat8bppIndexed, "8bppIndexed", 8, 1, 8, S::Index, A::None, false, false},
    {GUID_WICPixelFormatBlackWhite, "BlackWhite", 1, 1, 1, S::Unsigned, A::None, true, false},
    {GUID_WICPixelFormat2bppGray, "2bppGray", 2, 1, 2, S::Unsigned, A::None, true, false},
    {GUID_WICPixelFormat4bppGray, "4bppGray", 4, 1, 4, S::Unsigned, A::None, true, false},
    {GUID_WICPixelFormat8bppGray, "8bppGray", 8, 1, 8, S::Unsigned, A::None, true, false},
    {GUID_WICPixelFormat16bppGray, "16bppGray", 16, 1, 16, S::Unsigned, A::None, true, false},
    {GUID_WICPixelFormat32bppGrayFloat, "32bppGrayFloat", 32, 1, 32, S::Float, A::None, true, false},
    {GUID_WICPixelFormat24bppBGR, "24bppBGR", 24, 3, 8, S::Unsigned, A::None, false, false},
    {GUID_WICPixelFormat24bppRGB, "24bppRGB", 24, 3, 8, S::Unsigned, A::None, false, true},
    {GUID_WICPixelFormat32bppBGR, "32bppBGR", 32, 3, 8, S::Unsigned, A::Padding, false, false},
    {GUID_WICPixelFormat32bppBGRA, "32bppBGRA", 32, 4, 8, S::Unsigned, A::Straight, false, false},
    {GUID_WICPixelFormat32bppPBGRA, "32bppPBGRA", 32, 4, 8, S::Unsigned, A::Premultiplied, false, false},
    {GUID_WICPixelFormat32bppRGBA, "32bppRGBA", 32, 4, 8, S::Unsigned, A::Straight, false, true},
    {GUID_WICPixelFormat32bppPRGBA, "32bppPRGBA", 32, 4, 8, S::Unsigned, A::Premultiplied, false, true},
    {GUID_WICPixelFormat48bppRGB, "48bppRGB", 48, 3, 16, S::Unsigned, A::None, false, true},
    {GUID_WICPixelFormat48bppBGR, "48bppBGR", 48, 3, 16, S::Unsigned, A::None, false, false},
    {GUID_WICPixelFormat64bppRGBA, "64bppRGBA", 64, 4, 16, S::Unsigned, A::Straight, false, true},
    {GUID_WICPixelFormat64bppPRGBA, "64bppPRGBA", 64, 4, 16, S::Unsigned, A::Premultiplied, false, true},
    {GUID_WICPixelFormat64bppBGRA, "64bppBGRA", 64, 4, 16, S::Unsigned, A::Straight, false, false},
    {GUID_WICPixelFormat64bppPBGRA, "64bppPBGRA", 64, 4, 16, S::Unsigned, A::Premultiplied, false, false},
    {GUID_WICPixelFormat32bppCMYK, "32bppCMYK", 32, 4, 8, S::Unsigned, A::None, false, false},
    {GUID_WICPixelFormat64bppCMYK, "64bppCMYK", 64, 4, 16, S::Unsigned, A::None, false, false},
    {GUID_WICPixelFormat96bppRGBFloat, "96bppRGBFloat", 96, 3, 32, S::Float, A::None, false, true},
    {GUID_WICPixelFormat128bppRGBFloat, "128bppRGBFloat", 128, 3, 32, S::Float, A::Padding, false, true},
    {GUID_WICPixelFormat128bppRGBAFloat, "128bppRGBAFloat", 128, 4, 32, S::Float, A::Straight, false, true},
    {GUID_WICPixelFormat128bppPRGBAFloat, "128bppPRGBAFloat", 128, 4, 32, S::Float, A::Premultiplied, false, true},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const PixelFormatInfo* FindPixelFormat(const GUID& format) {
    for (const PixelFormatInfo& info : kFormats)
        if (info.format == format) return &info;
    // GUID_WICPixelFormatDontCare has no row in the table, so it ends here too.
    return nullptr;
}

uint64_t RowBytes(uint32_t width, uint32_t bits_per_pixel) {
    // Widening before the multiplication keeps wide rows from overflowing 32 bits. Ten pixels of 1
    // bit give (10 + 7) / 8 = 2 bytes.
    return (static_cast<uint64_t>(width) * bits_per_pixel + 7) / 8;
}

uint64_t DefaultStride(uint32_t width, uint32_t bits_per_pixel) {
    // Byte offset at which the last pixel starts, rounded down for packed formats. Width 0 is
    // handled apart because width - 1 would wrap around.
    const uint64_t last_pixel = width ? (static_cast<uint64_t>(width) - 1) * bits_per_pixel / 8 : 0;
    // The first 32 is the room for the load, the 31 rounds up to a multiple of 32. For 100 pixels
    // of 24 bits the last one starts at byte 297, the load ends at 329 and the stride is 352.
    // Width 0 still gives 32.
    return (last_pixel + 32 + 31) / 32 * 32;
}

}  // namespace platform::imaging
