/*
 * Makes small images whose samples can be worked out by hand, and reads or compares them sample by
 * sample. The fills create the image first and then write through its pixel pointers; a picture
 * can also go to disk as PNG for code that loads files.
 */
#include "watermark/tests/render_fixture.h"

#include <cstring>

#include "imageprocess/builtin_profiles.h"
#include "ui/framework/file_helpers.h"

namespace wmtest {

const ImageProcess::ColorProfile::Profile* Srgb() {
    return &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
}

void Flat(CImageDataInfo& image, int w, int h, int channels, int bytes, std::array<int, 4> v) {
    image.Create(w, h, channels, bytes);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                unsigned char* p = image.GetPixelPtr(x, y);
                // 257 spreads 0 to 255 over the whole 16-bit range: 128 becomes 32896 and 255
                // becomes 65535.
                if (bytes == 2) reinterpret_cast<uint16_t*>(p)[c] = uint16_t(v[c] * 257);
                else p[c] = (unsigned char)v[c];
            }
}

void Pattern(CImageDataInfo& image, int w, int h) {
    image.Create(w, h, 3, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = image.GetPixelPtr(x, y);
            // The sums wrap at 256: x = 40, y = 0 gives 280, stored as 24.
            p[0] = (unsigned char)(x * 7 + y);
            p[1] = (unsigned char)(y * 5 + x * 3);
            p[2] = (unsigned char)(x + y * 11);
        }
}

std::array<int, 4> At(const CImageDataInfo& image, int x, int y) {
    // Channels the image lacks stay at -1, a value no sample has; so do all four when there is no
    // pixel pointer.
    std::array<int, 4> v{-1, -1, -1, -1};
    const unsigned char* p = image.GetPixelPtr(x, y);
    for (int c = 0; p && c < image.channels; ++c)
        v[c] = image.bytes_per_channel == 2 ? reinterpret_cast<const uint16_t*>(p)[c] : p[c];
    return v;
}

bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.bytes_per_channel != b.bytes_per_channel)
        return false;
    // Compares only the bytes that hold pixels, so padding after a row cannot make equal images
    // differ.
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.GetPixelPtr(0, y), b.GetPixelPtr(0, y), size_t(a.width) * a.channels * a.bytes_per_channel))
            return false;
    return true;
}

std::wstring WritePicture(const TempFolder& dir, const std::string& name, const CImageDataInfo& image) {
    const std::wstring path = dir.WidePath(name);
    return SaveImageAsPng(image, path.c_str()) ? path : L"";
}

}  // namespace wmtest
