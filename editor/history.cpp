/*
 * Builds every step as a full copy of the current state with the changed parts replaced; content
 * bits and mask parts mark what the new record owns. Those marks decide what the memory sum counts
 * and what is handed on when a record is dropped. A step runs NewRecord, then edits to the record,
 * then AppendRecord, which makes the state current, stores the record and trims memory. Undo, redo
 * and jumps go the other way: the base class moves current_, then FollowMove copies that record's
 * state out and reads its images back. Paging and dropping happen on the owner thread; other
 * threads only raise a counter.
 */
#include "editor/history.h"

#include <algorithm>

#include "platform/thread/message_queue.h"

namespace {

// Both factors are widened before multiplying, so a stride of 40000 and a height of 60000 give
// 2,400,000,000, more than a 32-bit int holds.
int64_t ImageBytes(const CImageDataInfo& image) {
    return static_cast<int64_t>(image.stride) * static_cast<int64_t>(image.height);
}

// The region as a new object: an exact copy, or scaled down by factor.
std::shared_ptr<CSelectedRegion> PreviewRegionOf(const CSelectedRegion& region, double factor) {
    auto copy = std::make_shared<CSelectedRegion>();
    // A factor of 1 or more takes the plain copy below, so a region is never enlarged. If scaling
    // fails the result is null, and the mask then has no preview region.
    if (factor < 1.0) {
        if (!region.Scale(*copy, factor, nullptr)) return nullptr;
        return copy;
    }
    copy->x = region.x;
    copy->y = region.y;
    copy->mask.CopyFrom(region.mask);
    return copy;
}

}  // namespace

// With memory 10000 and an image of 400, the budget is max(6000 - 1600, 1600) = 4400, and twenty
// images (8000) exceed it by 3600, which becomes the threshold. With an image of 200 the budget is
// 5200, twenty images take only 4000, and the threshold is 0.
void ComputeHistoryBudget(int64_t physical_memory, int64_t image_bytes, int64_t& budget,
                          int64_t& paging_threshold) {
    // Signed throughout: on a small machine four images exceed three fifths of memory.
    budget = std::max(physical_memory * 3 / 5 - 4 * image_bytes, 4 * image_bytes);
    // PageOutOneSnapshot only tests this value against zero; its size is not compared with
    // anything here.
    paging_threshold = 20 * image_bytes > budget ? 20 * image_bytes - budget : 0;
}

// The constructing thread becomes the owner for good; paging and dropping are refused on other
// threads.
CHistory::CHistory() : owner_thread_(platform::GetCurrentThreadId()) { SetMaxCount(100); }

// The records live in the base class, which is destroyed after swap_. Without this explicit Reset
// their destructors would call into a swap_ that no longer exists.
CHistory::~CHistory() {
    // Records go while the swap files they may own can still be deleted.
    CBasicHistory::Reset();
}

// Unlike SetMemoryLimits this does not trim the list; the new limits take effect at the next
// EnforceLimits.
void CHistory::SetPhysicalMemory(int64_t bytes) {
    physical_memory_ = bytes;
    budget_ = paging_threshold_ = bytes / 4;
}

void CHistory::SetMemoryLimits(int64_t budget, int64_t paging_threshold) {
    budget_ = budget;
    paging_threshold_ = paging_threshold;
    EnforceLimits();
}

bool CHistory::OnOwnerThread() const { return platform::GetCurrentThreadId() == owner_thread_; }

// The copy is taken from current_state, not from the current record, so edits made in place since
// the last step become part of the new record. It owns nothing until the caller sets content bits
// or mask parts.
std::unique_ptr<CHistoryRecord> CHistory::NewRecord(int operation, const std::wstring& description) {
    auto record = std::make_unique<CHistoryRecord>(&swap_);
    CopyEditState(record->state, current_state);
    record->operation = operation;
    record->description = description;
    return record;
}

// The state is copied before the record is moved away, and before the limits are enforced:
// PageOutIfAllowed spares the images in current_state, so the new step's images must already be
// there.
void CHistory::AppendRecord(std::unique_ptr<CHistoryRecord> record) {
    CopyEditState(current_state, record->state);
    PushRecord(std::move(record));
    EnforceLimits();
    ServicePageOutRequests();
}

// Expects a record whose mask list is empty, as after Reset, remove-all or deleting the last mask.
// The record owns all parts of the new mask.
void CHistory::AddFirstMask(CHistoryRecord& record) {
    MASK_ITEM mask;
    InitMaskItem(mask, true);
    mask.shown = 1;
    record.state.masks.push_back(mask);
    record.state.current_mask = mask.number;
    record.AddMaskParts(mask.number, MASK_PART_ALL);
}

void CHistory::StartWithImage(std::shared_ptr<CImageDataInfo> image, std::shared_ptr<CImageDataInfo> preview,
                              const DEVELOP_BLOCK& develop, double resolution, int bit_depth) {
    // NewRecord copies current_state, so without this Reset the previous edit's masks and images
    // would carry over into the opening record.
    Reset();
    ComputeHistoryBudget(physical_memory_, image ? ImageBytes(*image) : 0, budget_, paging_threshold_);
    auto record = NewRecord(HISTORY_OPEN);
    EDIT_STATE& state = record->state;
    // The working image is the same object as the before image, so only the before bit is set.
    record->content = HISTORY_CONTENT_SETTINGS | HISTORY_CONTENT_BEFORE | HISTORY_CONTENT_PREVIEW;
    state.image_number = NextImageNumber();
    state.resolution = resolution;
    state.bit_depth = bit_depth;
    state.working_image = image;
    state.before_image = image;
    state.preview_image = preview;
    state.develop = develop;
    state.settings = std::make_shared<GlobalAdjustments>();
    CImageDataInfo rendered;
    // Each condition guards the next one. If there is no preview or renderer, or a step fails,
    // histogram2 is not filled and the record is still added.
    if (preview && preview_renderer_ && preview_renderer_(rendered, *preview, *state.settings) &&
        ImageProcess::ComputeHistogram(state.histogram1, rendered, true, false))
        state.histogram2.CopyFrom(state.histogram1);
    AddFirstMask(*record);
    AppendRecord(std::move(record));
}

void CHistory::AddGlobalSettingsRecord(int operation, const GlobalAdjustments& settings,
                                       const std::wstring& description) {
    auto record = NewRecord(operation, description);
    record->content = HISTORY_CONTENT_SETTINGS;
    record->state.settings = std::make_shared<GlobalAdjustments>(settings);
    AppendRecord(std::move(record));
}

void CHistory::AddRegionalSettingsRecord(int operation, const RegionalAdjustments& values,
                                         const std::wstring& description) {
    auto record = NewRecord(operation, description);
    MASK_ITEM* mask = record->state.FindMask(record->state.current_mask);
    // Returning here discards the unappended record, leaving the list and the current state as
    // they were.
    if (!mask) return;
    // A nonzero effect_flag selects the foreground effect, zero the background effect; the
    // ownership mark below must name the same one.
    const bool foreground = record->state.effect_flag != 0;
    (foreground ? mask->foreground : mask->background) = std::make_shared<RegionalAdjustments>(values);
    record->AddMaskParts(mask->number, foreground ? MASK_PART_FOREGROUND : MASK_PART_BACKGROUND);
    AppendRecord(std::move(record));
}

void CHistory::AddApplyRecord(std::shared_ptr<CImageDataInfo> working, std::shared_ptr<CImageDataInfo> preview,
                              const ImageProcess::HISTOGRAM& histogram1,
                              const ImageProcess::HISTOGRAM& histogram2) {
    auto record = NewRecord(HISTORY_APPLY_SLIDERS);
    EDIT_STATE& state = record->state;
    // The before image is inherited unchanged and stays owned by an earlier record, so its bit is
    // not set here.
    record->content = HISTORY_CONTENT_WORKING | HISTORY_CONTENT_PREVIEW;
    state.image_number = NextImageNumber();
    state.working_image = std::move(working);
    state.preview_image = std::move(preview);
    state.histogram1.CopyFrom(histogram1);
    state.histogram2.CopyFrom(histogram2);
    // Settings already at their defaults stay shared with the earlier record and are not claimed.
    // Missing settings also get a default object.
    if (!state.settings || *state.settings != GlobalAdjustments()) {
        state.settings = std::make_shared<GlobalAdjustments>();
        record->content |= HISTORY_CONTENT_SETTINGS;
    }
    const RegionalAdjustments defaults;
    for (MASK_ITEM& mask : state.masks) {
        // A new object is put in place instead of resetting the old one, because earlier records
        // may point to the same effect and must keep its values for undo.
        if (mask.foreground && *mask.foreground != defaults) {
            mask.foreground = std::make_shared<RegionalAdjustments>();
            record->AddMaskParts(mask.number, MASK_PART_FOREGROUND);
        }
        if (mask.background && *mask.background != defaults) {
            mask.background = std::make_shared<RegionalAdjustments>();
            record->AddMaskParts(mask.number, MASK_PART_BACKGROUND);
        }
    }
    AppendRecord(std::move(record));
}

void CHistory::AddImageRecord(int operation, std::shared_ptr<CImageDataInfo> before,
                              std::shared_ptr<CImageDataInfo> working, std::shared_ptr<CImageDataInfo> preview,
                              const ImageProcess::HISTOGRAM& histogram1, const ImageProcess::HISTOGRAM& histogram2,
                              const std::vector<MASK_REGIONS>& regions) {
    auto record = NewRecord(operation);
    EDIT_STATE& state = record->state;
    record->content = HISTORY_CONTENT_PREVIEW;
    if (before) {
        record->content |= HISTORY_CONTENT_BEFORE;
        state.before_image = before;
        // The working image follows the new before image without its own bit; the block below
        // overrides this when a separate working image is given.
        state.working_image = before;
    }
    if (working) {
        record->content |= HISTORY_CONTENT_WORKING;
        state.working_image = std::move(working);
    }
    state.preview_image = std::move(preview);
    state.image_number = NextImageNumber();
    state.histogram1.CopyFrom(histogram1);
    state.histogram2.CopyFrom(histogram2);
    for (const MASK_REGIONS& moved : regions) {
        MASK_ITEM* mask = state.FindMask(moved.mask);
        // Regions for a mask that is not in the list are ignored, and the rest are still applied.
        if (!mask) continue;
        mask->region = moved.region;
        mask->preview_region = moved.preview_region;
        record->AddMaskParts(mask->number, MASK_PART_REGIONS);
    }
    AppendRecord(std::move(record));
}

void CHistory::AddMaskModifyRecord(int operation, std::shared_ptr<CSelectedRegion> region,
                                   const std::wstring& description) {
    auto record = NewRecord(operation, description);
    EDIT_STATE& state = record->state;
    if (MASK_ITEM* mask = state.FindMask(state.current_mask)) {
        record->AddMaskParts(mask->number, MASK_PART_REGIONS);
        std::shared_ptr<CSelectedRegion> preview_region;
        if (region && region->IsValid()) {
            // The factor is preview width over working width: 1000 over 4000 gives 0.25. Without
            // both images, or with a zero width, it is 1 and the region is copied unscaled.
            const double factor = state.preview_image && state.working_image && state.working_image->width > 0
                                      ? static_cast<double>(state.preview_image->width) / state.working_image->width
                                      : 1.0;
            preview_region = PreviewRegionOf(*region, factor);
        }
        // The move comes last because the preview region above is made from the same object.
        mask->region = std::move(region);
        mask->preview_region = std::move(preview_region);
    }
    AppendRecord(std::move(record));
}

void CHistory::AddMaskNewRecord() {
    auto record = NewRecord(HISTORY_MASK_NEW);
    MASK_ITEM mask;
    // The running counter restarts with remove-all; after undoing that, the list may
    // already hold the counter's next numbers.
    do InitMaskItem(mask, false);
    while (record->state.FindMask(mask.number));
    mask.shown = 1;
    record->state.masks.push_back(mask);
    record->state.current_mask = mask.number;
    // Selects the foreground effect, so the next regional settings step writes to the new mask's
    // foreground.
    record->state.effect_flag = 1;
    record->AddMaskParts(mask.number, MASK_PART_ALL);
    AppendRecord(std::move(record));
}

void CHistory::AddMaskDeleteRecord() {
    auto record = NewRecord(HISTORY_MASK_DELETE);
    EDIT_STATE& state = record->state;
    auto it = std::find_if(state.masks.begin(), state.masks.end(),
                           [&](const MASK_ITEM& mask) { return mask.number == state.current_mask; });
    if (it != state.masks.end()) {
        // After the erase this index refers to the mask that followed. Deleting 2 from 1, 2, 3
        // selects 3; deleting 3 clamps index 2 to 1 and selects 2.
        const size_t position = static_cast<size_t>(it - state.masks.begin());
        state.masks.erase(it);
        if (!state.masks.empty())
            state.current_mask = state.masks[std::min(position, state.masks.size() - 1)].number;
    }
    // The mask list is never left empty: deleting the last mask puts a fresh first mask in its
    // place.
    if (state.masks.empty()) AddFirstMask(*record);
    AppendRecord(std::move(record));
}

void CHistory::AddMaskRemoveAllRecord() {
    auto record = NewRecord(HISTORY_MASK_REMOVE_ALL);
    record->state.masks.clear();
    AddFirstMask(*record);
    AppendRecord(std::move(record));
}

void CHistory::AddMaskRenameRecord(const std::wstring& name) {
    auto record = NewRecord(HISTORY_MASK_RENAME, name);
    if (MASK_ITEM* mask = record->state.FindMask(record->state.current_mask)) {
        // A new string replaces the pointer rather than being written through it, so a record
        // sharing the old name still shows it.
        mask->name = std::make_shared<std::wstring>(name);
        record->AddMaskParts(mask->number, MASK_PART_NAME);
    }
    AppendRecord(std::move(record));
}

void CHistory::AddMaskShowRecord() {
    // The operation is provisional; it is set again below once the new visibility is known.
    auto record = NewRecord(HISTORY_MASK_HIDE);
    MASK_ITEM* mask = record->state.FindMask(record->state.current_mask);
    if (!mask) return;
    mask->shown = mask->shown ? 0 : 1;
    record->operation = mask->shown ? HISTORY_MASK_SHOW : HISTORY_MASK_HIDE;
    record->description = mask->name ? *mask->name : std::wstring();
    AppendRecord(std::move(record));
}

// If no record is current, current_state stays as it is and the result only tells whether its
// images hold pixels.
bool CHistory::ApplyCurrentRecord() {
    if (const CHistoryRecord* record = GetRecord(current_)) CopyEditState(current_state, record->state);
    return RestoreImages();
}

bool CHistory::FollowMove(int64_t shown, bool moved) {
    last_step_lost_ = false;
    if (!moved) return false;
    // Held here, the shown images cannot be paged out while the new record's come back.
    EDIT_STATE shown_state;
    CopyEditState(shown_state, current_state);
    if (ApplyCurrentRecord()) return true;
    // The record's pixels are gone (a swap file removed or damaged): the record shown
    // stays current, so the view, the next edit and the redo tail all stay valid.
    last_step_lost_ = true;
    // The saved state is put back rather than the record's own copy, so in-place edits made since
    // that step survive a refused move.
    current_ = shown;
    CopyEditState(current_state, shown_state);
    return false;
}

bool CHistory::Undo() {
    // The index must be read first, because the base call changes current_ and FollowMove needs
    // the old position to go back to.
    const int64_t shown = current_;
    return FollowMove(shown, CBasicHistory::Undo());
}

bool CHistory::Redo() {
    const int64_t shown = current_;
    return FollowMove(shown, CBasicHistory::Redo());
}

bool CHistory::SelectRecord(int64_t index) {
    const int64_t shown = current_;
    return FollowMove(shown, CBasicHistory::SelectRecord(index));
}

void CHistory::Reset() {
    // Released first because a record deletes a swap file only when it holds the last references
    // to the image; references left in current_state would keep the file.
    current_state.Reset();
    CBasicHistory::Reset();
}

bool CHistory::DropOldest() {
    if (!OnOwnerThread() || !CanDropOldest()) return false;
    // Record 1 is the one dropped, since record 0 stays. What it owns and record 2 still uses is
    // handed over first; with fewer than three records there is no heir.
    if (records_.size() >= 3) {
        CHistoryRecord& from = *records_[1];
        CHistoryRecord& to = *records_[2];
        // An object moves only when record 2 still refers to it: a new before image
        // also replaces the working image without claiming it.
        const EDIT_STATE &a = from.state, &b = to.state;
        // These compare pointers, not contents: true means both records share one object.
        const std::pair<uint8_t, bool> shared[] = {
            {HISTORY_CONTENT_SETTINGS, a.settings == b.settings},
            {HISTORY_CONTENT_BEFORE, a.before_image == b.before_image},
            {HISTORY_CONTENT_WORKING, a.working_image == b.working_image},
            {HISTORY_CONTENT_PREVIEW, a.preview_image == b.preview_image},
        };
        // If record 2 has the bit already, it owns a newer object and nothing moves. Otherwise
        // ComputeSnapshotBytes would stop counting an image that is still in memory.
        for (const auto& [bit, same] : shared)
            if ((from.content & bit) && !(to.content & bit) && same) {
                to.content |= bit;
                from.content &= ~bit;
            }
        for (auto& [mask, parts] : from.mask_parts) {
            if (parts == 0) continue;
            bool paired = false;
            for (auto& [number, held] : to.mask_parts)
                if (number == mask) {
                    held |= parts;  // what it already held stays; the rest moves over
                    paired = true;
                }
            // A mask without an entry in record 2 gets one if it still exists there. If it was
            // deleted by then, the parts stay with the dropped record.
            if (paired || to.state.FindMask(mask)) {
                if (!paired) to.mask_parts.emplace_back(mask, parts);
                parts = 0;
            }
        }
    }
    CBasicHistory::DropOldest();
    if (drop_listener_) drop_listener_();
    return true;
}

int64_t CHistory::ComputeSnapshotBytes() const {
    // Only pixels in memory count: a swapped-out image costs nothing, so paging one out
    // brings the sum down instead of leaving every record to be written out first.
    int64_t sum = 0;
    for (const auto& record : records_) {
        const EDIT_STATE& state = record->state;
        const CImageDataInfo* before = state.before_image.get();
        if ((record->content & HISTORY_CONTENT_BEFORE) && before && before->IsValid(true))
            sum += ImageBytes(*before);
        const CImageDataInfo* working = state.working_image.get();
        // An image owned as both before and working by one record is counted once. Inherited
        // images are skipped through the content bits, so sharing does not inflate the sum.
        if ((record->content & HISTORY_CONTENT_WORKING) && working && working->IsValid(true) &&
            !(working == before && (record->content & HISTORY_CONTENT_BEFORE)))
            sum += ImageBytes(*working);
        for (const auto& [number, parts] : record->mask_parts) {
            if (!(parts & MASK_PART_REGIONS)) continue;
            const MASK_ITEM* mask = state.FindMask(number);
            if (mask && mask->region && mask->region->IsValid()) sum += ImageBytes(mask->region->mask);
        }
    }
    return sum;
}

void CHistory::EnforceLimits() {
    CBasicHistory::EnforceLimits();
    // Paging is tried before dropping, since it keeps the step undoable. The sum is recomputed on
    // each pass, and the loop ends over budget when neither is possible, for example off the owner
    // thread.
    while (ComputeSnapshotBytes() > budget_) {
        if (!PageOutOneSnapshot() && !DropOldest()) break;
    }
}

// Compares the pointer's total use count with the references found in the current state and the
// records. An image that is before and working in one record and in the current state counts 4; a
// job holding it makes the use count 5, so it is kept. The parameter is a reference because a copy
// would raise the count itself.
bool CHistory::HeldByHistoryOnly(const std::shared_ptr<CImageDataInfo>& image) const {
    long references = 0;
    const auto count = [&](const EDIT_STATE& state) {
        references += (state.before_image == image) + (state.working_image == image) + (state.preview_image == image);
    };
    count(current_state);
    for (const auto& record : records_) count(record->state);
    return image.use_count() == references;
}

bool CHistory::PageOutIfAllowed(const std::shared_ptr<CImageDataInfo>& image) {
    if (!image || image == current_state.before_image || image == current_state.working_image ||
        !image->IsValid(true) || !HeldByHistoryOnly(image))
        return false;
    return swap_.SwapOutImage(image.get());
}

// Stops after the first success, so one call frees at most one image.
bool CHistory::PageOutRecordImage(const CHistoryRecord& record) {
    return PageOutIfAllowed(record.state.before_image) || PageOutIfAllowed(record.state.working_image);
}

bool CHistory::PageOutOneSnapshot() {
    if (!OnOwnerThread()) {
        RequestPageOut();
        return false;
    }
    if (paging_threshold_ == 0) return false;
    // Goes from the oldest record on, so the images furthest back in the edit leave memory first.
    for (const auto& record : records_)
        if (PageOutRecordImage(*record)) return true;
    return false;
}

void CHistory::RequestPageOut() {
    // Raised before the poster runs, so the owner thread finds the request however soon it reacts.
    ++page_out_requests_;
    if (page_out_poster_) page_out_poster_();
}

bool CHistory::ServicePageOutRequests() {
    if (!OnOwnerThread()) return false;
    bool freed = false;
    // The exchange takes all waiting requests at once; one arriving during the loop stays counted
    // for the next call. If nothing can be paged or dropped, the remaining ones are given up.
    for (int pending = page_out_requests_.exchange(0); pending > 0; --pending) {
        if (PageOutOneSnapshot() || DropOldest()) freed = true;
        else break;
    }
    return freed;
}

bool CHistory::RestoreImages() {
    // When both pointers are the same image, the second pass finds it already read back. Limits
    // are enforced after each read because memory has grown; the images being restored belong to
    // current_state and are not paged out again.
    for (CImageDataInfo* image : {current_state.before_image.get(), current_state.working_image.get()})
        if (image && swap_.IsSwappedOut(image) && swap_.SwapInImage(image)) EnforceLimits();
    const auto holds = [](const std::shared_ptr<CImageDataInfo>& image) { return image && image->IsValid(true); };
    return holds(current_state.before_image) && holds(current_state.working_image);
}
