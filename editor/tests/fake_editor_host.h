// A recording stand-in for the application that owns the editing panels: it keeps the
// working records and a real edit history over a small generated photo, logs every call
// the panels make, and steps the history (undo, redo, jumps) as the application does.
// The panel tests and the gallery's editor page drive the panels through it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/panels/editor_host.h"
#include "editor/presets/global_preset_manager.h"
#include "imageview/tools/pair_brush_tool.h"
#include "imageprocess/histogram.h"
#include "imageprocess/image_buffer.h"

class FakeEditorHost : public IEditorHost {
public:
    GlobalAdjustments settings;
    RegionalAdjustments regional;
    CHistory history;
    std::vector<std::string> log;  // "begin", "update", "end", "refresh", "step 24 +1.00", "command 239" ...
    int live_updates = 0;
    int refreshes = 0;
    int step = 0;  // the application's current step
    bool modified = false;
    bool liquify_on = false, liquify_changes = false;
    bool has_new_version = false;
    // The navigator starts closed, so the blocks below it stand where the pages expect them.
    int panel_states[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    int picked_temp = 0, picked_tint = 0;
    bool picker_has_sample = true;
    // What the targeted-adjustment tool sampled at its press (none when unset).
    bool targeted_has_sample = true;
    double targeted_rgb[3] = {0.5, 0.5, 0.5};
    POINT targeted_point{3, 4};
    // The fake develop multiplies every sample by this gain (clamped) and remembers its
    // last stage mask and position.
    double develop_gain = 1.0;
    uint32_t develop_mask = 0;
    POINT develop_at{-1, -1};
    ImageProcess::HISTOGRAM curve_histogram;
    // The photo the image windows show (a gradient; null without a photo).
    std::shared_ptr<CImageDataInfo> photo;
    PixelReceiver pixel_receiver;
    std::atomic<int> editor_renders{0};
    // Called after every change of the history or of the working records it makes.
    std::function<void()> on_history_changed;

    // Opens a small generated photo (one record) unless asked not to.
    explicit FakeEditorHost(bool open_photo = true);

    GlobalAdjustments& WorkingSettings() override { return settings; }
    RegionalAdjustments& WorkingRegional() override { return regional; }
    void AddGlobalHistoryStep(int operation, const std::wstring& text) override;
    void AddRegionalHistoryStep(int operation, const std::wstring& text) override;
    void AddWhiteBalanceHistoryStep(int operation) override;
    void StepHistory(int64_t n) override;
    const ISingleSelectList* EditHistory() const override { return &history; }
    const ISingleSelectList* WatermarkHistory() const override { return nullptr; }
    void BeginLivePreview() override { log.push_back("begin"); }
    void UpdateLivePreview() override { ++live_updates; }
    void EndLivePreview() override { log.push_back("end"); }
    void RenderMainView() override { log.push_back("render main"); }
    void RenderWatermarkView() override { log.push_back("render watermark"); }
    void RefreshPreview(int flag) override;
    void RedrawImageViews() override { log.push_back("redraw views"); }
    const ImageProcess::HISTOGRAM& CurveHistogram() const override { return curve_histogram; }
    bool ComputeDevelopImage(CImageDataInfo& target, const CImageDataInfo& source, uint32_t stage_mask, double scale,
                             int x, int y) override;
    CImageDataInfo* SourceImage() override { return photo.get(); }
    CImageDataInfo* UneditedImage() override { return photo.get(); }
    const RAW_TONE_DATA* RawToneData() const override { return nullptr; }
    const CWICColorContext* WorkingColorContext() const override { return nullptr; }
    // Copies the photo's pixels at (x, y) into the destination (any thread).
    void RenderEditorImage(LVCTRL::CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source, double scale,
                           int x, int y, CImageDataInfo* full_source) override;
    void SetMainViewRenderPriority(int priority) override { log.push_back("main priority " + std::to_string(priority)); }
    void DetachPickerTools() override { log.push_back("detach pickers"); }
    void SwitchOffOtherTools(UINT command) override { log.push_back("tools off " + std::to_string(command)); }
    void AttachColorPickers(CWnd*) override { log.push_back("attach pickers"); }
    void RemoveColorPickers() override { log.push_back("remove pickers"); }
    void AttachTargetedTools(CWnd*) override { log.push_back("attach targeted"); }
    void RemoveTargetedTools() override { log.push_back("remove targeted"); }
    bool TargetedSample(LPARAM tool, double rgb[3], POINT& point) override;
    void AttachPixelPickers(CWnd*, PixelReceiver receiver) override {
        log.push_back("attach pixel pickers");
        pixel_receiver = std::move(receiver);
    }
    void RemovePixelPickers() override {
        log.push_back("remove pixel pickers");
        pixel_receiver = nullptr;
    }
    bool PickedWhiteBalance(LPARAM, int& temp, int& tint) override;
    bool IsToolOn(UINT command) const override {
        return (command == 221 && liquify_on) || (command == 223 && brush_on);
    }
    bool LiquifyHasChanges() const override { return liquify_changes; }
    int CurrentStep() const override { return step; }
    bool DocumentModified() const override { return modified; }
    int SwitchEditStep(int new_step) override;
    void SendCommand(UINT command) override;
    // In the regional step, the working mask values back to their defaults as one step
    // (nothing when they are); logged as "reset" in every step.
    void ResetAllAdjustments() override;
    void ApplyAdjustmentsToImage() override { log.push_back("apply"); }
    bool NewVersionText(std::wstring& text) override;
    void OpenDownloadPage() override { log.push_back("download page"); }
    bool ApplyGlobalPreset(const GlobalPreset& preset) override;
    void OpenWebPage(const std::wstring& page) override { log.push_back("web page " + std::string(page.begin(), page.end())); }
    bool RenderPresetPreview(const CImageDataInfo& source, const void* develop_block, double scale,
                             const GlobalAdjustments& preset_settings, int autoWB, CImageDataInfo& out) override;
    int PanelState(int index) const override { return index >= 0 && index < 10 ? panel_states[index] : 0; }
    void SetPanelState(int index, int expanded) override {
        if (index >= 0 && index < 10) panel_states[index] = expanded;
    }

    // The regional step: the masks live in the history's state; every mask operation is
    // logged ("mask 74 text") and recorded as the application records it.
    int mask_overlay = 1;
    RegionalPresetMap regional_presets;
    std::wstring regional_folder, builtin_regional_folder;
    EDIT_STATE* CurrentEditState() override { return history.GetCount() > 0 ? &history.current_state : nullptr; }
    void UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region, const std::wstring& text) override;
    int MaskOverlayShown() const override { return mask_overlay; }
    void SetMaskOverlayShown(int shown) override {
        mask_overlay = shown;
        log.push_back("overlay " + std::to_string(shown));
    }
    RegionalPresetMap& RegionalPresets() override { return regional_presets; }
    std::wstring RegionalPresetFolder() const override { return regional_folder; }
    std::wstring BuiltinRegionalPresetFolder() const override { return builtin_regional_folder; }
    // Made by the tests that paint; 223 counts as on while `brush_on` is set.
    std::unique_ptr<LVCTRL::IMGWND_TOOL::CPairBrushTool> brush_tool;
    bool brush_on = false;
    LVCTRL::IMGWND_TOOL::CPairBrushTool* MaskBrushTool() override { return brush_tool.get(); }
    // The working mask values from the current mask's chosen effect.
    void LoadWorkingMask();

    // The log entries that start with the prefix.
    std::vector<std::string> Entries(const std::string& prefix) const;

private:
    void Changed();
};
