// The colour pipeline of the composite stage, one pixel at a time on integer
// channels: dehaze, black and white or vibrance and HSL, the mask colour tint,
// split toning, "paint" vignetting and the tone curves, in that order.
#pragma once

#include <vector>

#include "develop/develop_math.h"
#include "develop/develop_params.h"

namespace ImageProcess {

// Colour-range centres (16-bit hue) of the eight HSL and black-and-white values:
// red, orange, yellow, green, cyan, blue, magenta, purple.
constexpr int kHslRangeCentres[8] = {0, 6372, 10012, 16384, 30037, 40960, 50972, 58254};

// `rgb` holds R, G, B (0..65535, or 0..255 for the 8-bit member), changed in
// place; (x, y) is the pixel's full-image position; `blended` the blended
// record at the pixel (dehaze, vibrance and colour offsets). The block must be
// normalised (NormalizeDevelopParams16 / 8). `haze`, when given, is the pixel's
// pair from HazeRows (the dehaze maps are then not read again).
void CompositePixel16(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended,
                      const float* haze = nullptr);
void CompositePixel8(int rgb[3], int x, int y, const DEVELOP_PARAMS& params, const REGION_PARAMS& blended,
                     const float* haze = nullptr);

// The dehaze maps' factor and offset along rows, as the pipeline reads them pixel
// by pixel: where a pixel falls in the maps is worked out once per column for a
// band, which is most of the dehaze's cost per pixel.
class HazeRows {
public:
    // Full-image columns x0..x1-1 of a normalised block. False when the block has
    // no maps the pipeline reads.
    bool Prepare(const DEVELOP_PARAMS& params, int x0, int x1);
    // Row y's pairs (factor, offset), two floats per column from x0; valid until
    // the next call.
    const float* Row(int y);

private:
    const DEVELOP_PARAMS* params_ = nullptr;
    int x0_ = 0;
    bool shared_ = false;  // both maps of one reduced shape: one sampler serves both
    BilinearRowSampler sampler_;
    std::vector<float> values_;
};
// True when the pipeline at these settings changes a pixel by dehaze and
// vibrance alone (the steps of the lane kernels): a dehaze that acts needs the
// pixel's pair from HazeRows (`haze_sampled`) and a light within 0..65535.
bool CompositeLanesTake(const DEVELOP_PARAMS& params, const REGION_PARAMS& blended, bool haze_sampled);
// True when the dehaze step acts on a pixel of this blended record.
bool CompositeDehazes(const DEVELOP_PARAMS& params, const REGION_PARAMS& blended);
// The atmospheric light R, G, B on the 16-bit scale, as the dehaze step rounds it
// (written when `light` is not null); false when a level lies outside 0..65535.
bool CompositeHazeLight(const DEVELOP_PARAMS& params, int light[3]);

// The value of the colour ranges at a hue: the two ranges around it mixed by
// the hue's place between their centres, scaled by weight / 65535 (65535: full).
int HslRangeValue(int hue, int weight, const int values[8]);
// The hue shift (16-bit hue units) of the eight hue values at a hue.
int HslHueShift(int hue, const int values[8]);
// Vibrance of a pixel's saturation and value (both changed in place); amount
// -65535..65535.
void ApplyVibrance(int hue, int& saturation, int& value, int amount);

}  // namespace ImageProcess
