// The tone stage of a tile render: every pixel of the rectangle R1 blends the
// region records by their mask weights into one adjustment record, adds the
// "exposure" vignetting and is developed (tone_pixel.h) into B1, which has the
// source's channels and depth and sRGB-encoded values.
#pragma once

#include "develop/develop_params.h"
#include "imageprocess/row_executor.h"

namespace ImageProcess {

// The user data of the tone rows; read only by the bands.
struct TONE_STAGE_CONTEXT {
    const DEVELOP_PARAMS* params = nullptr;
    const REGION_PARAMS* records = nullptr;
    int count = 0;
    const CImageDataInfo* luminance = nullptr;  // covers the target (R1), 4 x 16 bits
};

// Pair-executor rows: target B1, source the input image; the target pixel
// (x, y) develops the source pixel (x + source_x, y + source_y), whose source
// position the masks are read at (the vignetting at that position plus the
// block's origin). 16-bit and 8-bit sources and targets.
using RowBandPairFunction = std::remove_pointer_t<RowBandPairCallback>;
RowBandPairFunction ToneRows16, ToneRows8;

// Fills wb_on and wb_gain (from the white-balance table at the record's
// temperature and tint) and tone_on of a blended record.
void PrepareWhiteBalance(REGION_PARAMS& blended);

}  // namespace ImageProcess
