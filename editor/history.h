// The editor's undo history: every step of an edit as a record holding the complete
// edit state after it, so undo, redo and a jump copy one state and never an image.
// Full-size images held only by the history count against a memory budget; over it,
// images that are not on screen move to swap files (while paging is enabled) and
// then the oldest records are dropped (record 0, the opened image, always stays).
//
// The history belongs to the thread that created it (the UI thread). Another thread
// short of memory calls RequestPageOut, which never touches the list: the owner thread
// pages out when it next appends, or when the poster it installed has it call
// ServicePageOutRequests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/basic_history.h"
#include "editor/history_operations.h"
#include "editor/history_record.h"
#include "editor/history_swap.h"
#include "platform/base/win_types.h"

// The snapshot budget and the paging threshold for an opened image of image_bytes
// (stride x height) on a machine of physical_memory bytes: budget = 3/5 of the memory
// less four images, at least four images; paging (threshold not 0) only while the
// budget holds fewer than twenty images.
void ComputeHistoryBudget(int64_t physical_memory, int64_t image_bytes, int64_t& budget,
                          int64_t& paging_threshold);

class CHistory : public CBasicHistory<CHistoryRecord> {
public:
    // Renders a preview with the given settings into target (for the opening
    // histograms); false when it cannot.
    using PreviewRenderer = std::function<bool(CImageDataInfo& target, const CImageDataInfo& preview,
                                               const GlobalAdjustments& settings)>;
    // A mask's regions as an image operation transformed them.
    struct MASK_REGIONS {
        int mask = 0;
        std::shared_ptr<CSelectedRegion> region, preview_region;
    };

    CHistory();
    ~CHistory() override;

    // The current record's state, which the application reads (and edits in place
    // between steps, as the panels do with the working records).
    EDIT_STATE current_state;

    // The machine's physical memory; budget and paging threshold become a quarter of it
    // until the next image is opened.
    void SetPhysicalMemory(int64_t bytes);
    // Replaces the budget and paging threshold (bytes; threshold 0: no paging) and trims
    // the list to them at once.
    void SetMemoryLimits(int64_t budget, int64_t paging_threshold);
    int64_t GetPhysicalMemory() const { return physical_memory_; }
    int64_t GetBudget() const { return budget_; }
    int64_t GetPagingThreshold() const { return paging_threshold_; }
    // Where swapped images go (the per-user cache folder).
    void SetSwapFolder(const std::wstring& folder) { swap_.SetFolder(folder); }
    const CHistorySwapFiles& GetSwapFiles() const { return swap_; }
    void SetPreviewRenderer(PreviewRenderer renderer) { preview_renderer_ = std::move(renderer); }
    // Called after a record was dropped (the history panel then updates its height).
    void SetDropListener(std::function<void()> listener) { drop_listener_ = std::move(listener); }
    // Called, on the requesting thread, by RequestPageOut; it should post a call of
    // ServicePageOutRequests to the owner thread and must not wait for it.
    void SetPageOutPoster(std::function<void()> poster) { page_out_poster_ = std::move(poster); }

    // Starts the list for an opened image: one record (operation 0) owning a default
    // settings record, the image (working = before) and the preview, with mask 1.
    void StartWithImage(std::shared_ptr<CImageDataInfo> image, std::shared_ptr<CImageDataInfo> preview,
                        const DEVELOP_BLOCK& develop, double resolution, int bit_depth);
    // A step that owns a new copy of the settings (copied without settings' lock: the
    // caller keeps it stable).
    void AddGlobalSettingsRecord(int operation, const GlobalAdjustments& settings, const std::wstring& description);
    // A step that owns a new copy of the current mask's chosen effect. Nothing is added
    // when the current mask is not in the list.
    void AddRegionalSettingsRecord(int operation, const RegionalAdjustments& values,
                                   const std::wstring& description);
    // The adjustments rendered into the pixels: new working and preview images, and
    // defaults in place of every settings and effect record that was not at its defaults.
    void AddApplyRecord(std::shared_ptr<CImageDataInfo> working, std::shared_ptr<CImageDataInfo> preview,
                        const ImageProcess::HISTOGRAM& histogram1, const ImageProcess::HISTOGRAM& histogram2);
    // An image operation's result: a new before image (the working image then follows it
    // unless a new one is given too) and/or a new working image, always a new preview,
    // and the regions the operation transformed.
    void AddImageRecord(int operation, std::shared_ptr<CImageDataInfo> before,
                        std::shared_ptr<CImageDataInfo> working, std::shared_ptr<CImageDataInfo> preview,
                        const ImageProcess::HISTOGRAM& histogram1, const ImageProcess::HISTOGRAM& histogram2,
                        const std::vector<MASK_REGIONS>& regions = {});
    // The current mask's region replaced (feather, modify); its preview region is made
    // from it at the preview's scale.
    void AddMaskModifyRecord(int operation, std::shared_ptr<CSelectedRegion> region,
                             const std::wstring& description);
    void AddMaskNewRecord();
    void AddMaskDeleteRecord();
    void AddMaskRemoveAllRecord();
    void AddMaskRenameRecord(const std::wstring& name);
    // Shows a hidden current mask or hides a shown one.
    void AddMaskShowRecord();

    // A new record holding a copy of the current state, for steps the application
    // builds itself; AppendRecord makes its state current and takes it over.
    std::unique_ptr<CHistoryRecord> NewRecord(int operation, const std::wstring& description = {});
    void AppendRecord(std::unique_ptr<CHistoryRecord> record);

    // Move as the template does, make the record's state current and read its images
    // back. False when no record is current, for SelectRecord also for no move, and when
    // the images could not be read back (a swap file gone or damaged): then the record
    // shown before stays current with its state, and LastStepLost tells so.
    bool Undo() override;
    bool Redo() override;
    bool SelectRecord(int64_t index) override;
    // The last Undo, Redo or SelectRecord was refused because its record's images are lost.
    bool LastStepLost() const { return last_step_lost_; }
    void Reset() override;
    // Refused off the owner thread, like paging.
    bool DropOldest() override;
    void EnforceLimits() override;

    // Pages out one image not on screen; false when paging is off, none could be paged,
    // or when called off the owner thread (then a request is left for the owner).
    bool PageOutOneSnapshot();
    bool PageOutRecordImage(const CHistoryRecord& record);
    // Reads the current state's images back; true when both hold pixels afterwards.
    bool RestoreImages();
    // Safe from any thread: asks the owner thread to page out one image.
    void RequestPageOut();
    // On the owner thread: serves pending requests (one image each). True when any
    // memory was freed.
    bool ServicePageOutRequests();
    // Bytes of the full-size images and regions the records own and hold in memory.
    int64_t ComputeSnapshotBytes() const;

private:
    bool OnOwnerThread() const;
    // The image is held by the history alone (no job or window keeps it).
    bool HeldByHistoryOnly(const std::shared_ptr<CImageDataInfo>& image) const;
    bool PageOutIfAllowed(const std::shared_ptr<CImageDataInfo>& image);
    void AddFirstMask(CHistoryRecord& record);
    // Copies the current record's state into the current state and reads its images back.
    bool ApplyCurrentRecord();
    // After a step of the list from record `shown` (moved: the step took place):
    // ApplyCurrentRecord, or, when the images cannot be read back, record `shown` current
    // again with the state it had.
    bool FollowMove(int64_t shown, bool moved);

    int64_t physical_memory_ = 0;
    int64_t budget_ = 0;
    int64_t paging_threshold_ = 0;
    CHistorySwapFiles swap_;
    PreviewRenderer preview_renderer_;
    std::function<void()> drop_listener_;
    std::function<void()> page_out_poster_;
    DWORD owner_thread_;
    std::atomic<int> page_out_requests_{0};
    bool last_step_lost_ = false;
};
