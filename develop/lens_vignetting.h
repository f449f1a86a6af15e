// Lens vignetting correction: brightens or darkens towards the corners. From
// an inner radius outwards, each colour is blended, by the falloff ramp,
// towards itself times 2^(2 x amount); the centre is left alone.
#pragma once

#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Writes the corrected `source` into `target` (same size, channels and depth;
// 8 or 16 bits; 1, 3 or 4 channels, the fourth not written). amount -1..1 (0:
// true, target untouched), range 0..1 (the inner radius shrinks from 0.75 of
// the half diagonal to 0). False for invalid or mismatched images or values
// out of range (not-a-number included) and without the data pack's ramp
// table (library not started); else the executor's result.
bool ApplyLensVignetting(CImageDataInfo& target, const CImageDataInfo& source, float amount,
                         float range);

}  // namespace ImageProcess
