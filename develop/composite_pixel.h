// The colour pipeline of the composite stage, one pixel at a time on integer
// channels: dehaze, black and white or vibrance and HSL, the mask colour tint,
// split toning, "paint" vignetting and the tone curves, in that order.
#pragma once

#include "develop/develop_params.h"

namespace ImageProcess {

// Colour-range centres (16-bit hue) of the eight HSL and black-and-white values:
// red, orange, yellow, green, cyan, blue, magenta, purple.
constexpr int kHslRangeCentres[8] = {0, 6372, 10012, 16384, 30037, 40960, 50972, 58254};

// `rgb` holds R, G, B (0..65535, or 0..255 for the 8-bit member), changed in
// place; (x, y) is the pixel's full-image position; `blended` the blended
// record at the pixel (dehaze, vibrance and colour offsets). The block must be
// normalised (NormalizeDevelopParams16 / 8).
void CompositePixel16(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended);
void CompositePixel8(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended);
// True when the pipeline at these settings changes a pixel by vibrance alone
// (nothing at all when the blended vibrance is 0).
bool CompositeIsVibranceOnly(const DEVELOP_PARAMS& params, const REGION_PARAMS& blended);

// The value of the colour ranges at a hue: the two ranges around it mixed by
// the hue's place between their centres, scaled by weight / 65535 (65535: full).
int HslRangeValue(int hue, int weight, const int values[8]);
// The hue shift (16-bit hue units) of the eight hue values at a hue.
int HslHueShift(int hue, const int values[8]);
// Vibrance of a pixel's saturation and value (both changed in place); amount
// -65535..65535.
void ApplyVibrance(int hue, int& saturation, int& value, int amount);

}  // namespace ImageProcess
