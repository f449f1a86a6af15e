// The local brightness structure the tone stage reads: for every pixel of a
// rectangle, its encoded luminance, an edge-aware local base and two detail
// bands, from Gaussian blurs of the luminance at four scales (the largest a
// fifth of the image's shorter side) mixed by how much neighbouring scales
// differ there.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

// Channels of the luminance image (4 x 16 bits per pixel).
enum : int {
    LUM_PIXEL = 0,   // the pixel's encoded luminance, 0..65535
    LUM_BASE = 1,    // edge-aware local mean, 0..65535
    LUM_COARSE = 2,  // detail bands, signed (int16 stored in the 16-bit sample)
    LUM_FINE = 3,
};

// Builds the luminance image of `rect` of the source (null: the whole source;
// it is clipped to the source) into `output`, 4 channels of 16 bits. A large photo
// (or a tile of it) has its blurs made from a reduced copy, the finest blur kept at
// least 4 pixels wide there, and brought back to full size: the same look within
// a few levels, at a fraction of the time and memory. The
// source has 3 or 4 channels of 8 or 16 bits (8-bit read widened). Progress is
// reported as (n, 11) after each step, n = 1..9. False for an invalid source,
// an empty rectangle or a failed blur or allocation.
// `reduction` 0 chooses the reduction as described (LuminanceReduction); a positive
// value imposes that factor (1: full size).
bool ComputeMultiScaleLuminance(CImageDataInfo& output, const CImageDataInfo& source, const IntRect* rect,
                                ImageProcess::ProgressCallback progress, int reduction = 0);

// The factor by which the blurs of `rect` (null: the whole image) of an image of that
// size are made reduced: 1 for full size.
int LuminanceReduction(int width, int height, const IntRect* rect);

// The blur radius of the largest scale for a source of that size:
// max(1, 0.2 x the shorter side).
double LuminanceRadius(int width, int height);

// The rectangle ComputeMultiScaleLuminance builds (`rect`, null for the whole
// source, clipped to it) and the one whose source pixels that depends on (the
// first grown by ceil(LuminanceRadius), clipped). False when `rect` misses the
// source.
bool LuminanceExtent(const CImageDataInfo& source, const IntRect* rect, IntRect& wanted, IntRect& extent);
