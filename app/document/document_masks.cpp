// The mask steps of the regional step: new, remove all, delete, rename, feather, modify,
// hide and show, and the region tools' results, each recorded as one history step.
#include <algorithm>
#include <cstdlib>

#include "app/document/document.h"
#include "app/jobs/work_thread.h"
#include "editor/history_operations.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/mask_ops.h"
#include "ui/controls/number_fields.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace LVCTRL {

namespace {

// Turns mask commands and the results of the region tools into history steps, with
// UpdateRegionMask as the one place that records them. The tools first build a region, on the
// worker unless the lasso brings a ready mask, and then pass it on as a modify step; feathering
// builds its region inside UpdateRegionMask. Three things have to move together: the history's
// current state, the working mask values and the bridge's cache of scaled masks. A tool that ends
// up without a region must stop early, because a modify step with null removes the mask's region.
constexpr double kMinFeatherRadius = 0.1, kMaxFeatherRadius = 1000.0;
constexpr int kQuickSelectSteps = 3;

// Takes null, so the result of FindMask can go straight in; a mask without a region and one with
// an invalid region are treated alike.
bool HasRegion(const MASK_ITEM* mask) { return mask && mask->region && mask->region->IsValid(); }

}  // namespace

// Unreadable text becomes 0 and then 0.1 through the clamp, while 5000 becomes 1000.
double CEditorDocument::ParseFeatherRadius(const std::wstring& text) {
    const std::wstring typed = WithDecimalPoint(text);
    wchar_t* end = nullptr;
    double value = std::wcstod(typed.c_str(), &end);
    // NaN has to be caught here, since its comparisons are all false and the clamp would let it
    // through.
    if (end == typed.c_str() || !(value == value)) value = 0.0;  // not a number, or NaN
    return std::clamp(value, kMinFeatherRadius, kMaxFeatherRadius);
}

void CEditorDocument::ResetWorkingMask() {
    life_lock hold(&working_mask);
    working_mask = RegionalAdjustments();
}

// Copies the effect chosen by effect_flag, foreground when set and background otherwise. Without a
// current mask, or without values for that effect, the working values stay as they are.
void CEditorDocument::LoadWorkingMask() {
    const EDIT_STATE& state = history.current_state;
    const MASK_ITEM* mask = state.FindMask(state.current_mask);
    if (!mask) return;
    const std::shared_ptr<RegionalAdjustments>& values = state.effect_flag ? mask->foreground : mask->background;
    if (!values) return;
    life_lock hold(&working_mask);
    working_mask = *values;
}

// Success is judged by the region alone: it starts out empty and must be valid after the wait. The
// request carries a bare pointer to it, and the shared pointer held here keeps it alive meanwhile.
std::shared_ptr<CSelectedRegion> CEditorDocument::RunRegionJob(UINT message, WPARAM wParam, const void* request,
                                                               std::shared_ptr<CSelectedRegion> region, int steps) {
    ui_.RunOnWorker(message, wParam, request, steps, kRequestWaitMs);
    return region && region->IsValid() ? region : nullptr;
}

std::shared_ptr<CSelectedRegion> CEditorDocument::FeatherCurrentRegion(double radius) {
    const EDIT_STATE& state = history.current_state;
    const MASK_ITEM* mask = state.FindMask(state.current_mask);
    const std::shared_ptr<CImageDataInfo>& space = state.before_image ? state.before_image : state.working_image;
    if (!HasRegion(mask) || !space || space->width <= 0 || space->height <= 0) return nullptr;
    // The region placed in an empty mask of the whole image, so the blur fades into it.
    CSelectedRegion source;
    const CSelectedRegion& region = *mask->region;
    // A 200 by 80 region at (100, 50) lands at that same place in the full-size mask, so the
    // result is in image coordinates.
    if (!source.Create(0, 0, space->width, space->height) ||
        !ImageProcess::CopyImageRect(region.mask, source.mask, region.x, region.y, 0, 0, region.mask.width,
                                     region.mask.height))
        return nullptr;
    auto result = std::make_shared<CSelectedRegion>();
    FEATHER_REQUEST request;
    request.source = &source;
    request.target = result.get();
    request.radius = radius;
    request.grow = 0;
    return RunRegionJob(WM_LV_WORKER_FEATHER_REGION, 0, &request, result, 1);
}

bool CEditorDocument::UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region,
                                       const std::wstring& text) {
    if (!IsOpen()) return false;
    EDIT_STATE& state = history.current_state;
    // Remembered because the results of the Add calls below are not looked at: if the current
    // record is still this one afterwards, no step was made.
    const CHistoryRecord* before = history.GetRecord(history.GetCurrentIndex());
    bool region_changed = true;
    switch (operation) {
    case HISTORY_MASK_NEW:
        history.AddMaskNewRecord();
        ResetWorkingMask();
        break;
    case HISTORY_MASK_REMOVE_ALL:
        bridge.ClearScaledMaskCache();
        history.AddMaskRemoveAllRecord();
        ResetWorkingMask();
        break;
    case HISTORY_MASK_DELETE:
        // Comes before the record because state refers to the live current state, and deleting may
        // change which mask is current. LoadWorkingMask then reads whichever mask is current
        // afterwards.
        bridge.RemoveScaledMask(state.current_mask);
        history.AddMaskDeleteRecord();
        LoadWorkingMask();
        break;
    case HISTORY_MASK_RENAME:
        region_changed = false;
        history.AddMaskRenameRecord(text);
        break;
    case HISTORY_MASK_HIDE:
    case HISTORY_MASK_SHOW:
        region_changed = false;
        history.AddMaskShowRecord();
        break;
    case HISTORY_MASK_FEATHER:
    case HISTORY_MASK_MODIFY: {
        if (!state.FindMask(state.current_mask)) return false;
        std::wstring description = text;
        if (operation == HISTORY_MASK_FEATHER) {
            // The caller's region and text are replaced here: the region comes from the worker and
            // the row text is the radius, so 12.34 shows as 12.3. Unlike in a modify step, null
            // here means failure and records nothing.
            region = FeatherCurrentRegion(settings_.featherRadius);
            if (!region) return false;
            description = localization::FormatText(L"%.1f", {settings_.featherRadius});
        }
        // Taken before the step is recorded, so that the cache entry replaced below is the one of
        // the mask that was edited.
        const int number = state.current_mask;
        history.AddMaskModifyRecord(operation, region, description);
        bridge.ReplaceScaledMask(number, region);
        break;
    }
    default:
        return false;
    }
    CHistoryRecord* record = history.GetRecord(history.GetCurrentIndex());
    if (!record || record == before) return false;  // nothing was recorded

    // The bridge must know the new masks before the histograms are computed below, or they would
    // show the regions from before the step.
    SyncBridge();
    // Only the steps that reload the working values change the adjustment records; the
    // others reload no adjustment panel (the views redraw for the mask change).
    unsigned changes = DOC_CHANGE_MASKS | DOC_CHANGE_HISTORY;
    if (operation == HISTORY_MASK_NEW || operation == HISTORY_MASK_REMOVE_ALL || operation == HISTORY_MASK_DELETE)
        changes |= DOC_CHANGE_SETTINGS;
    if (region_changed) {
        // The histograms of the step are those of the new regions.
        if (state.preview_image && state.preview_image->IsValid(true)) {
            bridge.ComputeDevelopHistograms(*state.preview_image, record->state.histogram1,
                                            record->state.histogram2);
            // The histograms were written into the history record, so the record and the current
            // state are made to match again.
            CopyEditState(state, record->state);
        }
        changes |= DOC_CHANGE_HISTOGRAM;
    }
    SetModified(true);
    ui_.DocumentChanged(changes);
    return true;
}

bool CEditorDocument::OnGradientCreated(const GRADIENT_MASK_REQUEST& gradient) {
    if (!IsOpen()) return false;
    auto region = std::make_shared<CSelectedRegion>();
    // The caller's request is const, so the target is set in a copy. Nothing is combined here: the
    // region the worker fills becomes the mask's whole region.
    GRADIENT_MASK_REQUEST request = gradient;
    request.target = region.get();
    region = RunRegionJob(WM_LV_WORKER_GRADIENT_MASK, 0, &request, region, 1);
    return region && UpdateRegionMask(HISTORY_MASK_MODIFY, region,
                                      localization::dictionary::LookupText(L"IDS_MASKTOOL_GRADIENT"));
}

bool CEditorDocument::OnLassoCreated(const LASSO_RESULT& lasso) {
    if (!IsOpen()) return false;
    auto drawn = std::make_shared<CSelectedRegion>();
    // A feathered lasso goes to the worker as an outline; without feathering the ready mask is
    // taken over at its own position, with no job.
    if (lasso.feather > 0) {
        if (!lasso.outline) return false;
        FEATHER_REQUEST request;
        request.source = lasso.outline;
        request.target = drawn.get();
        request.radius = lasso.feather;
        request.grow = 1;
        drawn = RunRegionJob(WM_LV_WORKER_FEATHER_REGION, 0, &request, drawn, 1);
    } else if (!lasso.ready_mask || !drawn->TakeMask(lasso.x, lasso.y, *lasso.ready_mask)) {
        drawn.reset();
    }
    if (!drawn || !drawn->IsValid()) return false;

    const int mode = lasso.combine_mode == 1   ? REGION_COMBINE_SUBTRACT
                     : lasso.combine_mode == 2 ? REGION_COMBINE_INTERSECT
                                               : REGION_COMBINE_ADD;
    const EDIT_STATE& state = history.current_state;
    const MASK_ITEM* mask = state.FindMask(state.current_mask);
    std::shared_ptr<CSelectedRegion> result = drawn;
    // The current region goes in first and the drawn one second, which matters when subtracting.
    // An invalid combination records nothing and leaves the old region in place. With no region
    // yet, add and intersect both take the drawn one as it is.
    if (HasRegion(mask)) {
        result = std::make_shared<CSelectedRegion>();
        const CSelectedRegion* inputs[2] = {mask->region.get(), drawn.get()};
        if (!result->Combine(inputs, 2, mode) || !result->IsValid()) return false;
    } else if (mode == REGION_COMBINE_SUBTRACT) {
        return false;  // nothing to take away from
    }
    return UpdateRegionMask(HISTORY_MASK_MODIFY, result, localization::dictionary::LookupText(L"IDS_MASKTOOL_LASSO"));
}

bool CEditorDocument::OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST request) {
    if (!IsOpen()) return false;
    const EDIT_STATE& state = history.current_state;
    const MASK_ITEM* mask = state.FindMask(state.current_mask);
    // The worker reads the develop source's pixels, which the open may have left unfilled.
    if (!EnsureDevelopSource()) return false;
    request.image = develop_source.get();
    // Null tells the worker that there is no region yet. Combining with an existing one is not
    // done here, so the job gets both the region and the mode.
    request.current = HasRegion(mask) ? mask->region.get() : nullptr;
    auto region = std::make_shared<CSelectedRegion>();
    request.target = region.get();
    region = RunRegionJob(WM_LV_WORKER_QUICKSELECT_MASK, static_cast<WPARAM>(mode), &request, region,
                          kQuickSelectSteps);
    return region && UpdateRegionMask(HISTORY_MASK_MODIFY, region,
                                      localization::dictionary::LookupText(L"IDS_MASKTOOL_QUICKSELECT"));
}

}  // namespace LVCTRL
