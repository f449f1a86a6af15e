// The watermark pass: each layer placed, drawn through GDI+ into buffers of its own,
// given its shadow, blended with the image below by its mode and composited with its
// opacity; a tiled layer as a grid of copies over the whole image.
#pragma once

#include <vector>

#include "imageprocess/color_profile.h"
#include "imageprocess/geometry.h"
#include "imageprocess/image_buffer.h"
#include "watermark/render/wm_geometry.h"
#include "watermark/wf_model.h"

namespace WatermarkFrame {

class CWFImageCache;

// copy: the target as it was before the pass (read by "restore"). reference: the
// rectangle photo-anchored layers are placed against, or null. False when the target or
// the copy is not a valid image or a layer fails (later layers are then not drawn;
// progress still runs to n).
bool WFRenderWatermarks(CImageDataInfo& target, const CImageDataInfo& copy,
                        const ImageProcess::ColorProfile::Profile* profile, const std::vector<WATERMARK_LAYER>& layers,
                        const CWFImageCache& cache, int quality, const WF_RECT* reference,
                        ImageProcess::ProgressCallback progress);
bool WFRenderWatermarkLayer(CImageDataInfo& target, const CImageDataInfo& copy,
                            const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, int quality, const WF_RECT* reference);
bool WFRenderWatermarkSingle(CImageDataInfo& target, const CImageDataInfo& copy,
                             const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                             const CWFImageCache& cache, int quality, const WATERMARK_GEOMETRY& placement);
bool WFRenderWatermarkTiled(CImageDataInfo& target, const CImageDataInfo& copy,
                            const ImageProcess::ColorProfile::Profile* profile, const WATERMARK_LAYER& layer,
                            const CWFImageCache& cache, int quality, const WATERMARK_GEOMETRY& placement);

}  // namespace WatermarkFrame
