// The document: the one photo being edited, from open to close. It holds the working
// adjustment records, the undo history, the images (edited, before, develop source, the
// small copy), the opened file's record and the save state, and runs the edit steps,
// the history steps, the image operations and the save of the developed result. The
// windows around it are reached through IDocumentUi only. UI thread only; the worker
// runs its jobs while the UI thread waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/document/document_ui.h"
#include "app/settings/settings_record.h"
#include "app/document/image_jobs.h"
#include "app/document/mask_tool_results.h"
#include "app/render/render_bridge.h"
#include "editor/history.h"
#include "imagefile/image_file.h"
#include "imagefile/image_writer.h"
#include "imagefile/metadata_edit.h"
#include "ui/controls/save_options.h"
#include "watermark/history/wf_history.h"

namespace LVCTRL {

class CWorkerEngine;

// An image with its pixels.
bool IsImage(const std::shared_ptr<CImageDataInfo>& image);
// The resolution a resize record sets, per inch.
double ResolutionPerInch(const RESIZE_PARAMS& params);
// What the resize dialog starts with: the last confirmed parameters (with the image's
// resolution unless they set their own), or the first time the long edge of the image.
RESIZE_PARAMS ProposeResizeParams(const RESIZE_PARAMS& last, bool confirmed, SIZE image, double resolution);

class CEditorDocument {
public:
    // The editor settings keep the last open folder, the save choices and the overwrite
    // question's "don't ask" between runs.
    CEditorDocument(IDocumentUi& ui, EditorSettings& settings);
    ~CEditorDocument();
    CEditorDocument(const CEditorDocument&) = delete;
    CEditorDocument& operator=(const CEditorDocument&) = delete;

    // ---- state ----
    GlobalAdjustments settings;        // the working global record the panels write
    RegionalAdjustments working_mask;  // the current mask's working values
    CRenderBridge bridge{settings, working_mask};
    CImageJobs jobs{bridge};
    CHistory history;
    // The watermark step's history, whose current model the canvas and panels edit; the
    // process's one (the framed-size callback and the change step reach it).
    WatermarkFrame::CHistory wm_history;
    ImageFile::IMAGE_FILE_DATA file;
    std::shared_ptr<CImageDataInfo> develop_source;  // what the main image window shows
    std::wstring metadata_path;  // the opened file's copy ("metadata.dat")
    std::wstring title;          // file name without extension
    int edit_step = -1, previous_step = -1;
    bool modified = false;
    bool saved_over = false;  // written over its own file once: no more overwrite question
    // Metadata edits waiting for the next save (the metadata dialog fills them).
    ImageFile::MetadataModifyItems metadata_edits{};

    bool IsOpen() const { return edit_step >= 0; }
    // Makes the develop source's pixels now when the open left them for later (a photo
    // seen only zoomed out never needs them at full size). False when they could not
    // be made; the size is always there.
    bool EnsureDevelopSource();
    // Hands the current state (masks, the current mask and its chosen effect, tone record,
    // step) to the render bridge.
    void SyncBridge();
    const std::wstring& Path() const { return file.path; }

    // ---- life ----
    // Asks about unsaved changes (Yes saves; a save that leaves changes stops). False
    // when the caller should stop.
    bool ConfirmDiscard();
    // Opens the path (empty: the open dialog). False when nothing was opened.
    bool OpenImageFile(const std::wstring& path);
    void CloseImage();
    // The previous step; nothing happens for the current step or below -1.
    int SwitchEditStep(int step);

    // ---- history ----
    void AddGlobalHistoryStep(int operation, const std::wstring& text);
    void AddRegionalHistoryStep(int operation, const std::wstring& text);
    void AddWhiteBalanceHistoryStep(int operation);
    // -1 undo, -2 redo, n >= 0 the entry n; in the watermark step on its own history.
    void StepHistory(int64_t n);
    // Runs an image operation on the worker and records it; false when no step was made.
    bool ApplyImageOperation(int operation);
    // The same with what the operation applies already in the request (operation set).
    bool ApplyImageOperation(IMAGE_OPERATION_REQUEST& request);
    // Resizes by the parameters; at the same size with a resolution given, only the
    // resolution changes (one step). True when a step was added.
    bool ResizeImage(const RESIZE_PARAMS& params);
    // The step's adjustments (the global record, or the current mask's) back to their
    // defaults; true when a step was added (nothing when they are defaults already).
    bool ResetAdjustments();
    // Renders the adjustments into a new image with its own tone data and resets them;
    // nothing when no adjustment differs from its default. True when a step was added.
    bool ApplyAdjustmentsToImage();
    bool HasAdjustmentsToApply() const;
    // The automatic white balance (command 239); true when a step was added.
    bool ApplyAutoWhiteBalance();
    // The temperature and tint that neutralise the opened photo's cast; false when it
    // cannot be measured.
    bool AutoWhiteBalanceValues(int& temperature, int& tint) const;

    // ---- masks (document_masks.cpp) ----
    // Every change of the mask list or of the current mask's region (history operations
    // 74-81): records the step, keeps the scaled-mask cache and the working mask values
    // in step, refreshes the histograms when a region changed. `region` is the new
    // region of 79 (null removes it); `text` the new name of 77 or the row text of 79.
    // 78 feathers the current region by the feather radius on the worker. True when a
    // step was recorded.
    bool UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region, const std::wstring& text);
    // The feather radius typed into the feather command, clamped to 0.1 .. 1000 (text
    // that is not a number reads as 0).
    static double ParseFeatherRadius(const std::wstring& text);
    // The region tools' results become the current mask's region (one step each); an
    // empty or invalid result records nothing.
    bool OnGradientCreated(const GRADIENT_MASK_REQUEST& gradient);
    bool OnLassoCreated(const LASSO_RESULT& lasso);
    bool OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST request);

    // ---- save ----
    // Renders the full-size result through the worker (the target size when given), with
    // the design's frame and watermarks when one is given (the worker reads it alone while
    // the job runs: pass a copy). `missing` receives the design's pictures that no longer
    // load and were drawn as the placeholder.
    bool RenderOutputImage(CImageDataInfo& output, const SIZE* target,
                           const WatermarkFrame::WF_SETTINGS* design = nullptr,
                           const WatermarkFrame::FILE_INFO* info = nullptr, std::vector<std::wstring>* missing = nullptr);
    // Renders and writes the result; reports errors itself. True when written.
    // The options' width and height give the output size (0: the image's own).
    bool SaveImage(const std::wstring& path, const ::SAVE_OPTIONS& options);
    // Save (102): in place where the format allows, else SaveImageAs.
    void SaveImageCommand();
    // Save as (103).
    void SaveImageAs();
    // The options of an in-place save of the opened file.
    ImageFile::SAVE_OPTIONS InPlaceOptions() const;
    // The name proposed by save as: prefix-title-suffix.
    std::wstring ProposedName() const;

    // The folder of a path (up to its last '/'), and the file name without extension.
    static std::wstring FolderOfPath(const std::wstring& path);
    static std::wstring TitleOfPath(const std::wstring& path);
    // Whether a file of this pixel format is saved in place with 16 bits per channel
    // (by bits per channel, not per pixel: an RGB565 file has 16 bits per pixel).
    static bool HasSixteenBitChannels(const GUID& pixel_format);
    // The file-open filter check: the extension is one of the supported formats'.
    static bool IsSupportedExtension(const std::wstring& path);

    // The modified mark (a tool's work not yet in the history sets it too).
    void SetModified(bool on);

private:
    // StepHistory in the watermark step.
    void StepWatermarkHistory(int64_t n);
    // Rebuilds the develop source from the edited image.
    bool RebuildDevelopSource();
    // The develop source follows an edit of the pixels in `area` only: a copy with the
    // area rebuilt from the edited image.
    bool RefreshDevelopArea(const RECT& area);
    // The develop source turned or flipped as the image operation (or its inverse) did.
    bool TransformDevelopSource(int operation, bool inverse);
    // The develop source follows a move through the history from record `from` to `to`
    // when every image step between is a turn or a flip; false: it must be rebuilt.
    bool FollowWithDevelopSource(int64_t from, int64_t to);
    void RefreshHistograms();
    // The working mask values: the defaults, or the current mask's chosen effect.
    void ResetWorkingMask();
    void LoadWorkingMask();
    // The current mask's region feathered by the radius in the before image's space;
    // null when there is no region or the worker made none.
    std::shared_ptr<CSelectedRegion> FeatherCurrentRegion(double radius);
    // Posts a region job to the worker and waits; the region when the job made one.
    std::shared_ptr<CSelectedRegion> RunRegionJob(UINT message, WPARAM wParam, const void* request,
                                                  std::shared_ptr<CSelectedRegion> region, int steps);
    bool HasMetadataEdits() const;
    // Names the design's pictures that were drawn as the placeholder; true when the user
    // saves all the same.
    bool ConfirmMissingPictures(const std::vector<std::wstring>& paths);
    // Writes the pending metadata edits into a saved JPEG or TIFF: 0 or the error code.
    int WriteMetadataEdits(const std::wstring& path, const ImageFile::SAVE_OPTIONS& options);

    // Fills the opened develop source from the opened image when the open left it
    // unfilled; true when it holds its pixels.
    bool FillOpenedDevelop() const;
    // The develop source is the opened one and still unfilled.
    bool DevelopSourceUnfilled() const;

    std::weak_ptr<CImageDataInfo> opened_image_;       // the edited image as opened
    std::shared_ptr<CImageDataInfo> opened_develop_;  // and its develop source
    mutable bool opened_develop_unfilled_ = false;
    RAW_TONE_DATA opened_tone_;  // the tone tables that fill it
    // The opened develop source at about 131072 pixels, for the white balance: made on the
    // first use, since most photos never ask for it.
    mutable std::shared_ptr<CImageDataInfo> small_copy_;
    IDocumentUi& ui_;
    EditorSettings& settings_;
};

}  // namespace LVCTRL
