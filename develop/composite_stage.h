// The last pixel stage of a tile render: every output pixel blends the region
// records by their mask weights, is sharpened (or, for negative amounts,
// blurred with a disc), runs the composite colour pipeline and is written with
// the total mask weight; a mask marked for display is drawn as a coloured
// overlay. Also the rows that mix the defringed image back by the records'
// defringe weights.
#pragma once

#include "develop/develop_params.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

// Output (3 or 4 channels; 16-bit for the 16 member, 8-bit for the 8 member)
// from the input (same channels and depth) read at (x + offset_x, y +
// offset_y); origin + input position is the source position of masks,
// vignetting and dehaze maps. Prepares every record's colour tint first (so
// the records are written). False, nothing done, for a non-positive size,
// channels other than 3 or 4, a zero stride, null pixels or block, or null
// records with count > 0 / records with count < 1. The block must be normalised.
using CompositeDevelopFunction = bool(int width, int height, int channels, int stride, void* pixels,
                                      int input_width, int input_height, int input_stride,
                                      const void* input_pixels, DEVELOP_PARAMS* params,
                                      REGION_PARAMS* records, int count, int origin_x, int origin_y,
                                      int offset_x, int offset_y, ProgressCallback progress);
CompositeDevelopFunction CompositeDevelop16, CompositeDevelop8;

// The user data of the composite and defringe blend rows.
struct COMPOSITE_CONTEXT {
    const DEVELOP_PARAMS* params = nullptr;
    const REGION_PARAMS* records = nullptr;
    int count = 0;
    int origin_x = 0, origin_y = 0;  // source position of input pixel (0, 0)
};

// Pair-executor rows: target the output, source the input, user data a
// COMPOSITE_CONTEXT. Output positions whose input position lies outside the
// input are left alone.
using RowBandPairFunction = std::remove_pointer_t<RowBandPairCallback>;
RowBandPairFunction CompositeRows16, CompositeRows8;

// Pair-executor rows of the defringe blend: target the defringed buffer (B3),
// source the buffer it was defringed from (U), user data a COMPOSITE_CONTEXT
// whose origin is U's position in the source. 16-bit buffers.
RowBandPairFunction DefringeBlendRows;

// The row stride of an image this library creates with that geometry (the
// sharpening blur the composite rows read through the block).
int CreatedImageStride(int width, int channels, int bytes_per_channel);

}  // namespace ImageProcess
