/*
 * Runs the two passes of a render in sequence: the frame pass builds the output from the photo,
 * and the watermark pass then draws on that output. The frame's layout links them, as it can
 * supply the rectangle the layers are placed against. The cache's lock is held from loading the
 * pictures until the function returns.
 */
#include "watermark/render/render_model.h"

#include <algorithm>

#include "imageprocess/copy_blend.h"
#include "watermark/render/compositing.h"
#include "watermark/render/frame_render.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/layer_render.h"

namespace WatermarkFrame {

bool WFRenderModel(const WF_SETTINGS& model, CImageDataInfo& output, const CImageDataInfo& photo,
                   CWFImageCache& cache, int quality, const ImageProcess::ColorProfile::Profile* profile,
                   const FILE_INFO* info, const int* limit, void (*notify)(),
                   ImageProcess::ProgressCallback progress) {
    if (&output == &photo) return false;
    FRAME_PARAMS params;
    std::vector<WATERMARK_LAYER> layers;
    WFFrameSettingsToParams(model, params);
    WFPrepareWatermarkLayers(model.layers, layers, info);
    // Loads and purges happen under the cache's lock, the passes only look pictures up.
    std::lock_guard<std::recursive_mutex> guard(cache.Lock());
    // Needs the converted params and layers, so it follows both conversions.
    cache.LoadModelImages(params, layers, profile);
    FRAME_LAYOUT layout;
    if (!WFRenderFrame(&layout, output, photo, profile, params, cache, quality, limit, progress)) return false;
    // Runs with the cache's lock still held, so the callback must not wait for a thread that needs
    // this cache.
    if (notify) notify();
    // Only "restore" layers read the pre-watermark pixels: without one no copy is kept.
    const bool restore = std::any_of(layers.begin(), layers.end(),
                                     [](const WATERMARK_LAYER& l) { return l.blend_mode == WF_BLEND_RESTORE; });
    CImageDataInfo copy;
    // The copy has to be taken here, after the frame and before the first layer. If it fails, the
    // output keeps the frame without watermarks.
    if (restore && (!copy.Create(output.width, output.height, output.channels, output.bytes_per_channel) ||
                    !ImageProcess::CopyImageRect(output, copy, 0, 0, 0, 0, output.width, output.height)))
        return false;
    // A null reference makes the layout use the whole output.
    const WF_RECT* reference = params.type == 0 ? &layout.shape : nullptr;
    // The watermark pass rejects an invalid copy, so the output itself stands in when no layer
    // reads it.
    return WFRenderWatermarks(output, restore ? copy : output, profile, layers, cache, quality, reference, progress);
}

}  // namespace WatermarkFrame
