/*
 * Brings the editor up and down and routes its commands. The constructor joins the document to the
 * worker; CreateMainWindow then reads the settings and prepares tools, history and presets before
 * it builds the window that draws on them. Menu commands arrive in OnAppCommand and go on to the
 * document, a dialog or a tool, while requests posted for the UI thread come back through
 * OnThreadMessage. DestroyMainWindow takes the parts down so that what the render threads can
 * still call outlives the windows.
 */
#include "app/shell/editor_app.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/help_dialog.h"
#include "app/shell/main_wnd.h"
#include "app/shell/preset_commands.h"
#include "batch/ui/batch_process_dlg.h"
#include "platform/thread/message_queue.h"
#include "app/settings/settings_xml.h"
#include "editor/history_operations.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "platform/window/native_path.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "watermark/presets/resource_file.h"
#include "watermark/presets/wf_presets_manager.h"
#include "app/shell/watermark_preset_host.h"

namespace LVCTRL {


CZNLumivueApp::CZNLumivueApp() : CLumivueApp(L"KORVANE", kAppDisplayName, L"Pro", 2014) {
    // Each on-image tool gets an entry that starts as off. The loop relies on the tool ids from
    // crop to quick selection forming one unbroken range.
    for (WORD id = ID_LV_TOOL_CROP; id <= ID_LV_TOOL_QUICKSELECT; ++id) tool_states[id] = 0;
    document = std::make_unique<CEditorDocument>(*this, settings.editor);
    CImageJobs* jobs = &document->jobs;
    // The handler keeps a plain pointer into the document, so the document must be made first and
    // must not be replaced while the worker can still run a job.
    worker.SetImageJobHandler(
        [jobs](UINT message, WPARAM wParam, LPARAM lParam, win32_lock& lock) { jobs->Run(message, wParam, lParam, lock); });
    worker_wait.SetJobEndHandler([this] { ServeDeferred(); });
    worker_wait.SetAbandonHandler([this] { EndProcessNow(); });
}

bool CZNLumivueApp::MainWindowUsable() const { return CLumivueApp::MainWindowUsable() && !worker_wait.Busy(); }

CZNLumivueApp::~CZNLumivueApp() = default;

bool CZNLumivueApp::CreateMainWindow() {
    // The settings come first because the steps below already use them, such as the brush options
    // and the window rectangle.
    ReadSettings();
    CreateImageWndTools();
    // The brush asks for the edit state each time through this function, since photos open and
    // close during its life; it gets null while no photo is open.
    mask_brush = std::make_unique<CMaskBrushTool>(document->bridge, [this]() -> const EDIT_STATE* {
        return document->IsOpen() ? &document->history.current_state : nullptr;
    });
    mask_brush->ApplyOptions(settings.editor.tools);
    WriteAppInfo(folders.appInfoPath, folders.installFolder, version_text);
    LoadHistoryOperationLabels();
    BindWatermarkPanels();
    CHistory& history = document->history;
    // The page count is widened to 64 bits before multiplying: 4194304 pages of 4096 bytes make
    // 17179869184 bytes, which 32 bits could not hold.
    history.SetPhysicalMemory(static_cast<int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE));
    history.SetSwapFolder(folders.cacheFolder);
    const DWORD ui_thread = platform::GetCurrentThreadId();
    // A shortage can be noticed on a render thread, so the first two callbacks only post to the UI
    // thread. OnThreadMessage answers them there with ServicePageOut and ShowReport.
    memory_shortage = std::make_unique<CMemoryShortage>(
        history, ui_thread, [ui_thread] { return platform::PostThreadMessage(ui_thread, WM_LV_APP_PAGE_OUT, 0, 0); },
        [ui_thread] { return platform::PostThreadMessage(ui_thread, WM_LV_APP_NOT_ENOUGH_MEMORY, 0, 0); },
        [this] {
            MessageBox(localization::dictionary::LookupText(L"IDS_MSG_NOT_ENOUGH_MEMORY"), MB_OK | MB_ICONHAND, nullptr);
        });
    CMemoryShortage::Install(memory_shortage.get());
    document->metadata_path = folders.metadataFilePath;
    preset_manager =
        std::make_unique<GlobalPresetManager>(folders.builtinGlobalPresetsFolder, folders.userGlobalPresetsFolder);
    preset_manager->LoadFolders(true);
    preset_manager->LoadFolders(false);
    WatermarkFrame::WFSetResourceFolder(folders.watermarkCacheFolder);
    WatermarkFrame::CWFPresetsManager& watermark_presets = WatermarkFrame::WFPresetsManager();
    watermark_presets.folder = folders.userWatermarkPresetsFolder;
    // The built-in presets are installed only when the user's folder is new. An existing folder,
    // or a failed installation, leads to a scan of what is on disk.
    if (!folders.newUserWatermarkPresetsFolder ||
        !WatermarkFrame::WFInstallBuiltinPresets(watermark_presets, folders.builtinWatermarkPresetsFolder))
        ScanPresetFolder(watermark_presets.presets.get(), watermark_presets.folder.c_str(),
                         watermark_presets.extension.c_str());
    main_window = std::make_unique<CMainWnd>(*this);
    // main_wnd is a plain pointer to the object that main_window owns. It is set before the window
    // itself is created, so a failed creation below has to clear it along with the owner.
    main_wnd = main_window.get();
    wm_preset_host = std::make_unique<CWatermarkPresetHost>(*this);
    watermark_presets.host = wm_preset_host.get();
    main_window->left_panel.watermark.presets.builtin_folder = folders.builtinWatermarkPresetsFolder;
    // The photo is looked up at each call rather than stored, so the preview follows the canvas
    // and gets null once the window object is gone.
    main_window->left_panel.watermark.preview.photo = [this]() -> const CImageDataInfo* {
        return main_window ? &main_window->wm_canvas.WorkingPhoto() : nullptr;
    };
    if (!main_window->CreateMainWnd(settings.base.mainWndRect)) {
        main_wnd = nullptr;
        main_window.reset();
        return false;
    }
    AttachViewTools();
    history.SetDropListener([this] {
        if (main_window) main_window->left_panel.global.history.UpdateHeight();
    });
    // This callback runs on the main image window's render thread, so nothing it does may assume
    // the UI thread.
    main_window->frame_rendered = [this](const CImageDataInfo& frame) { OnMainViewFrame(frame); };
    main_window->render_failed = [this] { memory_shortage->Report(); };
    // The global page may have no navigator, hence the null test; the regional one is a member of
    // its page and is there as long as the window.
    for (CNaviPanel* navigator : {main_window->right_panel.global.navigator, &main_window->right_panel.regional.navigator})
        if (navigator) navigator->develop = [this](CImageDataInfo& picture) { return DevelopNavigatorPicture(picture); };
    worker_wait.SetWindows(main_window.get(), [this]() -> CWnd* {
        return main_window ? main_window->current_center : nullptr;
    });
    UpdateCaption(nullptr, false);
    ShowMainWindow();
    // The tips are posted, not opened here, so that this method can return and the message loop
    // can start before the dialog appears.
    if (settings.editor.showHelpAtStartup) platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_SHOW_TIPS, 0, 0);
    return true;
}

bool CZNLumivueApp::ShouldShowSharePrompt() {
    // When the tips are set to open at start-up the base class is not even asked, so the two
    // prompts do not compete.
    return !settings.editor.showHelpAtStartup && CLumivueApp::ShouldShowSharePrompt();
}

void CZNLumivueApp::OnShowTips() {
    if (!main_window || !main_window->m_hWnd) return;
    // The dialog is made on the first request and reopened afterwards. It receives the address of
    // the start-up setting, so the settings must outlive it.
    if (!help_dialog_)
        help_dialog_ = std::make_unique<CHelpDlg>(main_window.get(), web_pages.get(), folders.tempFolder,
                                                  settings.base.launchCount, &settings.editor.showHelpAtStartup);
    help_dialog_->Open();
}

bool CZNLumivueApp::TipsShown() const { return help_dialog_ && help_dialog_->m_hWnd && help_dialog_->IsWindowVisible(); }

void CZNLumivueApp::ShowAbout() {
    if (!main_window || !main_window->m_hWnd) return;
    CAboutDlg about(main_window.get(), web_pages.get(), product_text, version_text, first_year);
    about.DoModal();
}

void CZNLumivueApp::DestroyMainWindow() {
    // The global hook is removed first, so that it no longer leads to an object about to be freed.
    // The dialogs go next because the main window is their parent.
    CMemoryShortage::Install(nullptr);
    help_dialog_.reset();
    batch_dialog.reset();  // owned by the main window
    main_wnd = nullptr;
    // The windows' render threads may report a shortage until they end with the windows.
    main_window.reset();
    // The preset manager is global and outlives the window, so its pointer to the host is cleared
    // before the host is freed.
    WatermarkFrame::WFPresetsManager().host = nullptr;
    wm_preset_host.reset();
    // It goes after the windows because render_failed calls it without a null test.
    memory_shortage.reset();
    tool_set.reset();
    regional_tools.reset();
    mask_brush.reset();
}

void CZNLumivueApp::BuildAcceleratorTable() { accelerators = LVCTRL::BuildAcceleratorTable(document->edit_step); }

void CZNLumivueApp::OnThreadMessage(const MSG& msg) {
    if (msg.message == WM_LV_APP_TOOL_STATE) {
        DocumentChanged(0);
        return;
    }
    if (msg.message == WM_LV_APP_LIVE_HISTOGRAM) {
        ShowLiveHistogram();
        return;
    }
    if (msg.message == WM_LV_APP_SHOW_TIPS) {
        OnShowTips();
        return;
    }
    if (msg.message == WM_LV_APP_PAGE_OUT) {
        // A message posted before shutdown can still be delivered after the object is gone, hence
        // the test here and in the next case.
        if (memory_shortage) memory_shortage->ServicePageOut();
        return;
    }
    if (msg.message == WM_LV_APP_NOT_ENOUGH_MEMORY) {
        if (memory_shortage) memory_shortage->ShowReport();
        return;
    }
    if (msg.message == WM_LV_APP_REFRESH_TITLE) {
        UpdateCaption(document->IsOpen() ? document->Path().c_str() : nullptr, document->modified);
        WriteAppInfo(folders.appInfoPath, folders.installFolder, version_text);
        return;
    }
    CLumivueApp::OnThreadMessage(msg);
}

void CZNLumivueApp::SetClipping(int flags) {
    main_window->SetClippingFlags(flags);
    // The histograms' toggles show what the photo shows.
    main_window->left_panel.global.histogram.SetClippingStates(flags);
    main_window->left_panel.regional.histogram.SetClippingStates(flags);
    RefreshPreview(0);
}

void CZNLumivueApp::TogglePanels(bool all) {
    if (!main_window) return;
    CMainWnd& wnd = *main_window;
    std::vector<CDockableBar*> bars = {&wnd.left_bar, &wnd.right_bar};
    // With all four bars, one pinned bar is enough to hide the lot, and they are shown only when
    // none is pinned. The two side bars work the other way: with the left pinned and the right
    // not, both are shown, and they are hidden only once every side bar that has a panel is
    // pinned.
    if (all) bars = {&wnd.top_bar, &wnd.bottom_bar, &wnd.left_bar, &wnd.right_bar};
    bool show = false;
    if (all) {
        show = std::none_of(bars.begin(), bars.end(), [](CDockableBar* b) { return b->state == DOCK_BAR_PINNED; });
    } else {
        show = std::any_of(bars.begin(), bars.end(),
                           [](CDockableBar* b) { return b->panel && b->state != DOCK_BAR_PINNED; });
    }
    // Layout is held back while the bars change one after another, so that a single RecalcLayout
    // at the end places them all.
    wnd.layout_suspended = 1;
    for (CDockableBar* bar : bars) {
        if (!bar->panel) continue;
        if (show) bar->ShowPanel();
        else bar->HidePanel();
    }
    wnd.layout_suspended = 0;
    wnd.RecalcLayout();
}

void CZNLumivueApp::OnAppCommand(WORD id) {
    if (main_window) main_window->SetDefaultFocus();
    // This object lives until the method returns, so it spans the whole command, including any
    // modal dialog the command opens.
    const CPresetPreviewPause preset_pause(main_window ? &main_window->left_panel.global : nullptr);
    switch (id) {
        case ID_LV_FILE_OPEN: OpenImageFile(std::wstring()); return;
        case ID_LV_FILE_BATCH: BatchCommand(nullptr); return;
        case ID_LV_FILE_SAVE: document->SaveImageCommand(); return;
        case ID_LV_EDIT_METADATA: EditImageMetadataCommand(); return;
        case ID_LV_FILE_SAVE_AS: document->SaveImageAs(); return;
        case ID_LV_FILE_CLOSE:
            if (ConfirmCloseDocument()) CloseImage();
            return;
        case ID_LV_EDIT_UNDO:
        case ID_LV_EDIT_REDO: UndoRedo(id); return;
        case ID_LV_STEP_GLOBAL: document->SwitchEditStep(0); return;
        case ID_LV_STEP_REGIONAL: document->SwitchEditStep(1); return;
        case ID_LV_STEP_WATERMARK: document->SwitchEditStep(2); return;
        case ID_LV_TOOL_ROTATE_LEFT:
        case ID_LV_TOOL_ROTATE_RIGHT:
        case ID_LV_TOOL_FLIP_HORIZONTAL:
        case ID_LV_TOOL_FLIP_VERTICAL: {
            // The table is indexed by the distance from the rotate-left id, so the four ids must
            // stay consecutive and in this order: rotate right gives index 1, flip vertical 3.
            static constexpr int kOperation[] = {IMGOP_ROTATE_LEFT, IMGOP_ROTATE_RIGHT, IMGOP_FLIP_HORIZONTAL,
                                                 IMGOP_FLIP_VERTICAL};
            SwitchOffTools();
            document->ApplyImageOperation(kOperation[id - ID_LV_TOOL_ROTATE_LEFT]);
            return;
        }
        case ID_LV_TOOL_CROP:
        case ID_LV_TOOL_STRAIGHTEN:
        case ID_LV_TOOL_LENS:
        case ID_LV_TOOL_REDEYE:
        case ID_LV_TOOL_BLEMISH:
        case ID_LV_TOOL_CLONE:
        case ID_LV_TOOL_LIQUIFY:
            SwitchOffOtherTools(id);
            ToggleTool(id);
            return;
        case ID_LV_TOOL_GRADIENT:
        case ID_LV_TOOL_BRUSH:
        case ID_LV_TOOL_LASSO:
        case ID_LV_TOOL_QUICKSELECT:
            SwitchOffOtherTools(id);
            ToggleTool(id);
            return;
        case ID_LV_WB_PICKER: WhiteBalancePickerCommand(); return;
        case ID_LV_AUTO_WB: document->ApplyAutoWhiteBalance(); return;
        case ID_LV_TOOL_RESIZE:
            SwitchOffTools();
            ResizeCommand();
            return;
        case ID_LV_APPLY_ADJUSTMENTS: ApplyAdjustmentsToImage(); return;
        case ID_LV_MASK_NEW: UpdateRegionMask(HISTORY_MASK_NEW, nullptr, {}); return;
        case ID_LV_MASK_FEATHER: FeatherRadiusCommand(); return;
        case ID_LV_RESET_ALL: ResetAllAdjustments(); return;
        case ID_LV_PRESET_CREATE:
            if (main_window)
                CreateGlobalPresetCommand(*preset_manager, main_window->left_panel.global.presets, document->settings,
                                          main_window.get());
            return;
        case ID_LV_PRESET_NEW_FOLDER:
            if (main_window) NewPresetFolderCommand(*preset_manager, main_window->left_panel.global.presets);
            return;
        case ID_LV_PRESET_REFRESH:
            if (main_window) ReloadPresetsCommand(*preset_manager, main_window->left_panel.global.presets);
            return;
        case ID_LV_VIEW_CLIPPING:
            // Bit 1 stands for shadows and bit 2 for highlights. Only when both are on (3) does
            // this switch them off; from 0, 1 or 2 it turns both on.
            if (main_window) SetClipping(main_window->clipping_flags == 3 ? 0 : 3);
            return;
        case ID_LV_VIEW_CLIP_SHADOWS:
        case ID_LV_VIEW_CLIP_HIGHLIGHTS:
            // Flips one bit and leaves the other: with both on (3), the shadows command gives 2,
            // highlights alone.
            if (main_window) SetClipping(main_window->clipping_flags ^ (id == ID_LV_VIEW_CLIP_SHADOWS ? 1 : 2));
            return;
        case ID_LV_VIEW_MASK_OVERLAY: ToggleMaskOverlay(); return;
        case ID_LV_VIEW_TOGGLE_SIDE_PANELS: TogglePanels(false); return;
        case ID_LV_VIEW_TOGGLE_ALL_PANELS: TogglePanels(true); return;
        case ID_LV_HELP: platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_SHOW_TIPS, 0, 0); return;
        case ID_LV_ABOUT: ShowAbout(); return;
        default: break;
    }
    if (id >= ID_LV_SUBPANEL_FIRST && id < ID_LV_SUBPANEL_FIRST + 8) {
        if (main_window && document->edit_step == 0) main_window->right_panel.global.BringBlockIntoView(id - ID_LV_SUBPANEL_FIRST);
        return;
    }
    if (id >= ID_LV_RECENT_FIRST && id < ID_LV_RECENT_FIRST + RecentFileList::kMaxEntries) {
        const size_t index = id - ID_LV_RECENT_FIRST;
        // The id range covers the longest possible list, so an id beyond the entries now present
        // is ignored.
        if (index < recent_files.Entries().size()) OpenImageFile(recent_files.Entries()[index]);
        return;
    }
    CLumivueApp::OnAppCommand(id);
}

bool CZNLumivueApp::ActivateFromSecondInstance(const std::vector<std::string>& args) {
    if (!main_window || !main_window->m_hWnd) return false;
    if (!main_window->IsIconic()) main_window->ShowWindow(SW_MINIMIZE);
    main_window->ShowWindow(settings.base.maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    main_window->SetForegroundWindow();
    // A disabled window, as under a modal dialog, is still brought forward, but the paths handed
    // over are dropped and the result is still true. False is returned only when there is no main
    // window.
    if (!main_window->IsWindowEnabled()) return true;
    std::vector<std::wstring> handed_args, paths;
    ParseCommandLine(args, "/", handed_args, paths);
    // Only the first path is opened, as the editor holds one document.
    if (!paths.empty()) OpenImageFile(paths.front());
    return true;
}

void CZNLumivueApp::OpenImageFile(const std::wstring& path, bool from_browser) {
    if (!path.empty()) open_requests.push_back(path);
    if (!document->OpenImageFile(path) || !main_window) return;
    // The browser shows the photo's folder with the photo framed.
    CPhotoBrowser& browser = main_window->bottom_panel.browser;
    // The path is taken from the document, not the argument, which is empty when the user chose
    // the file in the dialog.
    const std::wstring& opened = document->file.path;
    const size_t slash = opened.rfind(L'/');
    // A file directly under the root has its slash at 0, so "/a.jpg" shows the folder "/" and
    // scrolls to "a.jpg". Scrolling happens only if the folder could be shown.
    if (!from_browser && slash != std::wstring::npos && browser.ShowFolder(slash == 0 ? L"/" : opened.substr(0, slash)))
        browser.strip.ScrollToName(opened.substr(slash + 1));
    browser.strip.SelectFile(opened);
}

bool CZNLumivueApp::ConfirmCloseDocument() { return document->ConfirmDiscard(); }

// Closes without asking about unsaved changes; the close command calls ConfirmCloseDocument first
// and stops if that returns false.
void CZNLumivueApp::CloseImage() { document->CloseImage(); }

}  // namespace LVCTRL
