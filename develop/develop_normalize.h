// The renderer's normalisation of the parameter block (clamped values and the
// working fields the per-pixel code reads), the vignetting geometry and weight,
// and the colour offsets of split toning and of the mask colour tint (colours
// made in sRGB and taken into the working space).
#pragma once

#include "develop/develop_params.h"

namespace ImageProcess {

// Normalise in place; the two differ only in the split-toning balance scale
// (65535 for 16-bit targets, 255 for 8-bit ones). Running either again on the
// normalised block changes nothing.
void NormalizeDevelopParams16(DEVELOP_PARAMS* params);
void NormalizeDevelopParams8(DEVELOP_PARAMS* params);

// Derives the vignetting geometry of the block for a full image of width x
// height; leaves it untouched when the vignetting amount is 0.
void PrepareVignetteGeometry(int width, int height, DEVELOP_PARAMS* params);

// 0..1 at a full-image position: 0 inside the vignetting shape, 1 beyond its
// feather band. A degenerate shape (an image one pixel wide) gives 0.
float VignetteWeight(int x, int y, const DEVELOP_PARAMS& params);

// The offsets (R, G, B) from their mean, in 16-bit units, of a colour of the
// given hue (degrees, 0..359) and percent saturation at full value, made in
// sRGB and converted to the working colour space.
void ColourOffsetsOfHue(int hue, int saturation, int offset[3]);

}  // namespace ImageProcess
