// Small helpers for the develop tests: images and regions made from
// functions, sample access, and PNG pictures of results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "tests/support/png_dump.h"

namespace develop_test {

// Sample c of pixel (x, y) of an 8- or 16-bit image, as an int.
inline int Get(const CImageDataInfo& image, int x, int y, int c) {
    const unsigned char* p = image.GetPixelPtr(x, y);
    return image.bytes_per_channel == 1 ? p[c] : reinterpret_cast<const uint16_t*>(p)[c];
}

inline void Set(CImageDataInfo& image, int x, int y, int c, int v) {
    unsigned char* p = image.GetPixelPtr(x, y);
    if (image.bytes_per_channel == 1)
        p[c] = static_cast<uint8_t>(v);
    else
        reinterpret_cast<uint16_t*>(p)[c] = static_cast<uint16_t>(v);
}

// An image whose sample c at (x, y) is f(x, y, c), clamped to the sample range.
inline void Fill(CImageDataInfo& image, int width, int height, int channels, int bytes,
                 const std::function<double(int, int, int)>& f) {
    ASSERT_TRUE(image.Create(width, height, channels, bytes));
    const double max = bytes == 1 ? 255.0 : 65535.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                Set(image, x, y, c, int(std::clamp(std::nearbyint(f(x, y, c)), 0.0, max)));
}

// A region over the whole image with weight w(x, y) (0 = not selected).
inline void MakeRegion(CSelectedRegion& region, int x0, int y0, int width, int height,
                       const std::function<int(int, int)>& w) {
    ASSERT_TRUE(region.Create(x0, y0, width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *reinterpret_cast<uint16_t*>(region.mask.GetPixelPtr(x, y)) =
                static_cast<uint16_t>(w(x0 + x, y0 + y));
}

// Writes an 8- or 16-bit image (B, G, R order, or grey) as an 8-bit RGB PNG.
inline void WritePicture(const std::string& name, const CImageDataInfo& image) {
    std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
    const double scale = image.bytes_per_channel == 1 ? 1.0 : 1.0 / 257.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int source = image.channels < 3 ? 0 : 2 - c;
                rgb[(size_t(y) * image.width + x) * 3 + c] =
                    uint8_t(std::nearbyint(Get(image, x, y, source) * scale));
            }
    test_support::WritePngRgb8(name, image.width, image.height, rgb);
}

// A repeatable texture: sums of a few sines, 0..1.
inline double Texture(int x, int y, int c) {
    return 0.5 + 0.18 * std::sin(0.9 * x + 0.3 * c) * std::cos(0.7 * y) +
           0.12 * std::sin(0.23 * (x + 2 * y) + c) + 0.08 * std::cos(1.7 * x - 1.1 * y);
}

}  // namespace develop_test
