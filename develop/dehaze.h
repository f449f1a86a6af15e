// Dehaze estimation (dark-channel model): a hazy pixel is the scene colour
// attenuated by a transmission and mixed with the atmospheric light. These
// functions find the atmospheric light of an image and turn a rendered image
// into the two guided-filter coefficient images from which the renderer reads
// the refined transmission of every pixel (mean_a x luma + mean_b).
// Sources are 8- or 16-bit images, B, G, R first. Stateless; the passes run on
// the row-band executor.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// The atmospheric light (R, G, B on 0..1, always grey), from a quad-tree search
// of the brightest flat region on reduced copies and the brightest pixel. The
// output is first set to (1, 1, 1). False for an invalid image or a failed
// resize; true and (1, 1, 1) for fewer than three channels.
bool EstimateAtmosphericLight(double light[3], const CImageDataInfo& image);

// The coefficient images (float, one channel, the rectangle's size after
// clipping to the source) of the refined transmission of `rect`. `radius` (at
// least 1) is the dark-channel window radius; the guided filter uses 8 x radius
// and the work area reaches 16 x radius around the rectangle. False for an
// invalid or float source, an empty clipped rectangle, or a failed step.
bool ApplyDehaze(CImageDataInfo& mean_a, CImageDataInfo& mean_b, const CImageDataInfo& source,
                 const IntRect& rect, int radius, const double light[3]);

// The transmission estimate of `rect` (clipped to the source): one channel of the
// source's depth, F - floor(0.95 x the window minimum of the dark channel), the
// window 2 x radius + 1 square with the border pixels repeated beyond the
// source. A light channel that rounds to 0 (a black image) counts as 1 / F.
bool ComputeDarkChannelTransmission(CImageDataInfo& transmission, const CImageDataInfo& source,
                                    const IntRect& rect, int radius, const double light[3]);

// The BT.601 luma (9798 R + 19235 G + 3735 B + 16384) >> 15 of `rect` (clipped to
// the source) as one channel of the source's depth; a one-channel source is
// its own luma.
bool ComputeLumaImage(CImageDataInfo& luma, const CImageDataInfo& source, const IntRect& rect);

}  // namespace ImageProcess
