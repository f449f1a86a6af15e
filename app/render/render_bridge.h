// The render bridge: turns the editor's adjustment records and masks into the develop
// renderer's parameter block and region records, and runs the renderer. Every developed
// pixel (live previews, the full-size output, the histograms) passes through it.
//
// Render threads of both image windows, the worker and the UI thread call it at the same
// time. It therefore works on copies: the global record and the working mask values are
// copied under their locks, and the mask list is a snapshot of shared references that the
// UI thread replaces (SetMasks) but never changes in place. Its two caches hand out
// shared references, so clearing or replacing an entry never frees a region or a map a
// running render still reads; the dehaze cache is keyed by the analysis image's
// generation (bumped by ImageChanged), never by an address alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "develop/develop_params.h"
#include "develop/tile_renderer.h"
#include "editor/edit_state.h"
#include "editor/global_adjustments.h"
#include "editor/regional_adjustments.h"

// The kinds of adjustment a render applies.
enum DEVELOP_KIND : uint32_t {
    DEVELOP_KIND_WHITE_BALANCE = 0x1,
    DEVELOP_KIND_COLOR_CORRECTION = 0x2,
    DEVELOP_KIND_EXPOSURE = 0x4,
    DEVELOP_KIND_CONTRAST = 0x8,
    DEVELOP_KIND_LEVELS = 0x10,
    DEVELOP_KIND_PRESENCE = 0x20,
    DEVELOP_KIND_SATURATION = 0x40,
    DEVELOP_KIND_CURVES = 0x80,
    DEVELOP_KIND_COLOR = 0x100,
    DEVELOP_KIND_BLACK_WHITE = 0x200,
    DEVELOP_KIND_SPLIT_TONE = 0x400,
    DEVELOP_KIND_DETAILS = 0x800,
    DEVELOP_KIND_EFFECTS = 0x1000,
    DEVELOP_KIND_ALL = 0xFFFFFFFFu,
};

struct DEVELOP_RENDER_OPTIONS {
    int global_only = 0;    // only region record 0 is rendered
    int preview_masks = 0;  // masks at the preview size; no overlay, no dehaze cache
    int mask_overlay = 0;
    const CSelectedRegion* live_mask = nullptr;  // replaces the current mask's region
    const CImageDataInfo* full_image = nullptr;  // what the dehaze analysis runs on
};

// The tool commands whose state the bridge reads.
enum : int {
    RENDER_TOOL_CROP = 215,
    RENDER_TOOL_STRAIGHTEN = 216,
    RENDER_TOOL_LENS = 217,
};

class CRenderBridge {
public:
    // The tile renderer (a test records what it is given).
    using TileRenderer = std::function<bool(const CImageDataInfo& source, CImageDataInfo& target, int x, int y,
                                            DEVELOP_PARAMS* params, REGION_PARAMS* records, int count,
                                            ImageProcess::StepNotifier notifier,
                                            ImageProcess::ProgressCallback progress)>;

    // The application's records (they outlive the bridge).
    CRenderBridge(GlobalAdjustments& settings, RegionalAdjustments& working_mask);

    void SetTileRenderer(TileRenderer renderer) { renderer_ = std::move(renderer); }

    // ---- state the UI thread hands over ----
    // A new snapshot of the mask list (shared references), the current mask (0 none) and
    // the foreground switch. The scaled-mask cache keeps every copy whose mask still has
    // the same region.
    void SetMasks(const std::vector<MASK_ITEM>& masks, int current_mask, bool foreground);
    void SetToneRecord(const DEVELOP_BLOCK& tone);
    DEVELOP_BLOCK ToneRecord() const;
    void SetEditStep(int step) { edit_step_ = step; }
    int EditStep() const { return edit_step_; }
    void SetMaskOverlay(int on) { mask_overlay_ = on; }
    int MaskOverlay() const { return mask_overlay_; }
    // Tool commands 215-225 on or off.
    void SetToolOn(int command, bool on);
    bool IsToolOn(int command) const;
    // What the on-image tool that is on adds to the editor's previews, on the render
    // threads: a source to render from instead of the given one (null: the given one),
    // and marks drawn into the rendered tile. Either may be unset.
    struct TOOL_PREVIEW {
        std::function<std::shared_ptr<const CImageDataInfo>(const CImageDataInfo& source, double scale)> source;
        std::function<void(CImageDataInfo& tile, double scale, int x, int y)> finish;
    };
    void SetToolPreview(TOOL_PREVIEW preview);
    // The main image window's zoom (its scale, 1 until told) and whether a gesture is
    // previewing live in it (the mask overlay hides then). The UI thread sets them as
    // they change; renders on any thread read them.
    void SetMainWindowZoom(double zoom) { main_zoom_ = zoom > 0 ? zoom : 1.0; }
    double MainWindowZoom() const { return main_zoom_; }
    void SetMainWindowLivePreview(bool on) { main_in_live_preview_ = on; }
    bool MainWindowInLivePreview() const { return main_in_live_preview_; }
    // The image the dehaze analysis caches against was refilled or replaced.
    void ImageChanged() { ++image_generation_; }
    uint64_t ImageGeneration() const { return image_generation_; }

    // ---- renders ----
    // Renders the source, as the tile at (x, y) of the image scaled by `scale`, into the
    // destination: the given adjustments or a copy of the application's, the given tone
    // record or the application's. The renderer's result.
    bool ComputeDevelopImage(CImageDataInfo& destination, const CImageDataInfo& source,
                             const GlobalAdjustments* adjustments, const DEVELOP_BLOCK* tone, uint32_t kinds,
                             const DEVELOP_RENDER_OPTIONS* options, double scale, int x, int y,
                             ImageProcess::StepNotifier notifier = nullptr,
                             ImageProcess::ProgressCallback progress = nullptr);
    // The render callback of the editor's image windows; false when nothing was rendered
    // (the renderer could not have its memory).
    bool RenderEditorImage(CImageDataInfo* destination, CImageDataInfo* source, double scale, int x, int y,
                           CImageDataInfo* full_image);
    // The mask brush's live frame: the application's adjustments with `live_mask` (the
    // canvas being painted, in the coordinates of `source`) in place of the current mask's
    // region; `zoom` is the brush window's zoom (capped at 1). Any thread.
    bool RenderMaskBrushPreview(CImageDataInfo& destination, const CImageDataInfo& source,
                                const CSelectedRegion* live_mask, double zoom, int x, int y);
    // Pixels the current adjustments need around a rendered region.
    int GetEditorRenderMargin(double scale, int width, int height);
    // Whether the application's adjustments put any tone curve to work.
    bool CurvesInUse() const;
    // The histogram pair of an image: after (all kinds but details) and before the curves.
    bool ComputeDevelopHistograms(const CImageDataInfo& image, ImageProcess::HISTOGRAM& after,
                                  ImageProcess::HISTOGRAM& before);

    // ---- the parameter records (exposed for the full-size render and tests) ----
    void BuildDevelopParams(DEVELOP_PARAMS& params, int full_width, int full_height,
                            const GlobalAdjustments& adjustments, double scale, const DEVELOP_BLOCK& tone,
                            uint32_t kinds) const;
    // The region records, 2 x masks + 1; the held vector keeps every region they point at.
    struct REGION_ARRAY {
        std::vector<REGION_PARAMS> records;
        std::vector<std::shared_ptr<const CSelectedRegion>> held;
    };
    void BuildRegionParams(REGION_ARRAY& out, const GlobalAdjustments& adjustments, double scale, uint32_t kinds,
                           int preview_masks, int mask_overlay, const CSelectedRegion* live_mask);
    static void FillRegionParams(REGION_PARAMS& record, const GlobalAdjustments& adjustments, uint32_t kinds);
    static void FillMaskRegionParams(REGION_PARAMS& record, const RegionalAdjustments& values, uint32_t kinds);

    // What the dehaze analysis produced, held until the render that uses it is done.
    struct DEHAZE_MAPS {
        double light[3] = {1.0, 1.0, 1.0};
        std::shared_ptr<CImageDataInfo> factor, offset;
    };
    // Fills the block's dehaze light and maps when some record dehazes; `held` keeps the
    // maps alive. The analysis runs at most 800 pixels on the shorter side.
    void PrepareDehazeMaps(bool cache_allowed, DEVELOP_PARAMS& params, DEHAZE_MAPS& held,
                           const GlobalAdjustments& adjustments, const REGION_ARRAY& regions,
                           const CImageDataInfo& analysis, const DEVELOP_BLOCK& tone);
    // How many analyses ran (a cache test reads it).
    int DehazeAnalysisCount() const { return dehaze_runs_; }

    // ---- the scaled-mask cache ----
    // Builds scaled copies of the masks for a scale below 1 (the main window's zoom when
    // scale is null); only masks whose region changed since their copy was made are
    // scaled again.
    void UpdateScaledMaskCache(const double* scale);
    void ClearScaledMaskCache();
    // A mask's region was replaced: below a main-window zoom of 1 its copy is made at
    // that zoom at once, otherwise the cache is marked not valid.
    void ReplaceScaledMask(int number, const std::shared_ptr<CSelectedRegion>& region);
    // A deleted mask's copy goes.
    void RemoveScaledMask(int number);
    // The copy of mask `number`'s `region` at `scale` (below 1), made now unless the cache
    // holds it; the cache moves to that scale. Null when it cannot be made.
    std::shared_ptr<const CSelectedRegion> ScaledRegion(int number, const std::shared_ptr<CSelectedRegion>& region,
                                                        double scale);
    // How many scaled copies were made (a cache test reads it).
    int ScaledMaskBuildCount() const { return scaled_builds_; }

private:
    struct MASK_SNAPSHOT {
        std::vector<MASK_ITEM> masks;
        int current_mask = 0;
        bool foreground = true;
    };
    std::shared_ptr<const MASK_SNAPSHOT> Masks() const;
    std::shared_ptr<const CSelectedRegion> ScaledMask(const MASK_ITEM& item) const;

    GlobalAdjustments& settings_;
    RegionalAdjustments& working_mask_;
    TileRenderer renderer_;

    mutable std::mutex state_lock_;  // masks and tone record
    std::shared_ptr<const MASK_SNAPSHOT> masks_;
    DEVELOP_BLOCK tone_;
    std::atomic<int> edit_step_{-1};
    std::atomic<int> mask_overlay_{1};
    std::atomic<uint32_t> tools_on_{0};
    std::shared_ptr<const TOOL_PREVIEW> tool_preview_;  // under state_lock_
    std::atomic<double> main_zoom_{1.0};
    std::atomic<bool> main_in_live_preview_{false};
    std::atomic<uint64_t> image_generation_{1};

    // Scaled-mask cache: per mask number, the copy and the full-size region it was made
    // from (held, so a new region never reuses its address).
    struct SCALED_MASK {
        std::shared_ptr<const CSelectedRegion> source, scaled;
    };
    // Scales one region into the cache (scaled_lock_ held).
    void BuildScaledMask(int number, const std::shared_ptr<CSelectedRegion>& region, double scale);
    mutable std::mutex scaled_lock_;
    std::map<int, SCALED_MASK> scaled_;
    double scaled_scale_ = 1.0;
    bool scaled_valid_ = false;
    std::atomic<int> scaled_builds_{0};

    // Dehaze cache: one key, one light, two maps.
    struct DEHAZE_KEY {
        const CImageDataInfo* image = nullptr;
        uint64_t generation = 0;
        float values[16] = {};
        int width = 0, height = 0;
        bool operator==(const DEHAZE_KEY& other) const;
    };
    std::mutex dehaze_lock_;
    bool dehaze_cached_ = false;
    DEHAZE_KEY dehaze_key_;
    DEHAZE_MAPS dehaze_maps_;
    std::atomic<int> dehaze_runs_{0};
};
