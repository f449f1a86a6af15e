// The application as the editing panels' host and as the document's windows: each call
// goes to the document, and each change of the document reaches the caption, the
// panels, the top bar and the shortcuts.
#include <algorithm>

#include "app/shell/editor_app.h"
#include "app/document/global_preset_apply.h"
#include "app/shell/main_wnd.h"
#include "app/dialogs/version_check.h"
#include "app/dialogs/web_pages.h"
#include "editor/history_operations.h"
#include "editor/presets/adjustment_preset.h"
#include "editor/presets/global_preset_manager.h"
#include "imageprocess/color_transform.h"
#include "imageprocess/builtin_profiles.h"
#include "platform/thread/message_queue.h"
#include "platform/thread/system_info.h"
#include "platform/window/cursors.h"
#include "ui/controls/save_options_dialog.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/message_box.h"

namespace LVCTRL {

// ---- IEditorHost ----

void CZNLumivueApp::AddGlobalHistoryStep(int operation, const std::wstring& text) {
    document->AddGlobalHistoryStep(operation, text);
}

void CZNLumivueApp::AddRegionalHistoryStep(int operation, const std::wstring& text) {
    document->AddRegionalHistoryStep(operation, text);
}

void CZNLumivueApp::AddWhiteBalanceHistoryStep(int operation) { document->AddWhiteBalanceHistoryStep(operation); }

void CZNLumivueApp::StepHistory(int64_t n) { document->StepHistory(n); }

void CZNLumivueApp::WatermarkModelReplaced() { DocumentChanged(DOC_CHANGE_WATERMARK | DOC_CHANGE_HISTORY); }

void CZNLumivueApp::BindWatermarkPanels() {
    WatermarkFrame::WF_PANEL_SETTINGS bound;
    bound.last_frame_image_folder = &settings.editor.lastFrameImageFolder;
    bound.last_shadow_values = settings.editor.shadowSliders;
    bound.last_wm_image_folder = &settings.editor.lastWatermarkImageFolder;
    bound.choose_picture = [this](std::wstring& path, const std::wstring& folder) {
        return ChooseFile(path, folder, FORMAT_MASK_JPEG | FORMAT_MASK_PNG | FORMAT_MASK_BMP);
    };
    WatermarkFrame::WFBindPanelSettings(bound);
}

namespace {

// The preset preview draws on the canvas's photo: it follows when that photo came or went.
struct CWMPreviewRefresh {
    WatermarkFrame::CWMPreviewPanel& preview;
    const WatermarkFrame::CWFCanvas& canvas;
    const bool had_photo = canvas.WorkingPhoto().IsValid(true);
    ~CWMPreviewRefresh() {
        if (canvas.WorkingPhoto().IsValid(true) != had_photo) preview.UpdateHeight();
    }
};

}  // namespace

void CZNLumivueApp::FollowWatermarkStep() {
    if (!main_window) return;
    WatermarkFrame::CWFCanvas& canvas = main_window->wm_canvas;
    CEditorDocument& doc = *document;
    CWMPreviewRefresh preview_refresh{main_window->left_panel.watermark.preview, canvas};
    if (doc.edit_step != 2 || !doc.develop_source) {
        if (canvas.WorkingPhoto().IsValid(true)) canvas.Clear();
        return;
    }
    if (!canvas.WorkingPhoto().IsValid(true)) {
        WatermarkFrame::FILE_INFO info;
        WatermarkFrame::WFFillFileInfo(info, doc.file, nullptr, &doc.metadata_edits);
        canvas.SetFileInfo(info);
        main_window->left_panel.watermark.preview.file_info = info;
        // Developed from the photo the save develops: the develop source is the main
        // view's picture buffer (finished tones, rewritten by its renders), and a second
        // develop over it tones the photo twice.
        const CImageDataInfo* full = doc.history.current_state.working_image.get();
        if (!full || !full->IsValid(true)) return;
        const auto develop = [&doc, full](CImageDataInfo& target, const CImageDataInfo& source, double scale) {
            DEVELOP_RENDER_OPTIONS options;
            options.full_image = full;
            return doc.bridge.ComputeDevelopImage(target, source, nullptr, nullptr, DEVELOP_KIND_ALL, &options, scale,
                                                  0, 0);
        };
        if (const auto* working = ImageProcess::ColorProfile::GetCameraRgbProfile())
            canvas.SetPhoto(*full, *working, develop);
    }
    canvas.OnModelChanged();
}

void CZNLumivueApp::WatermarkChanged() {
    if (wm_change_handling_ || !document->IsOpen()) return;
    wm_change_handling_ = true;
    document->SetModified(true);
    DocumentChanged(DOC_CHANGE_CAPTION);
    wm_change_handling_ = false;
}

// A gesture's live preview: the mask overlay stays off its frames, so that the user sees
// the effect being dragged; it returns in one frame once the gesture ends.
void CZNLumivueApp::BeginLivePreview() {
    live_histogram.Restart();
    document->bridge.SetMainWindowLivePreview(true);
    BeginMainView();
}

void CZNLumivueApp::UpdateLivePreview() {
    if (main_window) main_window->UpdateLivePreview();
}

void CZNLumivueApp::EndLivePreview() {
    if (main_window) main_window->EndLivePreview();
    document->bridge.SetMainWindowLivePreview(false);
    if (!document->IsOpen()) return;
    // The photo's own histograms again, in place of the last frame's (a step that follows
    // recomputes them).
    const EDIT_STATE& state = document->history.current_state;
    ShowHistograms(state.histogram1, state.histogram2);
    const CRenderBridge& bridge = document->bridge;
    if (bridge.EditStep() == 1 && bridge.MaskOverlay()) RenderMainView();
}

void CZNLumivueApp::RenderMainView() {
    BeginMainView();
    UpdateLivePreview();
    if (main_window) main_window->EndLivePreview();
}

void CZNLumivueApp::BeginMainView() {
    // The mask panel chooses the current mask and its effect in the edit state itself.
    if (document->IsOpen()) document->SyncBridge();
    if (main_window) main_window->BeginLivePreview();
}

void CZNLumivueApp::OnMainViewFrame(const CImageDataInfo& frame) {
    if (document->bridge.MainWindowInLivePreview() && live_histogram.OfferFrame(frame))
        platform::PostThreadMessage(platform::GetUiThreadId(), WM_LV_APP_LIVE_HISTOGRAM, 0, 0);
}

void CZNLumivueApp::ShowLiveHistogram() {
    // A frame that landed after its gesture ended is left out: the panels show the photo's
    // own histograms again.
    if (!document->IsOpen() || !document->bridge.MainWindowInLivePreview()) return;
    ImageProcess::HISTOGRAM after;
    if (!live_histogram.Take(after)) return;
    // The frame has been through the curves: the curves block keeps its histogram while
    // a curve is in use.
    ShowHistograms(after, document->bridge.CurvesInUse() ? document->history.current_state.histogram2 : after);
}

const ISingleSelectList* CZNLumivueApp::EditHistory() const {
    return document->IsOpen() ? &document->history : nullptr;
}

void CZNLumivueApp::RefreshPreview(int flag) {
    // During a gesture the histograms follow its frames (ShowLiveHistogram): no develop here.
    if (document->bridge.MainWindowInLivePreview()) return;
    if (flag && document->IsOpen()) {
        EDIT_STATE& state = document->history.current_state;
        if (state.preview_image && state.preview_image->IsValid(true))
            document->bridge.ComputeDevelopHistograms(*state.preview_image, state.histogram1, state.histogram2);
    }
    DocumentChanged(DOC_CHANGE_HISTOGRAM);
}

const ImageProcess::HISTOGRAM& CZNLumivueApp::CurveHistogram() const {
    return document->history.current_state.histogram2;
}

bool CZNLumivueApp::ComputeDevelopImage(CImageDataInfo& target, const CImageDataInfo& source, uint32_t stage_mask,
                                        double scale, int x, int y) {
    // The renderer places the target inside the source: a sample smaller than the photo
    // (the targeted tools' single pixel) is developed as an image of its own.
    if (x < 0 || y < 0 || x + target.width > source.width || y + target.height > source.height) x = y = 0;
    return document->bridge.ComputeDevelopImage(target, source, nullptr, nullptr, stage_mask, nullptr, scale, x, y);
}

CImageDataInfo* CZNLumivueApp::SourceImage() {
    return document->IsOpen() ? document->history.current_state.working_image.get() : nullptr;
}

CImageDataInfo* CZNLumivueApp::UneditedImage() {
    if (!document->IsOpen()) return nullptr;
    const EDIT_STATE& state = document->history.current_state;
    return state.before_image ? state.before_image.get() : state.working_image.get();
}

const RAW_TONE_DATA* CZNLumivueApp::RawToneData() const {
    return document->IsOpen() ? &document->history.current_state.develop.tone : nullptr;
}

const CWICColorContext* CZNLumivueApp::WorkingColorContext() const {
    if (working_context.IsEmpty())
        if (const auto* working = ImageProcess::ColorProfile::GetCameraRgbProfile()) working->InitColorContext(working_context);
    return working_context.IsEmpty() ? nullptr : &working_context;
}

void CZNLumivueApp::RenderEditorImage(CImageWnd*, CImageDataInfo* destination, CImageDataInfo* source, double scale,
                                      int x, int y, CImageDataInfo* full_source) {
    document->bridge.RenderEditorImage(destination, source, scale, x, y, full_source);
}

void CZNLumivueApp::SetMainViewRenderPriority(int priority) {
    if (main_window) main_window->SetRenderPriority(priority);
}

bool CZNLumivueApp::IsToolOn(UINT command) const {
    const auto it = tool_states.find(static_cast<WORD>(command));
    return it != tool_states.end() && it->second != 0;
}

void CZNLumivueApp::SendCommand(UINT command) {
    if (main_window && main_window->m_hWnd) main_window->SendMessage(WM_COMMAND, command, 0);
}

void CZNLumivueApp::ResetAllAdjustments() { document->ResetAdjustments(); }

bool CZNLumivueApp::NewVersionText(std::wstring& text) {
    return version_check && version_check->NewVersion(&text);
}

void CZNLumivueApp::OpenDownloadPage() {
    if (web_pages) web_pages->OpenDownloadPage();
}

void CZNLumivueApp::RedrawImageViews() { RenderMainView(); }

bool CZNLumivueApp::ApplyGlobalPreset(const GlobalPreset& preset) {
    const HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const bool applied = ApplyGlobalPresetToDocument(*document, preset);
    ::SetCursor(previous);
    // The right panel reloads and the views render the new record.
    if (applied) DocumentChanged(DOC_CHANGE_SETTINGS);
    return applied;
}

void CZNLumivueApp::OpenWebPage(const std::wstring& page_keyword) {
    if (web_pages) web_pages->OpenWebPage(page_keyword);
}

bool CZNLumivueApp::RenderPresetPreview(const CImageDataInfo& source, const void* develop_block, double scale,
                                        const GlobalAdjustments& settings, int, CImageDataInfo& out) {
    namespace cp = ImageProcess::ColorProfile;
    const cp::Profile* working = cp::GetCameraRgbProfile();
    if (!working || !source.IsValid(true)) return false;
    CImageDataInfo developed(source.width, source.height, source.channels, source.bytes_per_channel,
                             IMAGE_STORAGE_BUFFER);
    if (!developed.IsValid(true) ||
        !document->bridge.ComputeDevelopImage(developed, source, &settings,
                                              static_cast<const DEVELOP_BLOCK*>(develop_block), DEVELOP_KIND_ALL,
                                              nullptr, scale, 0, 0))
        return false;
    return out.Create(source.width, source.height, 3, 1) && cp::ConvertImageWithProfiles(out, developed, 0, 0, *working,
                                                             cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), nullptr,
                                                             nullptr);
}

int CZNLumivueApp::PanelState(int index) const {
    const auto& states = settings.editor.subPanelExpanded;
    return index >= 0 && static_cast<size_t>(index) < states.size() && states[index] ? 1 : 0;
}

void CZNLumivueApp::SetPanelState(int index, int expanded) {
    auto& states = settings.editor.subPanelExpanded;
    if (index >= 0 && static_cast<size_t>(index) < states.size()) states[index] = expanded != 0;
}

// Pending merge: the map moves beside the global preset manager, loaded at start-up.
RegionalPresetMap& CZNLumivueApp::RegionalPresets() {
    static RegionalPresetMap map;
    static const bool loaded = (LoadRegionalPresets(map, folders.userRegionalPresetsFolder, true), true);
    (void)loaded;
    return map;
}

// ---- IDocumentUi ----

int CZNLumivueApp::MessageBox(const std::wstring& text, UINT type, int* dont_ask) {
    return ShowMessageBox(text.c_str(), type, dont_ask);
}

bool CZNLumivueApp::ChooseFile(std::wstring& path, const std::wstring& folder, UINT format_mask) {
    if (!scripted_file_path.empty()) {
        path.swap(scripted_file_path);
        scripted_file_path.clear();
        return true;
    }
    return ShowOpenFileDialog(path, format_mask, folder.c_str());
}

bool CZNLumivueApp::ChooseOpenFile(std::wstring& path, const std::wstring& folder) {
    return ChooseFile(path, folder,
                      FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_PNG | FORMAT_MASK_BMP |
                          FORMAT_MASK_CAMERARAW);
}

namespace {

// The save options' output-size row: the size with the watermark step's frame added.
SIZE* FramedOutputSize(SIZE* out, int width, int height) {
    int w = width, h = height;
    WatermarkFrame::WFGetFramedSize(w, h);
    out->cx = w;
    out->cy = h;
    return out;
}

}  // namespace

int CZNLumivueApp::ChooseSaveOptions(::SAVE_OPTIONS& options, std::string& profile_name, SIZE image_size) {
    CSaveOptionsDlgEx dialog(main_window.get());
    // A probe photo tells whether the frame adds anything at all.
    int probe_w = 32768, probe_h = 32768;
    WatermarkFrame::WFGetFramedSize(probe_w, probe_h);
    if (probe_w != 32768 || probe_h != 32768) dialog.output_size_function = FramedOutputSize;
    ::SAVE_OPTIONS given = options;
    given.width = image_size.cx;
    given.height = image_size.cy;
    dialog.SetSaveOptions(given);
    dialog.color_space_name = profile_name;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == CSaveOptionsDlgEx::kSaveId || result == CSaveOptionsDlgEx::kSaveAsCopyId) {
        options = dialog.options;
        profile_name = dialog.color_space_name;
    }
    return result;
}

bool CZNLumivueApp::ChooseSaveFile(std::wstring& path, int format_index, const std::wstring& name,
                                   const std::wstring& folder) {
    if (!scripted_file_path.empty()) {
        path.swap(scripted_file_path);
        scripted_file_path.clear();
        return true;
    }
    return ShowSaveFileDialog(path, format_index, name.c_str(), folder.c_str());
}

bool CZNLumivueApp::RunOnWorker(UINT message, WPARAM wParam, const void* request, int steps, unsigned wait_ms) {
    return worker_wait.RunOnWorker(worker, message, wParam, request, steps, wait_ms);
}

void CZNLumivueApp::DocumentChanged(unsigned what) {
    CEditorDocument& doc = *document;
    if (what & DOC_CHANGE_LAYOUT) {
        DestroyAcceleratorTable();
        BuildAcceleratorTable();
    }
    if (!main_window || !main_window->m_hWnd) return;
    CMainWnd& wnd = *main_window;
    // A photo's windows are laid out before its images reach them: the main view then
    // reduces once, at the size it shows, and renders the first frame at once. Closing,
    // the images go first, so no window reduces a photo that is leaving.
    const bool layout = what & (DOC_CHANGE_IMAGES | DOC_CHANGE_LAYOUT);
    const auto lay_out = [&] {
        wnd.SetEmptyMode(!doc.IsOpen());
        const int page = std::max(0, doc.edit_step);
        if (wnd.left_panel.m_hWnd) wnd.left_panel.ShowChild(page);
        if (wnd.right_panel.m_hWnd) wnd.right_panel.ShowChild(page);
    };
    if (layout && doc.IsOpen()) lay_out();
    if (what & DOC_CHANGE_IMAGES) ShowDocumentImages();
    if (layout || (what & DOC_CHANGE_WATERMARK)) FollowWatermarkStep();
    if (layout) {
        if (!doc.IsOpen()) lay_out();
        // The regional page is made on its first showing, after the photo reached the
        // main window: its navigator takes the picture now.
        if (doc.edit_step == 1) wnd.right_panel.regional.navigator.Bind(wnd.MainImageWnd());
    }
    if (what & (DOC_CHANGE_SETTINGS | DOC_CHANGE_MASKS)) wnd.right_panel.regional.RefreshPanels();
    if (what & (DOC_CHANGE_WATERMARK | DOC_CHANGE_LAYOUT)) wnd.right_panel.watermark.RefreshPanels();
    // A mask step, undo or redo: the brush paints the current mask as it now is. A stroke
    // it just recorded is on screen: its full-quality frame comes after the stroke's row.
    bool stroke_shown = false;
    if (mask_brush && (what & (DOC_CHANGE_MASKS | DOC_CHANGE_HISTORY | DOC_CHANGE_IMAGES)))
        stroke_shown = mask_brush->SyncToCurrentMask(false);
    if (what & DOC_CHANGE_SETTINGS) wnd.right_panel.global.RefreshPanels();
    // A new step renders once with its own rules (the regional step's mask overlay); a mask
    // step renders its regions.
    if ((what & (DOC_CHANGE_SETTINGS | DOC_CHANGE_LAYOUT | DOC_CHANGE_MASKS)) && !(what & DOC_CHANGE_IMAGES) &&
        doc.IsOpen() && !(stroke_shown && !(what & (DOC_CHANGE_SETTINGS | DOC_CHANGE_LAYOUT))))
        RenderMainView();
    // A page shown for the first time fills its history and histogram.
    if (what & (DOC_CHANGE_HISTORY | DOC_CHANGE_LAYOUT)) {
        for (CTextListPanel* list : {static_cast<CTextListPanel*>(&wnd.left_panel.global.history),
                                     static_cast<CTextListPanel*>(&wnd.left_panel.regional.history),
                                     static_cast<CTextListPanel*>(&wnd.left_panel.watermark.history)}) {
            list->UpdateHeight();
            if (list->m_hWnd) list->InvalidateRect(nullptr, FALSE);
        }
    }
    // The preset thumbnails follow a new image at once, a move through the history
    // only once the user pauses.
    if (what & DOC_CHANGE_HISTORY_MOVE)
        wnd.left_panel.global.FollowEditState(false);
    else if (what & DOC_CHANGE_IMAGES)
        wnd.left_panel.global.FollowEditState(true);
    if (what & (DOC_CHANGE_HISTOGRAM | DOC_CHANGE_IMAGES | DOC_CHANGE_LAYOUT))
        ShowHistograms(doc.history.current_state.histogram1, doc.history.current_state.histogram2);
    // The navigators show the photo as edited: after each step, once it has been still for
    // their delay (a new image tells them itself).
    if ((what & (DOC_CHANGE_SETTINGS | DOC_CHANGE_HISTORY | DOC_CHANGE_HISTORY_MOVE | DOC_CHANGE_MASKS)) && doc.IsOpen())
        if (CImageWnd* view = wnd.MainImageWnd()) view->NotifyNavigatorCtrls(3);
    if (what & (DOC_CHANGE_CAPTION | DOC_CHANGE_IMAGES))
        UpdateCaption(doc.IsOpen() ? doc.Path().c_str() : nullptr, doc.modified);
    wnd.top_panel.UpdateButtons();
}

}  // namespace LVCTRL

namespace LVCTRL {

bool CZNLumivueApp::DevelopNavigatorPicture(CImageDataInfo& picture) {
    if (!document->IsOpen()) return false;
    const std::shared_ptr<CImageDataInfo>& preview = document->history.current_state.preview_image;
    if (!preview || !preview->IsValid(true) ||
        !picture.Create(preview->width, preview->height, preview->channels, preview->bytes_per_channel))
        return false;
    // As the histograms see it: the preview's masks, and no detail stage (too fine to show).
    DEVELOP_RENDER_OPTIONS options;
    options.preview_masks = 1;
    return document->bridge.ComputeDevelopImage(picture, *preview, nullptr, nullptr,
                                                DEVELOP_KIND_ALL & ~DEVELOP_KIND_DETAILS, &options, 1.0, 0, 0);
}

void CZNLumivueApp::ShowHistograms(const ImageProcess::HISTOGRAM& after, const ImageProcess::HISTOGRAM& before) {
    if (!main_window || !main_window->m_hWnd) return;
    CMainWnd& wnd = *main_window;
    for (CHistogramInfoPanel* panel : {&wnd.left_panel.global.histogram, &wnd.left_panel.regional.histogram}) {
        CHistogramWnd& histogram = panel->sub_panel.histogram;
        if (histogram.m_hWnd) histogram.UpdateHistogramImage(after, 7, false);
    }
    // The global blocks: levels over the finished tones, curves over the tones they receive.
    CSubPanel_Levels& levels = wnd.right_panel.global.levels;
    if (levels.histogram.m_hWnd) levels.histogram.UpdateHistogramImage(after, 8, false);
    wnd.right_panel.global.curves.SetHistogram(before);
}

void CZNLumivueApp::ShowDocumentImages() {
    CEditorDocument& doc = *document;
    if (!doc.IsOpen() || !doc.develop_source) {
        main_window->ClearImages();
        return;
    }
    EDIT_STATE& state = doc.history.current_state;
    main_window->SetImages(doc.develop_source.get(), state.working_image.get(), state.before_image.get(),
                           state.develop.tone, WorkingColorContext());
}

}  // namespace LVCTRL
