// Defringe: removes colour fringes along high-contrast edges of a 16-bit image.
// Edge runs are found on the green channel's Sobel gradient; inside a run the
// blue and red channels are clamped so that their differences to green stay
// within the range the two flat sides of the run span. Green never changes.
// Stateless; runs on the row-band executor from the calling thread.
#pragma once

#include <cstdint>

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Full-resolution coordinates first .. last - 1 that one gradient row or column
// stands for.
struct DEFRINGE_PIXELRANGE {
    int32_t first = 0;
    int32_t last = 0;
};

// Sobel gradients of `rect` (source coordinates) for every channel: `horizontal`
// and `vertical` are created with the rectangle's size and the source's channels
// and depth, and hold signed samples (int16 for a 16-bit source, int8 for any
// other depth): (D(y-1) + 2 D(y) + D(y+1)) / 8 and (S(y+1) - S(y-1)) / 8, where
// D and S are the horizontal difference and [1 2 1] sum, divisions truncating.
// Neighbours beyond the source repeat its border pixels. False for an invalid
// source, a rectangle that is empty or not wholly inside it, or a failed
// creation or band.
bool ComputeSobelGradients(CImageDataInfo& horizontal, CImageDataInfo& vertical,
                           const CImageDataInfo& source, const IntRect& rect);

// Writes into `destination` (created with the rectangle's size and the source's
// format) the defringed `rect` of `source`, a 16-bit image with 3 or 4 channels
// (B, G, R first). `threshold` is a fraction of full scale; values below 0.01 act
// as 0.01. Progress is reported as (1, 3) and (2, 3). False, destination
// untouched, for another depth or channel count or a rectangle that is empty or
// reaches outside the source; false after a failed allocation or band (the
// destination may then be partly written).
bool ApplyDefringe(CImageDataInfo& destination, const CImageDataInfo& source, const IntRect& rect,
                   double threshold, ProgressCallback progress);

// One output row of the gradients from the three rows of horizontal differences
// (d0, d1, d2) and [1 2 1] sums (s0 above, s2 below) of `count` samples. Kernels
// by sample type; the SSE4.1 forms give the reference's bits.
using SobelCombineRows16Function = void(const int32_t* d0, const int32_t* d1, const int32_t* d2,
                                        const int32_t* s0, const int32_t* s2, int16_t* horizontal,
                                        int16_t* vertical, int count);
using SobelCombineRows8Function = void(const int32_t* d0, const int32_t* d1, const int32_t* d2,
                                       const int32_t* s0, const int32_t* s2, int8_t* horizontal,
                                       int8_t* vertical, int count);
SobelCombineRows16Function SobelCombineRows16Reference, SobelCombineRows16Sse41;
SobelCombineRows8Function SobelCombineRows8Reference, SobelCombineRows8Sse41;

}  // namespace ImageProcess
