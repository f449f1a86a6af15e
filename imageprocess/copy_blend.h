// Copying a rectangle of pixels between two images of the same format, clipped
// to both, optionally through a selection whose weights blend source into
// destination; and the per-pixel 16-bit-weight blends shared with the renderer
// and healing. Stateless; callers on band threads write disjoint destinations.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Copies the width x height rectangle at (source_x, source_y) of the source to
// (destination_x, destination_y) of the destination, clipped to both images;
// a rectangle that misses either image copies nothing and gives true. The
// routine is chosen by the source's bytes per channel (1, 2 or 4 for float).
// False when the two images differ in channels or bytes per channel.
bool CopyImageRect(const CImageDataInfo& source, CImageDataInfo& destination, int destination_x,
                   int destination_y, int source_x, int source_y, int width, int height);
// The same through `region` (destination coordinates): weight 65535 copies,
// 0 or no weight leaves, values between blend. 8- and 16-bit images only
// (false for float).
bool CopyImageRectMasked(const CImageDataInfo& source, CImageDataInfo& destination,
                         int destination_x, int destination_y, int source_x, int source_y,
                         int width, int height, const CSelectedRegion* region);

// Raw forms, by sample type. Strides may be negative (bottom-up rows, addressed
// as the row executor does) but not 0. False for a non-positive size, channels
// outside 1..4, a zero stride, missing pixels or an unusable region.
using CopyPixelRectFunction = bool(int source_width, int source_height, int channels,
                                   int source_stride, const void* source_pixels,
                                   int destination_width, int destination_height,
                                   int destination_stride, void* destination_pixels,
                                   int destination_x, int destination_y, int source_x, int source_y,
                                   int width, int height, const CSelectedRegion* region);
CopyPixelRectFunction CopyPixelRect16;
CopyPixelRectFunction CopyPixelRect8;
bool CopyPixelRectFloat(int source_width, int source_height, int channels, int source_stride,
                        const void* source_pixels, int destination_width, int destination_height,
                        int destination_stride, void* destination_pixels, int destination_x,
                        int destination_y, int source_x, int source_y, int width, int height);

// destination = floor((w x source + (65535 - w) x destination + 32767) / 65535)
// for the colour samples and alpha (3 samples for 3 channels, 4 for 4, else the
// first only); w >= 65535 copies them, w = 0 leaves them.
void BlendPixel16(unsigned short* destination, const unsigned short* source, int channels,
                  unsigned int weight);
void BlendPixel8(unsigned char* destination, const unsigned char* source, int channels,
                 unsigned int weight);

}  // namespace ImageProcess
