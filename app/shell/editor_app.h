// The editor's application: CLumivueApp with the editor's main window, its shortcuts per
// edit step, its commands, the hand-over from a later start, and the document. It is
// the editing panels' host (IEditorHost) and the document's windows (IDocumentUi).
#pragma once

#include <memory>

#include "app/window/command_ids.h"
#include "app/document/document.h"
#include "app/render/live_histogram.h"
#include "app/shell/lumivue_app.h"
#include "app/toolset/mask_brush.h"
#include "app/document/memory_shortage.h"
#include "app/toolset/regional_tool_set.h"
#include "app/toolset/tool_set.h"
#include "app/jobs/work_thread.h"
#include "app/jobs/worker_wait.h"
#include "editor/panels/editor_host.h"
#include "editor/presets/global_preset_manager.h"
#include "utils/wic_wrappers.h"

namespace LVCTRL {

// Posted when Undo and Redo may have changed hands (a tool came on or off, or the liquify
// tool's stroke states changed): the buttons and menus follow once the tool is done.
inline constexpr UINT WM_LV_APP_TOOL_STATE = 0x475;
// Posted by the main image window's render thread when a live frame's histogram is ready.
inline constexpr UINT WM_LV_APP_LIVE_HISTOGRAM = 0x476;

class CBatchProcessDlg;
class CHelpDlg;
class CMainWnd;
class CWatermarkPresetHost;

class CZNLumivueApp : public CLumivueApp,
                      public IEditorHost,
                      public IDocumentUi,
                      public IToolSetHost,
                      public IRegionalToolHost {
public:
    std::vector<std::wstring> open_requests;  // every path an open was asked for, in order
    CWorkThread worker;
    CWorkerWait worker_wait;
    std::unique_ptr<CEditorDocument> document;
    std::unique_ptr<GlobalPresetManager> preset_manager;  // the built-in and the user's global presets
    // The editor as the watermark preset manager sees it (while the main window exists).
    std::unique_ptr<CWatermarkPresetHost> wm_preset_host;
    // The on-image tools: made first when the main window is built, gone after it.
    std::unique_ptr<CEditorToolSet> tool_set;
    // The regional step's mask tools, made and gone with the global step's.
    std::unique_ptr<CRegionalToolSet> regional_tools;
    // The regional step's mask brush (made and gone with the tool set).
    std::unique_ptr<CMaskBrushTool> mask_brush;
    // One colour picker, colour slider and pixel sampler per image window of the display
    // area, which the panels lend out (made on first use; they outlive the windows).
    struct PickerTools;
    std::shared_ptr<PickerTools> picker_tools;
    // A navigator and a pixel readout per image window of the display area, attached
    // while the windows live (editor_app_view_tools.cpp).
    struct ViewTools;
    std::shared_ptr<ViewTools> view_tools;
    // Frees undo-history memory when an allocation fails (while the main window exists).
    std::unique_ptr<CMemoryShortage> memory_shortage;
    std::unique_ptr<CMainWnd> main_window;
    // The working profile's colour context, which the image windows manage colour from
    // (made on first use).
    mutable CWICColorContext working_context;
    // Test-only (automation): the path the next file dialog returns instead of showing.
    std::wstring scripted_file_path;
    // The histograms of a gesture's live frames.
    CLiveHistogram live_histogram;

    CZNLumivueApp();
    ~CZNLumivueApp() override;

    bool HasBatchProcessing() override { return true; }
    void OnAppCommand(WORD id) override;
    bool ActivateFromSecondInstance(const std::vector<std::string>& args) override;
    CWorkThread* GetWorkThread() override { return &worker; }
    bool ShouldShowSharePrompt() override;
    bool CreateMainWindow() override;
    void DestroyMainWindow() override;
    void BuildAcceleratorTable() override;
    void OnThreadMessage(const MSG& msg) override;
    void CollectSettings() override;
    // Also not while a job runs on the worker.
    bool MainWindowUsable() const override;

    // Opens the photo at the path (an empty path asks with the open dialog).
    // from_browser: the browser asked, so it is not moved to the photo again.
    void OpenImageFile(const std::wstring& path, bool from_browser = false);
    // Whether the main window may close: asks about unsaved changes (Yes saves).
    bool ConfirmCloseDocument();
    void CloseImage();
    int EditStep() const { return document->edit_step; }

    // ---- masks (editor_app_masks.cpp) ----
    // Command 243: asks for the feather radius, then feathers the current mask.
    void FeatherRadiusCommand();
    // The mask overlay on or off: the mask panel shows the switch, the view re-renders.
    void ToggleMaskOverlay();
    // What the gradient, lasso and quick-selection tools hand over once a region is drawn.
    bool OnGradientCreated(const GRADIENT_MASK_REQUEST& gradient) override;
    bool OnLassoCreated(const LASSO_RESULT& lasso) override;
    bool OnQuickSelectCreated(int mode, QUICKSELECT_MASK_REQUEST request) override;

    // ---- IEditorHost ----
    GlobalAdjustments& WorkingSettings() override { return document->settings; }
    RegionalAdjustments& WorkingRegional() override { return document->working_mask; }
    void AddGlobalHistoryStep(int operation, const std::wstring& text) override;
    void AddRegionalHistoryStep(int operation, const std::wstring& text) override;
    void AddWhiteBalanceHistoryStep(int operation) override;
    void StepHistory(int64_t n) override;
    const ISingleSelectList* EditHistory() const override;
    const ISingleSelectList* WatermarkHistory() const override { return &document->wm_history; }
    void BeginLivePreview() override;
    void UpdateLivePreview() override;
    void EndLivePreview() override;
    void RenderMainView() override;
    void RenderWatermarkView() override {}
    void RefreshPreview(int flag) override;
    const ImageProcess::HISTOGRAM& CurveHistogram() const override;
    bool ComputeDevelopImage(CImageDataInfo& target, const CImageDataInfo& source, uint32_t stage_mask, double scale,
                             int x, int y) override;
    CImageDataInfo* SourceImage() override;
    CImageDataInfo* UneditedImage() override;
    const RAW_TONE_DATA* RawToneData() const override;
    const CWICColorContext* WorkingColorContext() const override;
    void RenderEditorImage(CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source, double scale, int x,
                           int y, CImageDataInfo* full_source) override;
    void SetMainViewRenderPriority(int priority) override;
    // ---- the panels' picker tools (editor_app_pickers.cpp) ----
    // Command 238: the basic block's white-balance picker on or off, while that block is on.
    void WhiteBalancePickerCommand();
    void AttachTargetedTools(CWnd* owner) override;
    void RemoveTargetedTools() override;
    bool TargetedSample(LPARAM tool, double rgb[3], POINT& point) override;
    void AttachPixelPickers(CWnd* owner, PixelReceiver receiver) override;
    void RemovePixelPickers() override;
    void DetachPickerTools() override;
    void SwitchOffOtherTools(UINT command) override { CLumivueApp::SwitchOffOtherTools(static_cast<WORD>(command)); }
    void AttachColorPickers(CWnd* owner) override;
    void RemoveColorPickers() override;
    bool PickedWhiteBalance(LPARAM tool, int& temp, int& tint) override;
    bool IsToolOn(UINT command) const override;
    bool LiquifyHasChanges() const override;
    int CurrentStep() const override { return document->edit_step; }
    bool DocumentModified() const override { return document->modified; }
    int SwitchEditStep(int step) override { return document->SwitchEditStep(step); }
    void SendCommand(UINT command) override;
    void ResetAllAdjustments() override;
    void ApplyAdjustmentsToImage() override { document->ApplyAdjustmentsToImage(); }
    bool NewVersionText(std::wstring& text) override;
    void OpenDownloadPage() override;
    void RedrawImageViews() override;
    bool ApplyGlobalPreset(const GlobalPreset& preset) override;
    void OpenWebPage(const std::wstring& page_keyword) override;
    bool RenderPresetPreview(const CImageDataInfo& source, const void* develop_block, double scale,
                             const GlobalAdjustments& settings, int autoWB, CImageDataInfo& out) override;
    int PanelState(int index) const override;
    void SetPanelState(int index, int expanded) override;
    EDIT_STATE* CurrentEditState() override {
        return document->history.GetCount() > 0 ? &document->history.current_state : nullptr;
    }
    // The document's mask steps (editor_app_masks.cpp).
    void UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region, const std::wstring& text) override;
    int MaskOverlayShown() const override { return document->bridge.MaskOverlay(); }
    void SetMaskOverlayShown(int shown) override { document->bridge.SetMaskOverlay(shown); }
    // Pending merge: the map moves beside the global preset manager.
    std::map<std::wstring, RegionalPreset, PresetNameLess>& RegionalPresets() override;
    std::wstring RegionalPresetFolder() const override { return folders.userRegionalPresetsFolder; }
    std::wstring BuiltinRegionalPresetFolder() const override { return folders.builtinRegionalPresetsFolder; }
    IMGWND_TOOL::CPairBrushTool* MaskBrushTool() override { return mask_brush.get(); }

    // ---- IDocumentUi ----
    int MessageBox(const std::wstring& text, UINT type, int* dont_ask) override;
    bool ChooseOpenFile(std::wstring& path, const std::wstring& folder) override;
    int ChooseSaveOptions(::SAVE_OPTIONS& options, std::string& profile_name, SIZE image_size) override;
    bool ChooseSaveFile(std::wstring& path, int format_index, const std::wstring& name,
                        const std::wstring& folder) override;
    bool RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned wait_ms) override;
    void SwitchOffTools() override { CLumivueApp::SwitchOffOtherTools(0); }
    bool LeaveToolsForHistory() override;
    void DocumentChanged(unsigned what) override;
    void AddToRecentFiles(const std::wstring& path) override { AddToRecentFileList(path); }

    // ---- IToolSetHost ----
    CImageWnd* MainImageWnd() override;
    void RunImageOperation(IMAGE_OPERATION_REQUEST& request) override;
    void ForceSingleView(int on) override;
    void ToolStateChanged() override;
    void MarkModified() override;

    // Undo (200) and Redo (201): the liquify tool's own while it is on and holds two
    // stroke states, else a step through the history.
    void UndoRedo(WORD id);

    // ---- IRegionalToolHost (and MainImageWnd above) ----
    CRightPanel_Regional* RegionalPage() override;

    // A watermark change was recorded: the document is modified, the bars follow (nothing
    // without a photo, nothing while one is being handled).
    void WatermarkChanged();
    // The watermark history's current design was replaced as a whole (a step recorded
    // from outside the panels): the canvas and the panels follow it.
    void WatermarkModelReplaced();
    // The canvas follows the step: the photo and the design while the watermark step is
    // on, nothing (no render thread) otherwise.
    void FollowWatermarkStep();
    // The frame panels keep their folder in the settings and ask for pictures as the
    // open command does (the automation's scripted path included).
    void BindWatermarkPanels();

    // Resize (210): the dialog from the last confirmed parameters, then the resize.
    void ResizeCommand();

    // File > Batch (105): the batch dialog with these files (or the list it kept), then
    // its settings into batch.xml (batch_command.cpp).
    void BatchCommand(const std::vector<std::wstring>* files);
    CBatchProcessDlg& BatchDialog();
    std::unique_ptr<CBatchProcessDlg> batch_dialog;  // made on first use, kept between runs

    // ---- metadata (metadata_commands.cpp) ----
    // View > Metadata (314): the open photo's metadata, whose edits its next save writes.
    void EditImageMetadataCommand();
    // The metadata dialog over the files (those that cannot be read are named), writing
    // into them.
    void EditMetadataCommand(const std::vector<std::wstring>& paths);
    struct ImageMetadata;
    std::shared_ptr<ImageMetadata> image_metadata;

    // F1 and the start-up request: the help and tips dialog.
    void OnShowTips();
    bool TipsShown() const;
    void ShowAbout();

private:
    // The metadata presets folder and the history file, for the metadata dialogs.
    void PrepareMetadataEditing();
    // The tool set with its settings, preview stages and help sections (first of the
    // main window's parts).
    void CreateImageWndTools();
    // The navigators and pixel readouts onto the display area's windows.
    void AttachViewTools();
    // Switches the tool command's tool on or off and records which tools are on.
    void ToggleTool(WORD id);
    // The document's images into the display area (or none).
    void ShowDocumentImages();
    // The bridge brought up to date and the main image window's preview begun.
    void BeginMainView();
    // A frame of the main image window was rendered (its render thread).
    void OnMainViewFrame(const CImageDataInfo& frame);
    // The newest live histogram into the panels (UI thread).
    void ShowLiveHistogram();
    // The navigators' picture: the histogram preview developed as the photo is edited.
    bool DevelopNavigatorPicture(CImageDataInfo& picture);
    // The panels' histograms: after the curves, and the curves block's before them.
    void ShowHistograms(const ImageProcess::HISTOGRAM& after, const ImageProcess::HISTOGRAM& before);

    std::unique_ptr<CHelpDlg> help_dialog_;
    // An open dialog of the formats (or the automation's scripted path).
    bool ChooseFile(std::wstring& path, const std::wstring& folder, UINT format_mask);
    bool wm_change_handling_ = false;
    // Panels: the left and right bars (312) or all four (313) shown or hidden together.
    void TogglePanels(bool all);
    // The clipping commands: both image windows and the histograms' toggles show the flags.
    void SetClipping(int flags);
};

}  // namespace LVCTRL
