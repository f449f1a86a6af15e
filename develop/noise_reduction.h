// Noise reduction: a self-guided box filter per channel of a YCbCr encoding.
// The local mean and variance over a square window give each pixel a smoothing
// coefficient that keeps edges (high variance) and flattens noise (low
// variance); the coefficients are averaged once more and applied, and the result
// is mixed back by the noise-reduction strength of the region records. The
// strength scales with the image's noise levels, estimated once per image.
#pragma once

#include "develop/develop_params.h"
#include "develop/raw_tone_data.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Called after each finished step of a render (may be null).
typedef void (*StepNotifier)();

// The 16-bit YCbCr of the filter, from R, G, B on 0..1: Y = 0.299 R + 0.587 G +
// 0.114 B and twice the usual Cb and Cr, stored as round(65535 Y) and
// round(32767 C + 32767); and back, each channel clamped and rounded to 16 bits.
void EncodeNoiseYCbCr(double red, double green, double blue, uint16_t ycc[3]);
void DecodeNoiseYCbCr(const uint16_t ycc[3], uint16_t& red, uint16_t& green, uint16_t& blue);

// Fills `output` (valid, with pixels, the input's channels and depth) with the
// noise-reduced rectangle of `input` at (x, y) of the output's size. Luminance
// (Y) uses the block's luma threshold and radius, colour (Cb, Cr) the chroma
// pair, each scaled by the image's noise level and the block's scale; the
// records' `denoise` weights mix the result in (masks read at the input position
// plus the block's origin). With both strengths 0 the output is the input's
// rectangle. `notify` is called after the coefficients, the row averaging and
// the column averaging; `progress` once per blended row. 8- and 16-bit buffers
// with 3 or 4 channels. False for invalid images or arguments (records null
// exactly when count <= 0), a rectangle outside the input, or a failed step.
bool ReduceNoise(CImageDataInfo& output, const CImageDataInfo& input, const DEVELOP_PARAMS* params,
                 const REGION_PARAMS* records, int count, int x, int y, StepNotifier notify,
                 ProgressCallback progress);

// The luminance and colour noise levels of a 16-bit image with 3 or 4 channels
// (through the raw tone state's display mapping when it is given and has its
// tables), from the differences of horizontal neighbours on about 32 rows; each
// level within 3/255 .. 0.125. False, outputs untouched, for any other image.
bool EstimateNoiseLevels(const CImageDataInfo& image, const RAW_TONE_DATA* raw_tone, double* luma_level,
                         double* chroma_level);
// The distance between the rows EstimateNoiseLevels reads of an image `height` rows
// high: rows 0, step, 2 x step ... (nothing else of the image is read).
int NoiseSampleStep(int height);
// EstimateNoiseLevels's levels of an image from those rows alone, gathered in order
// (every row of `rows` is read), without a tone mapping.
bool EstimateNoiseLevelsOfSampledRows(const CImageDataInfo& rows, double* luma_level, double* chroma_level);

}  // namespace ImageProcess
