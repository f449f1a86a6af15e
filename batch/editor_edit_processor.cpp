/*
 * Develops batch images tile by tile with the chosen global adjustments, converts them to the
 * output profile and draws the watermark and frame, at full size or on a thumbnail. Each call
 * works on its own snapshot of the settings, taken once. Counting the steps also lays out the tile
 * grid, which the develop that follows on the same thread reuses. The renderer's callbacks find
 * the item they report for through a thread-local pointer, which is set only while a full-size
 * step runs.
 */
#include "batch/editor_edit_processor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/render/render_bridge.h"
#include "app/render/white_balance.h"
#include "develop/noise_reduction.h"
#include "imageprocess/builtin_profiles.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/geometry.h"
#include "imageprocess/histogram.h"
#include "watermark/render/file_info.h"
#include "watermark/render/render_model.h"

namespace LVCTRL {
namespace {

namespace cp = ImageProcess::ColorProfile;
namespace wf = WatermarkFrame;

// The renderer reports through plain function pointers: they reach the item's context
// through this thread's pointer.
thread_local const BATCH_EDIT_CONTEXT* t_context = nullptr;

// Does nothing when no context is set or the item gave no callback, so the code below can report
// without checking.
void NotifyStep() {
    if (t_context && t_context->next_step) t_context->next_step();
}

void NotifyProgress(int done, int total) {
    if (t_context && t_context->step_progress) t_context->step_progress(done, total);
}

// False when no context is set: a thumbnail develop, which opens no scope, runs to its end.
bool StopRequested() { return t_context && t_context->stop_requested && t_context->stop_requested(); }

// Sets this thread's context and puts the earlier one back on every way out, early returns
// included. Only the address is kept, so the context must outlive the scope.
class ContextScope {
public:
    explicit ContextScope(const BATCH_EDIT_CONTEXT& context) : previous_(t_context) { t_context = &context; }
    ~ContextScope() { t_context = previous_; }

private:
    const BATCH_EDIT_CONTEXT* previous_;
};

// The tile grid of this thread's last step count, for its next develop.
struct TILE_GRID {
    int width = 0, height = 0;
    std::vector<IntRect> tiles;
};
// One grid per thread, so items in flight on different threads do not overwrite each other's
// tiles. The size stored with it tells whether it fits the next image.
thread_local TILE_GRID t_grid;

// The tiles are sized from free memory, but at most this wide and high: the stop is read
// between tiles, and a 24-MP photo in one tile would keep a stop waiting for seconds.
constexpr int kMaxTileSide = 2048;

// The first tile stands for the grid's tile size. If memory would allow a 6000 x 4000 image as a
// single tile, 6000 exceeds 2048 and the grid is computed again with the fixed side.
void FillTileGrid(int width, int height) {
    fast_array<IntRect, 1> grid;
    int count = ComputeTileGridForMemory(grid, width, height, 6);
    if (count > 0 && (grid.data[0].right - grid.data[0].left > kMaxTileSide ||
                      grid.data[0].bottom - grid.data[0].top > kMaxTileSide))
        count = ComputeTileGrid(grid, kMaxTileSide, width, height);
    t_grid.width = width;
    t_grid.height = height;
    // A count of zero or less leaves the grid empty, which Develop refuses.
    t_grid.tiles.assign(grid.data, grid.data + std::max(count, 0));
}

// The reset comes first, so that whatever the copy leaves out stands at its reset value.
void BuildAdjustments(GlobalAdjustments& adjustments, const GlobalPreset& preset) {
    adjustments.Reset();
    CopySelectedSettings(adjustments, preset.settings, preset.groups);
}

// Temperature and tint that neutralise the analysis image (16-bit working copy).
void MeasureWhiteBalance(GlobalAdjustments& adjustments, const CImageDataInfo& analysis) {
    double color[3];
    // Without an estimate the preset's own temperature and tint stay.
    if (!EstimateWhiteColor(color, analysis, nullptr, nullptr)) return;
    AutoWhiteBalance(color, adjustments.temp, adjustments.tint);
    adjustments.flags |= ADJUST_GROUP_BASIC;
}

// Develops the 16-bit working image into `developed` (same format) tile by tile, through
// the editor's builders with the global record only; a stop between tiles fails it.
bool Develop(CImageDataInfo& developed, const CImageDataInfo& source, const GlobalAdjustments& adjustments,
             const DEVELOP_BLOCK& block, double scale, const std::vector<IntRect>& tiles, bool report) {
    // Empty records only to construct the bridge; the real adjustments are passed to
    // ComputeDevelopImage by pointer.
    GlobalAdjustments unused;
    RegionalAdjustments no_mask;
    CRenderBridge bridge(unused, no_mask);
    DEVELOP_RENDER_OPTIONS options;
    options.global_only = 1;
    options.full_image = &source;
    if (tiles.empty() || !developed.Create(source.width, source.height, source.channels, source.bytes_per_channel))
        return false;
    const size_t pixel = size_t(source.channels) * source.bytes_per_channel;
    for (const IntRect& tile : tiles) {
        // Read before each tile, so a stop waits at most for the tile being developed.
        if (StopRequested()) return false;
        const int w = tile.right - tile.left, h = tile.bottom - tile.top;
        // A tile that covers the image is developed straight into the result, which saves a second
        // buffer and the copy below.
        const bool whole = w == source.width && h == source.height;
        CImageDataInfo part;
        if (!whole && !part.Create(w, h, source.channels, source.bytes_per_channel)) return false;
        if (!bridge.ComputeDevelopImage(whole ? developed : part, source, &adjustments, &block, DEVELOP_KIND_ALL,
                                        &options, scale, tile.left, tile.top, report ? NotifyStep : nullptr,
                                        report ? NotifyProgress : nullptr))
            return false;
        if (whole) continue;
        // The rows of a tile are not adjacent in the wider image, so they are copied one by one. A
        // tile 2048 wide with 3 channels of 2 bytes copies 2048 x 6 = 12288 bytes per row.
        for (int y = 0; y < h; ++y)
            std::memcpy(developed.GetPixelPtr(tile.left, tile.top + y), part.GetPixelPtr(0, y), size_t(w) * pixel);
    }
    return true;
}

// From the develop's working space into `target` (its size, channels and depth kept).
bool ConvertFromWorking(CImageDataInfo& target, const CImageDataInfo& developed, const cp::Profile& profile,
                        ImageProcess::ProgressCallback progress) {
    const cp::Profile* working = cp::GetCameraRgbProfile();
    if (!working) return false;
    return cp::ConvertImage(target, developed, 0, 0, cp::GetTransformSet(*working, profile), progress);
}

bool ImageUsable(const CImageDataInfo& image) { return image.IsValid(true); }

}  // namespace

bool CEditorBatchProcessor::ProcessDevelopedImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                                                  const RAW_TONE_DATA& tone, bool bits16, const cp::Profile* profile,
                                                  const BATCH_EDIT_CONTEXT& context) {
    // The record's profile has to be valid even when the caller passes another one for the output.
    if (!ImageUsable(image) || !record.colorProfile.IsValid()) return false;
    BATCH_EDIT_SETTINGS settings;
    settings_.Get(settings);
    const cp::Profile& output_profile = profile ? *profile : record.colorProfile;
    // Has to be open before the first NotifyStep, or the steps would go unreported.
    const ContextScope scope(context);
    GlobalAdjustments adjustments;
    BuildAdjustments(adjustments, settings.preset);
    DEVELOP_BLOCK block;
    block.tone = tone;
    CImageDataInfo analysis;
    if (!ImageProcess::MakeHistogramPreview(analysis, image)) return false;
    if (!ImageProcess::EstimateNoiseLevels(image, &block.tone, &block.luminance_noise, &block.color_noise))
        return false;
    // The steps reported outside the tiles are this one with auto white balance, one after the
    // analysis and one after the conversion: 3 or 2, the base that GetProcessStepCount adds.
    if (settings.preset.autoWB) {
        MeasureWhiteBalance(adjustments, analysis);
        NotifyStep();
    }
    NotifyStep();
    // A grid of the right size is kept, so that the tiles developed are those counted. It is laid
    // out here when this thread counted last for another size or not at all.
    if (t_grid.width != image.width || t_grid.height != image.height) FillTileGrid(image.width, image.height);
    CImageDataInfo developed;
    if (!Develop(developed, image, adjustments, block, context.scale, t_grid.tiles, true)) return false;
    // The alpha of an input goes: the developed output has 3 channels.
    if (!image.Create(image.width, image.height, 3, bits16 ? 2 : 1) ||
        !ConvertFromWorking(image, developed, output_profile, NotifyProgress))
        return false;
    NotifyStep();
    return true;
}

bool CEditorBatchProcessor::ProcessOutputImage(CImageDataInfo& image, const ImageFile::IMAGE_FILE_DATA& record,
                                               const std::wstring& outputPath, const cp::Profile& profile,
                                               const BATCH_EDIT_CONTEXT& context) {
    if (!ImageUsable(image) || !profile.IsValid()) return false;
    BATCH_EDIT_SETTINGS settings;
    settings_.Get(settings);
    // Nothing to draw is a success that leaves the image alone, in line with the 0 steps of
    // GetOutputStepCount.
    if (!wf::WFModelDrawsAnything(settings.model)) return true;
    wf::FILE_INFO info;
    wf::WFFillFileInfo(info, record, &outputPath, &settings.metadata);
    const ContextScope scope(context);
    CImageDataInfo framed;
    wf::CWFImageCache& cache = settings_.RenderCache();
    // Held for the whole render: full-size frames from several threads, and developed previews,
    // take turns here.
    const std::lock_guard<std::recursive_mutex> hold(cache.Lock());
    if (!wf::WFRenderModel(settings.model, framed, image, cache, 2, &profile, &info, nullptr, NotifyStep,
                           NotifyProgress))
        return false;
    // The result has its own buffer and replaces the image only once the render has succeeded.
    image.Swap(framed);
    return true;
}

int CEditorBatchProcessor::GetProcessStepCount(int width, int height) {
    BATCH_EDIT_SETTINGS settings;
    settings_.Get(settings);
    // With neither adjustments nor a frame the item still counts one step.
    if (IsEmptyBatchPreset(settings.preset) && !wf::WFModelDrawsAnything(settings.model)) return 1;
    const int base = settings.preset.autoWB ? 3 : 2;
    GlobalAdjustments adjustments;
    // No pixels are at hand here, so with auto white balance the count is made from the preset's
    // own temperature and tint.
    BuildAdjustments(adjustments, settings.preset);
    GlobalAdjustments unused;
    RegionalAdjustments no_mask;
    CRenderBridge bridge(unused, no_mask);
    DEVELOP_PARAMS params;
    InitDevelopParams(&params);
    bridge.BuildDevelopParams(params, width, height, adjustments, 1.0, DEVELOP_BLOCK(), DEVELOP_KIND_ALL);
    CRenderBridge::REGION_ARRAY regions;
    bridge.BuildRegionParams(regions, adjustments, 1.0, DEVELOP_KIND_ALL, 0, 0, nullptr);
    // At most the first region record is used; without one the margins get a null pointer and a
    // count of 0.
    const int count = std::min<int>(1, static_cast<int>(regions.records.size()));
    const auto margin = [&](int stages) {
        return ImageProcess::ComputeStageMargin(width, height, stages, &params, count ? regions.records.data() : nullptr,
                                                count);
    };
    // A stage with a margin above 0 adds its passes to each tile. With denoise, sharpen and grain
    // but no defringe that is 6 + 1 + 1 = 8; six tiles without auto white balance then make 2 + 6
    // x 8 = 50 steps.
    int passes = margin(DEVELOP_STAGE_DENOISE) > 0 ? 6 : 2;
    if (margin(DEVELOP_STAGE_SHARPEN) > 0) passes += 1;
    if (margin(DEVELOP_STAGE_DEFRINGE) > 0) passes += 2;
    if (params.grain_amount > 0) passes += 1;
    FillTileGrid(width, height);
    return base + static_cast<int>(t_grid.tiles.size()) * passes;
}

int CEditorBatchProcessor::GetOutputStepCount(int, int) {
    BATCH_EDIT_SETTINGS settings;
    settings_.Get(settings);
    return wf::WFModelDrawsAnything(settings.model) ? 2 : 0;
}

uint32_t CEditorBatchProcessor::ProcessBatchImage(CImageDataInfo& output, const CImageDataInfo& source,
                                                  const cp::Profile& profile, double scale,
                                                  const ImageFile::IMAGE_FILE_DATA& record, uint32_t callerStamp,
                                                  int sizeLimit) {
    BATCH_EDIT_SETTINGS settings;
    const uint32_t stamp = settings_.Get(settings);
    // The caller already shows these settings, so the output is left untouched.
    if (stamp == callerStamp) return callerStamp;
    const bool adjusts = !IsEmptyBatchPreset(settings.preset);
    const bool frames = wf::WFModelDrawsAnything(settings.preview_model);
    // A plain copy still returns the new stamp, so the caller does not ask again for the same
    // settings.
    if (!settings_.Enabled() || (!adjusts && !frames)) {
        output.CopyFrom(source);
        return stamp;
    }
    const int limit[2] = {sizeLimit, sizeLimit};
    wf::FILE_INFO info;
    wf::WFFillFileInfo(info, record, nullptr, &settings.metadata);
    // Without adjustments the develop is skipped and the frame is drawn on the source itself. This
    // path locks the preview cache, so it does not wait for a full-size render that holds the
    // other one.
    if (!adjusts) {
        wf::CWFImageCache& cache = settings_.PreviewCache();
        const std::lock_guard<std::recursive_mutex> hold(cache.Lock());
        wf::WFRenderModel(settings.preview_model, output, source, cache, 1, &profile, &info, limit, nullptr, nullptr);
        return stamp;
    }
    CImageDataInfo working;
    DEVELOP_BLOCK block;
    if (!ImageProcess::BuildRawToneDataFromImage(working, block.tone, source, profile, record.hdr != 0) ||
        !ImageProcess::EstimateNoiseLevels(working, &block.tone, &block.luminance_noise, &block.color_noise))
        return callerStamp;
    GlobalAdjustments adjustments;
    BuildAdjustments(adjustments, settings.preset);
    // Measured on the working thumbnail itself; no histogram preview is made here.
    if (settings.preset.autoWB) MeasureWhiteBalance(adjustments, working);
    CImageDataInfo developed;
    // A single tile of the full size makes Develop write straight into its result.
    const std::vector<IntRect> whole{{0, 0, working.width, working.height}};
    if (!Develop(developed, working, adjustments, block, scale, whole, false)) return callerStamp;
    working.ReleasePixels();
    // The copy gives the output the source's size, channels and depth, which the conversion keeps
    // while it replaces the pixels.
    output.CopyFrom(source);
    if (!ImageUsable(output) || !ConvertFromWorking(output, developed, profile, nullptr)) return callerStamp;
    if (frames) {
        CImageDataInfo framed;
        wf::CWFImageCache& cache = settings_.RenderCache();
        const std::lock_guard<std::recursive_mutex> hold(cache.Lock());
        if (wf::WFRenderModel(settings.preview_model, framed, output, cache, 1, &profile, &info, limit, nullptr,
                              nullptr))
            output.Swap(framed);
    }
    return stamp;
}

}  // namespace LVCTRL
