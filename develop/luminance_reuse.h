// The luminance image of the last rectangle rendered, kept for the next render
// of the same rectangle. While a slider moves, the live preview renders one
// rectangle of an unchanged source frame after frame, and its luminance image,
// the costliest step there, depends on nothing a slider changes. The kept image
// is taken only when everything it was made from is still the same, byte for
// byte: the source pixels it depends on (a copy is kept with it), the source's
// size and format, the rectangle and the luminance table of the data pack.
#pragma once

#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

// ComputeMultiScaleLuminance, with the same result and progress steps, taken
// from the kept image when it fits and kept for the next call otherwise (only
// when the source pixels it depends on take at most 96 MiB). Any number of
// threads may call it at once.
bool ComputeMultiScaleLuminanceReusing(CImageDataInfo& output, const CImageDataInfo& source, const IntRect* rect,
                                       ImageProcess::ProgressCallback progress);
