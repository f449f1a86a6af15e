// The document's edits that are not single adjustments: resize (or only a new
// resolution), the reset of the step's adjustments, and rendering the adjustments into
// the pixels.
#include "app/document/document.h"

#include <algorithm>

#include "app/jobs/worker_engine.h"
#include "imageprocess/histogram.h"

namespace LVCTRL {

// Works on the photo as a whole and records each change as one undo step; a call that would change
// nothing returns false before it touches the history. ResizeImage passes a new size on to
// ApplyImageOperation but writes a mere change of resolution into the history itself. Rendering
// the adjustments runs in two halves: work that can fail fills fresh images, then the document is
// switched over to them.
RESIZE_PARAMS ProposeResizeParams(const RESIZE_PARAMS& last, bool confirmed, SIZE image, double resolution) {
    RESIZE_PARAMS params;
    if (confirmed) {
        params = last;
        // A resolution set by the user is kept with the rest; otherwise the stored one gives way
        // to this image's below.
        if (params.set_resolution) return params;
    } else {
        params.mode = 1;
        params.unit = 0;
        params.set_resolution = false;
        // A 4000 by 6000 photo starts at 6000.
        params.value = std::max(image.cx, image.cy);
        params.keep_aspect = true;
        params.dont_enlarge = false;
    }
    params.resolution = resolution;
    params.resolution_unit = 8;
    return params;
}

bool CEditorDocument::ResizeImage(const RESIZE_PARAMS& params) {
    if (!IsOpen()) return false;
    EDIT_STATE& state = history.current_state;
    const CImageDataInfo& before = *(state.before_image ? state.before_image : state.working_image);
    // The target starts at the present size, so getting it back unchanged means that no pixels
    // need resizing.
    SIZE target{before.width, before.height};
    ComputeResizeTarget(&target, params, before.width, before.height, state.resolution, 8);
    if (target.cx != before.width || target.cy != before.height) {
        IMAGE_OPERATION_REQUEST request;
        request.operation = IMGOP_RESIZE;
        request.resize = params;
        return ApplyImageOperation(request);
    }
    if (!params.set_resolution) return false;
    // The same size: only the resolution changes, as a step of its own.
    history.DiscardRedo();
    auto record = history.NewRecord(IMGOP_RESIZE);
    record->state.resolution = ResolutionPerInch(params);
    history.AppendRecord(std::move(record));
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_HISTORY);
    return true;
}

bool CEditorDocument::ResetAdjustments() {
    if (!IsOpen()) return false;
    if (edit_step == 1) {
        const RegionalAdjustments defaults;
        if (!(working_mask != defaults)) return false;
        {
            // The scope ends the hold before the history step is added and the windows are told.
            life_lock hold(&working_mask);
            working_mask = defaults;
        }
        AddRegionalHistoryStep(HISTORY_RESET_MASK_SLIDERS, std::wstring());
    } else {
        if (settings == GlobalAdjustments()) return false;
        {
            life_lock hold(&settings);
            settings.Reset();
        }
        AddGlobalHistoryStep(HISTORY_RESET_GLOBAL_SLIDERS, std::wstring());
    }
    ui_.DocumentChanged(DOC_CHANGE_SETTINGS);
    return true;
}

bool CEditorDocument::HasAdjustmentsToApply() const {
    if (settings != GlobalAdjustments()) return true;
    const RegionalAdjustments defaults;
    for (const MASK_ITEM& mask : history.current_state.masks) {
        // A hidden mask does not count, whatever its effects hold. On a shown one either effect is
        // enough, and a missing effect counts as default.
        if (!mask.shown) continue;
        if ((mask.foreground && *mask.foreground != defaults) || (mask.background && *mask.background != defaults))
            return true;
    }
    return false;
}

bool CEditorDocument::ApplyAdjustmentsToImage() {
    if (!IsOpen() || !HasAdjustmentsToApply()) return false;
    auto rendered = std::make_shared<CImageDataInfo>();
    // This must precede the resets below, because the adjustments still in place are what goes
    // into the pixels. Until the preview is made, a failure returns with the adjustments and the
    // history unwritten.
    if (!RenderOutputImage(*rendered, nullptr) || !IsImage(rendered)) return false;
    // The rendered pixels become the develop source of a new image with tone data of its own.
    auto image = std::make_shared<CImageDataInfo>();
    DEVELOP_BLOCK tone;
    CWorkerEngine engine;
    if (!engine.DeriveSource(*image, tone.tone, *rendered, false) || !IsImage(image)) return false;
    engine.EstimateNoise(*rendered, nullptr, &tone.luminance_noise, &tone.color_noise);
    auto preview = std::make_shared<CImageDataInfo>();
    if (!ImageProcess::MakeHistogramPreview(*preview, *image)) return false;
    {
        life_lock hold(&settings);
        settings.Reset();
    }
    {
        life_lock hold(&working_mask);
        working_mask = RegionalAdjustments();
    }
    develop_source = rendered;
    bridge.ImageChanged();
    // The histograms below are to describe the new image, so the bridge needs its tone record
    // first.
    bridge.SetToneRecord(tone);
    ImageProcess::HISTOGRAM histogram1, histogram2;
    bridge.ComputeDevelopHistograms(*preview, histogram1, histogram2);
    history.AddApplyRecord(image, preview, histogram1, histogram2);
    if (CHistoryRecord* record = history.GetRecord(history.GetCurrentIndex())) record->state.develop = tone;
    // SyncBridge hands over the current state's tone record, so setting it in the history record
    // alone would not be enough.
    history.current_state.develop = tone;
    SyncBridge();
    bridge.ClearScaledMaskCache();
    SetModified(true);
    ui_.DocumentChanged(DOC_CHANGE_IMAGES | DOC_CHANGE_HISTORY | DOC_CHANGE_SETTINGS | DOC_CHANGE_HISTOGRAM);
    return true;
}

}  // namespace LVCTRL
