// The picture the preset thumbnails show while no photo is open: a small landscape with
// sky, distant hills, a meadow, a red house and warm light, so that colour, tone and
// black-and-white presets all show what they do.
#pragma once

#include "imageprocess/image_buffer.h"

inline constexpr int kPresetSampleWidth = 300, kPresetSampleHeight = 200;

// 300 x 200, 8-bit BGR, sRGB. The same pixels every time.
void MakePresetSampleImage(CImageDataInfo& image);
