// Pixel formats of the imaging layer, identified by the GUIDs the system stores
// and compares, with the facts every conversion and lock needs: bits per pixel,
// channel count, sample type, channel order and the kind of alpha.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform::imaging {

inline bool IsNullGuid(const GUID& g) { return g == GUID{}; }

// Most formats share one GUID prefix and differ in the last byte.
constexpr GUID NativeFormat(uint8_t last) {
    return GUID{0x6FDDC324u, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, last}};
}

inline constexpr GUID GUID_WICPixelFormatDontCare = NativeFormat(0x00);
inline constexpr GUID GUID_WICPixelFormat1bppIndexed = NativeFormat(0x01);
inline constexpr GUID GUID_WICPixelFormat2bppIndexed = NativeFormat(0x02);
inline constexpr GUID GUID_WICPixelFormat4bppIndexed = NativeFormat(0x03);
inline constexpr GUID GUID_WICPixelFormat8bppIndexed = NativeFormat(0x04);
inline constexpr GUID GUID_WICPixelFormatBlackWhite = NativeFormat(0x05);
inline constexpr GUID GUID_WICPixelFormat2bppGray = NativeFormat(0x06);
inline constexpr GUID GUID_WICPixelFormat4bppGray = NativeFormat(0x07);
inline constexpr GUID GUID_WICPixelFormat8bppGray = NativeFormat(0x08);
inline constexpr GUID GUID_WICPixelFormat16bppGray = NativeFormat(0x0B);
inline constexpr GUID GUID_WICPixelFormat24bppBGR = NativeFormat(0x0C);
inline constexpr GUID GUID_WICPixelFormat24bppRGB = NativeFormat(0x0D);
inline constexpr GUID GUID_WICPixelFormat32bppBGR = NativeFormat(0x0E);
inline constexpr GUID GUID_WICPixelFormat32bppBGRA = NativeFormat(0x0F);
inline constexpr GUID GUID_WICPixelFormat32bppPBGRA = NativeFormat(0x10);
inline constexpr GUID GUID_WICPixelFormat32bppGrayFloat = NativeFormat(0x11);
inline constexpr GUID GUID_WICPixelFormat48bppRGB = NativeFormat(0x15);
inline constexpr GUID GUID_WICPixelFormat64bppRGBA = NativeFormat(0x16);
inline constexpr GUID GUID_WICPixelFormat64bppPRGBA = NativeFormat(0x17);
inline constexpr GUID GUID_WICPixelFormat128bppRGBAFloat = NativeFormat(0x19);
inline constexpr GUID GUID_WICPixelFormat128bppPRGBAFloat = NativeFormat(0x1A);
inline constexpr GUID GUID_WICPixelFormat128bppRGBFloat = NativeFormat(0x1B);
inline constexpr GUID GUID_WICPixelFormat32bppCMYK = NativeFormat(0x1C);
inline constexpr GUID GUID_WICPixelFormat64bppCMYK = NativeFormat(0x1F);
inline constexpr GUID GUID_WICPixelFormat32bppRGBA =
    {0xF5C7AD2Du, 0x6A8D, 0x43DD, {0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A, 0xE9}};
inline constexpr GUID GUID_WICPixelFormat32bppPRGBA =
    {0x3CC4A650u, 0xA527, 0x4D37, {0xA9, 0x16, 0x31, 0x42, 0xC7, 0xEB, 0xED, 0xBA}};
inline constexpr GUID GUID_WICPixelFormat48bppBGR =
    {0xE605A384u, 0xB468, 0x46CE, {0xBB, 0x2E, 0x36, 0xF1, 0x80, 0xE6, 0x43, 0x13}};
inline constexpr GUID GUID_WICPixelFormat64bppBGRA =
    {0x1562FF7Cu, 0xD352, 0x46F9, {0x97, 0x9E, 0x42, 0x97, 0x6B, 0x79, 0x22, 0x46}};
inline constexpr GUID GUID_WICPixelFormat64bppPBGRA =
    {0x8C518E8Eu, 0xA4EC, 0x468B, {0xAE, 0x70, 0xC9, 0xA3, 0x5A, 0x9C, 0x55, 0x30}};
inline constexpr GUID GUID_WICPixelFormat96bppRGBFloat =
    {0xE3FED78Fu, 0xE8DB, 0x4ACF, {0x84, 0xC1, 0xE9, 0x7F, 0x61, 0x36, 0xB3, 0x27}};

enum class SampleType : uint8_t {
    Index,    // palette index of 1, 2, 4 or 8 bits
    Unsigned, // unsigned integer of 1, 2, 4, 8 or 16 bits, full range
    Float,    // 32-bit float, linear light (1.0 = full scale)
};

enum class AlphaKind : uint8_t {
    None,           // no fourth sample
    Padding,        // a fourth sample that carries nothing (32bppBGR)
    Straight,       // colour not multiplied by alpha
    Premultiplied,  // colour already multiplied by alpha
};

struct PixelFormatInfo {
    GUID format;
    const char* name;
    uint32_t bits_per_pixel;
    uint32_t channels;         // as the format reports it (padding not counted)
    uint32_t bits_per_sample;
    SampleType type;
    AlphaKind alpha;
    bool gray;                 // one grey sample per pixel
    bool rgb_order;            // colour samples red first (else blue first)
};

// Cyan, magenta, yellow and black samples (what print files hold); no stage of
// the layer converts them.
inline bool IsCmyk(const PixelFormatInfo& f) { return f.channels == 4 && f.alpha == AlphaKind::None; }

// The format's facts, or null for a format the layer does not know.
const PixelFormatInfo* FindPixelFormat(const GUID& format);

// Bytes one row of `width` pixels occupies (partial bytes counted whole).
uint64_t RowBytes(uint32_t width, uint32_t bits_per_pixel);

// The layer's row length: the smallest multiple of 32 that holds the row and
// leaves room for a 32-byte load starting at its last pixel.
uint64_t DefaultStride(uint32_t width, uint32_t bits_per_pixel);

}  // namespace platform::imaging
