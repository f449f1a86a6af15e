// Intermediate images of a render: made for one stage and freed with it. Large
// ones are asked for on 2 MiB pages before their first touch, so that a render
// pays a few hundred page faults for them rather than tens of thousands.
#pragma once

#include <cstddef>

#include "imageprocess/image_buffer.h"
#include "imageprocess/page_advice.h"

namespace ImageProcess {

inline bool CreateScratchImage(CImageDataInfo& image, int width, int height, int channels,
                               int bytes_per_channel) {
    if (!image.Create(width, height, channels, bytes_per_channel)) return false;
    PreferLargePages(image.GetPixels(), size_t(image.stride) * size_t(image.height));
    return true;
}

}  // namespace ImageProcess
