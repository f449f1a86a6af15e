// Guided filter of the dehaze transmission: from an input p (the transmission
// estimate) and a guide I (the luma), both one-channel 8- or 16-bit images of one
// size, the per-pixel coefficients a and b and their box means. The refined
// transmission of a pixel with guide value Y (0..1) is mean_a x Y + mean_b.
// Box windows are 2R + 1 samples wide and shrink at the image's borders; every
// mean costs the same whatever the radius. Runs on the row-band executor.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Fills mean_a and mean_b (one-channel float images of the rectangle clipped to
// p) with the box means of the coefficients over the rectangle's pixels. R
// below 1 acts as 1. False unless p and I are valid one-channel images of the
// same size and depth (8 or 16 bits) and the clipped rectangle is not empty;
// false after a failed creation or band.
bool ComputeGuidedFilterMeans(CImageDataInfo& mean_a, CImageDataInfo& mean_b, const CImageDataInfo& p,
                              const CImageDataInfo& I, const IntRect& rect, int R);

// Fills a and b, float one-channel images already created with the size of the
// work rectangle whose top-left in p is (x, y), with the coefficients of its
// pixels: a = cov(I, p) / (var(I) + 0.01 F), b = (mean p - a mean I) / F, F the
// full scale. False for images that do not fit, or a failed creation or band.
bool ComputeGuidedFilterCoefficients(CImageDataInfo& a, CImageDataInfo& b, const CImageDataInfo& p,
                                     const CImageDataInfo& I, int x, int y, int R);

}  // namespace ImageProcess
