// Raw conversion: the decoded raw image (16-bit linear camera channels, red first, no
// white balance) becomes the working image (16-bit linear B, G, R in the CameraRGB
// primaries), with the camera's white balance applied, clipped highlights rebuilt from
// the channels that did not clip, and the raw tone state measured so that the first
// rendering matches the brightness of the camera's embedded preview.
#pragma once

#include "develop/raw_tone_data.h"
#include "imageprocess/color_profile.h"
#include "imageprocess/image_buffer.h"
#include "imageprocess/row_executor.h"

// The raw colour block of an image-file record: only the first C multipliers and camera
// rows are used, C being the raw image's channel count, in its channel order.
struct RAW_COLOR_INFO {
    double multipliers[4] = {};  // the camera's white-balance multiplier per raw channel
    double camera[12] = {};      // row c: camera channel c's response to X, Y, Z (D65)
};

namespace ImageProcess {

// Makes `target` (recreated when its size or format differs) the 16-bit 3-channel
// working image of `raw` (valid, 3 or 4 channels of 16 bits) and fills `tone`. With a
// valid `preview` (8-bit, 3 or 4 channels, in `previewProfile`, sRGB when that is not
// valid) the exposure is matched to its brightness; without, the exposure undoes the
// headroom given to the white balance. `progress` (may be null) gets (1, 4), (2, 4) and
// (3, 4). False for a raw image of another format, a camera matrix whose first row is
// zero or that cannot be inverted, multipliers that are not all positive and finite,
// and when a step fails (the target and the tone state may then be partly written).
// `target` may be `raw` itself, which then saves a second image of its size with three
// channels.
bool ConvertRawToWorkingImage(CImageDataInfo& target, RAW_TONE_DATA& tone, const CImageDataInfo& raw,
                              const RAW_COLOR_INFO& color, const CImageDataInfo& preview,
                              const ColorProfile::Profile& previewProfile, ProgressCallback progress);

// The row callbacks of the conversion (user data: the conversion's parameter block):
// per-channel maxima of the raw image (one-image executor), the ratio maps of every raw
// channel in one pass over the raw image (any rectangle of cells of the first map; the
// maps are named in the block), and the conversion itself (pair executor).
using RowBandFunction = std::remove_pointer_t<RowBandCallback>;
RowBandFunction RawChannelMaxRows;
RowBandPairFunction RatioMapRows, ConvertRawRows;

}  // namespace ImageProcess
