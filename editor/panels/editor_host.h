// What the editing panels ask of the application that owns them: its working records,
// its history steps, its image windows' live preview, its tools and its commands. The
// application implements it; the panels hold only a pointer to it. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "editor/global_adjustments.h"
#include "editor/regional_adjustments.h"
#include "platform/window/wnd_types.h"
#include "ui/controls/single_select_list.h"

class CWnd;
class GlobalPreset;
class RegionalPreset;
struct PresetNameLess;
struct EDIT_STATE;
class CSelectedRegion;
class CImageDataInfo;
class CWICColorContext;
struct RAW_TONE_DATA;
struct PIXEL_INFO;
namespace ImageProcess {
struct HISTOGRAM;
}
namespace LVCTRL {
class CImageWnd;
namespace IMGWND_TOOL {
class CPairBrushTool;
}
}

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    // The working records the panels write while the user drags (the render thread
    // copies them under their locks).
    virtual GlobalAdjustments& WorkingSettings() = 0;
    virtual RegionalAdjustments& WorkingRegional() = 0;

    // One history step from the working record, with the operation's number and the
    // row's value text; the application refreshes the histogram, marks the document
    // modified and updates the history panel and the top bar.
    virtual void AddGlobalHistoryStep(int operation, const std::wstring& text) = 0;
    virtual void AddRegionalHistoryStep(int operation, const std::wstring& text) = 0;
    // A global step whose text is the working temperature and tint.
    virtual void AddWhiteBalanceHistoryStep(int operation) = 0;
    // -1 undo, -2 redo, else a jump to record n; the application checks the move.
    virtual void StepHistory(int64_t n) = 0;
    // The edit history and the watermark history (null while there is none).
    virtual const ISingleSelectList* EditHistory() const = 0;
    virtual const ISingleSelectList* WatermarkHistory() const = 0;

    // The live preview of the main image window (each does nothing in the wrong state).
    virtual void BeginLivePreview() = 0;
    virtual void UpdateLivePreview() = 0;
    virtual void EndLivePreview() = 0;
    // One live-preview cycle on the main image window, and on the watermark step's image
    // window, each only while it holds an image.
    virtual void RenderMainView() = 0;
    virtual void RenderWatermarkView() = 0;
    // The histograms and navigator from the preview (flag 1), then the step's panels.
    virtual void RefreshPreview(int flag) = 0;
    // One live-preview cycle on the main image window and on the details view, each only
    // while it holds an image.
    virtual void RedrawImageViews() = 0;
    // The histogram of the photo developed without the tone curves and the detail stage
    // (empty without a photo).
    virtual const ImageProcess::HISTOGRAM& CurveHistogram() const = 0;
    // Develops source into target with a copy of the working record, only the stages
    // whose bits stage_mask sets, at scale, the target placed at (x, y) in the photo.
    virtual bool ComputeDevelopImage(CImageDataInfo& target, const CImageDataInfo& source, uint32_t stage_mask,
                                     double scale, int x, int y) = 0;
    // The photo the main image window shows (its source), the opened image, the tone
    // tables of its display copy (null for none) and the working colour profile; null
    // without a photo.
    virtual CImageDataInfo* SourceImage() = 0;
    virtual CImageDataInfo* UneditedImage() = 0;
    virtual const RAW_TONE_DATA* RawToneData() const = 0;
    virtual const CWICColorContext* WorkingColorContext() const = 0;
    // The editor's render function of image windows (any thread; see RenderCallback).
    virtual void RenderEditorImage(LVCTRL::CImageWnd* wnd, CImageDataInfo* destination, CImageDataInfo* source,
                                   double scale, int x, int y, CImageDataInfo* full_source) = 0;
    // The render-thread priority of the main image window's next live preview.
    virtual void SetMainViewRenderPriority(int priority) = 0;

    // Tools of the image windows.
    virtual void DetachPickerTools() = 0;
    // Every active tool off but the one of this command (0: all).
    virtual void SwitchOffOtherTools(UINT command) = 0;
    // The colour-picker tools attached to the display area's image windows, reporting to
    // owner; or removed from them.
    virtual void AttachColorPickers(CWnd* owner) = 0;
    virtual void RemoveColorPickers() = 0;
    // Temperature and tint that neutralise the colour a picker tool sampled; false when
    // the tool has none.
    virtual bool PickedWhiteBalance(LPARAM tool, int& temp, int& tint) = 0;
    // The targeted-adjustment tools attached to the display area's image windows,
    // reporting to owner (notices 101-104); or removed from them. The colour (0..1,
    // red, green, blue) and image point a tool sampled at its press; false without one.
    virtual void AttachTargetedTools(CWnd* owner) = 0;
    virtual void RemoveTargetedTools() = 0;
    virtual bool TargetedSample(LPARAM tool, double rgb[3], POINT& point) = 0;
    // The pixel-info picker tools attached to the display area's image windows, owned by
    // owner and reporting every pointer move and click to receiver; or removed.
    using PixelReceiver = std::function<void(const PIXEL_INFO* info, int width, int height, bool click)>;
    virtual void AttachPixelPickers(CWnd* owner, PixelReceiver receiver) = 0;
    virtual void RemovePixelPickers() = 0;
    // The tool-state map's entry of a tool command, and the liquify tool's strokes not yet
    // applied.
    virtual bool IsToolOn(UINT command) const = 0;
    virtual bool LiquifyHasChanges() const = 0;

    // -1 no image, 0 global, 1 regional, 2 watermark.
    virtual int CurrentStep() const = 0;
    virtual bool DocumentModified() const = 0;
    // The previous step; nothing happens when the step is current.
    virtual int SwitchEditStep(int step) = 0;
    // A command as the main frame receives it (WM_COMMAND).
    virtual void SendCommand(UINT command) = 0;
    virtual void ResetAllAdjustments() = 0;
    virtual void ApplyAdjustmentsToImage() = 0;
    // The text of the new-version link once the check has found a newer version.
    virtual bool NewVersionText(std::wstring& text) = 0;
    virtual void OpenDownloadPage() = 0;

    // Global presets: applies one to the working record as one history step (true when
    // the settings changed); renders a thumbnail: `settings` alone (not the photo's own
    // adjustments) developed at `scale` from `source`, a working image of the photo whose
    // develop block is given, into `out` as 8-bit BGR display pixels of the source's
    // size (autoWB: the photo's automatic white balance). Any thread; false on failure.
    virtual bool ApplyGlobalPreset(const GlobalPreset& preset) = 0;
    // Opens the application's web page of that keyword in the browser (failures ignored).
    virtual void OpenWebPage(const std::wstring& page_keyword) = 0;
    virtual bool RenderPresetPreview(const CImageDataInfo& source, const void* develop_block, double scale,
                                     const GlobalAdjustments& settings, int autoWB, CImageDataInfo& out) = 0;

    // ---- the regional step ----
    // The history's current edit state (the masks, the current mask, the chosen effect),
    // which the mask panels read and the history changes; null while it holds no record.
    virtual EDIT_STATE* CurrentEditState() = 0;
    // Every change of the mask list or of the current mask's region, by its history
    // operation (74 new, 75 remove all, 76 delete, 77 rename to text, 78 feather, 79 the
    // region replaced by `region`, 80 hide, 81 show): the application records the step,
    // resets or reloads the working mask values and refreshes the step's panels.
    virtual void UpdateRegionMask(int operation, std::shared_ptr<CSelectedRegion> region,
                                  const std::wstring& text) = 0;
    // Whether the current mask shows as an overlay on the image.
    virtual int MaskOverlayShown() const = 0;
    virtual void SetMaskOverlayShown(int shown) = 0;
    // The regional presets (keyed by file name) and their folders: the user's, and the
    // built-in one of the install folder.
    virtual std::map<std::wstring, RegionalPreset, PresetNameLess>& RegionalPresets() = 0;
    virtual std::wstring RegionalPresetFolder() const = 0;
    virtual std::wstring BuiltinRegionalPresetFolder() const = 0;
    // The mask brush tool (null while the application has none).
    virtual LVCTRL::IMGWND_TOOL::CPairBrushTool* MaskBrushTool() = 0;

    // The saved expanded state of the right panel's blocks (0 the navigator, 1-8 the
    // sub-panels).
    virtual int PanelState(int index) const = 0;
    virtual void SetPanelState(int index, int expanded) = 0;
};
