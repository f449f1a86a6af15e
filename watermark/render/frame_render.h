// The frame pass: the output made at the framed size and composed, in a fixed order,
// from the frame's background, the frame, the photo's shadow, the photo's outline and
// the photo cut to its shape.
#pragma once

#include "imageprocess/color_profile.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "watermark/render/frame_layout.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImageCache;

// Whether every frame parameter lies in the range the pass accepts.
bool WFFrameParamsInRange(const FRAME_PARAMS& params);

// layout: receives the layout used (may be null). limit: (width, height) or null.
// False, output and progress untouched, for parameters out of range or a photo that is
// not an 8- or 16-bit image of 3 or 4 channels; false also when a step cannot be done
// (a buffer that cannot be made): the output then holds an incomplete picture.
bool WFRenderFrame(FRAME_LAYOUT* layout, CImageDataInfo& output, const CImageDataInfo& photo,
                   const ImageProcess::ColorProfile::Profile* profile, const FRAME_PARAMS& params,
                   const CWFImageCache& cache, int quality, const int* limit, ImageProcess::ProgressCallback progress);

}  // namespace WatermarkFrame
