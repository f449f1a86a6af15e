// Healing a prepared selection (healing_data.h) with texture from a source
// offset. Multiplicative: on every outline point the ratio of the reference's
// colour to the source's is taken; the ratios are spread over the mesh by the
// mean-value weights and interpolated to the pixels, and each selected pixel
// becomes the source pixel times its ratio, blended in by the selection's
// weight. Without a source the selection is filled with the smooth membrane of
// the reference's outline colours. 8- and 16-bit images of 1, 3 or 4 channels
// (the fourth is kept as it was).
#pragma once

#include <cstdint>

#include "develop/healing_data.h"
#include "imageprocess/image_buffer.h"

namespace ImageProcess {

// Heals `destination` from `source` (or fills it without one) read at
// (x + dx, y + dy); the destination, the reference and the data's region share
// one frame. False, nothing written, for an invalid image, unequal or
// unsupported sample depths, data without items, or data made for a region
// mask of another size; false also when the band run fails (the destination
// may then be partly written). Rewrites the data's values: one call at a time
// per data.
bool ApplyHealing(CImageDataInfo& destination, const CImageDataInfo& reference,
                  const CImageDataInfo* source, int dx, int dy, HEALING_DATA* data);

// Samples one outline into `out` (one record per point, which each point then
// refers to); points off the images take values interpolated along the outline.
// Returns the point count.
size_t SampleBoundaryValues(const CImageDataInfo& reference, const CImageDataInfo* source, int dx,
                            int dy, std::vector<MESH_POINT>& points, HEALING_VALUE* out);

// Fills the invalid entries of a closed sequence by linear interpolation
// between the nearest valid ones on either side; with none valid nothing
// changes.
void FillInvalidBoundaryValues(HEALING_VALUE* values, const uint8_t* valid, int count);

// Three 16-bit samples of a pixel (8-bit samples times 257; one channel for all three).
void ReadPixel16(const unsigned char* pixel, int channels, int bytes_per_channel, uint16_t out[3]);

// out_c = source_c x ratio_c to the nearest level, within the sample range, for
// the three colour channels (a one-channel source gives its sample to all
// three); `out` receives three samples.
void ScalePixel8(uint8_t* out, const uint8_t* source, int source_channels, const float* ratio);
void ScalePixel16(uint16_t* out, const uint16_t* source, int source_channels, const float* ratio);

}  // namespace ImageProcess
