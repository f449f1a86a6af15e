// The whole watermark and frame render of a model: frame settings and layers converted,
// pictures loaded into the caller's cache, the frame pass, then the watermark pass over
// the framed output. Holds no state and no window: any thread, each render with its own
// cache (or holding the cache's lock).
#pragma once

#include "imageprocess/color_profile.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "watermark/render/file_info.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImageCache;

// output: recreated at the framed size with the photo's channels and depth (the photo
// must not be the output). info may be null (tokens stay). limit: (width, height) or
// null. notify: called once between the passes (may be null). True when both passes
// succeeded.
bool WFRenderModel(const WF_SETTINGS& model, CImageDataInfo& output, const CImageDataInfo& photo,
                   CWFImageCache& cache, int quality, const ImageProcess::ColorProfile::Profile* profile,
                   const FILE_INFO* info, const int* limit, void (*notify)(),
                   ImageProcess::ProgressCallback progress);

}  // namespace WatermarkFrame
