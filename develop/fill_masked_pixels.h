// Colours of fully transparent pixels: each takes the mean colour of its
// nearest opaque neighbours (within a 7 x 7 neighbourhood, nearest ring
// first), so colours continue smoothly under transparent areas. Alpha stays.
#pragma once

#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// An 8-bit, 16-bit or float image, in place. False for an invalid image; true
// unchanged for three channels or fewer; else the executor's result.
bool FillMaskedPixels(CImageDataInfo& image);

}  // namespace ImageProcess
