// Shared by the render suites: flat and patterned images, pixel probes, the sRGB
// profile, and pictures written to a test folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "utils/tests/temp_folder.h"

namespace wmtest {

const ImageProcess::ColorProfile::Profile* Srgb();
// An image filled with one colour (B, G, R[, A]) in 8 or 16 bits (16-bit: value x 257).
void Flat(CImageDataInfo& image, int w, int h, int channels, int bytes, std::array<int, 4> bgra);
// A pattern whose pixels differ: (x x 7 + y) and friends.
void Pattern(CImageDataInfo& image, int w, int h);
// Samples of pixel (x, y): 8- or 16-bit values.
std::array<int, 4> At(const CImageDataInfo& image, int x, int y);
bool SamePixels(const CImageDataInfo& a, const CImageDataInfo& b);
// Writes an 8-bit picture as PNG into the folder; its wide path.
std::wstring WritePicture(const TempFolder& dir, const std::string& name, const CImageDataInfo& image);

}  // namespace wmtest
