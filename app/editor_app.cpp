/*
 * Runs the editor's main window from creation to teardown and routes commands and thread messages
 * to it. Startup reads the settings, creates the window and posts a message for the tips, which
 * therefore open only once the message loop runs. Commands, recent-file entries and a second
 * instance's arguments all lead to one open routine, which checks the path before it closes the
 * current image. Commands and messages not handled here go on to the base class.
 */
#include "app/editor_app.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "app/about_dialog.h"
#include "app/help_dialog.h"
#include "app/main_wnd.h"
#include "platform/thread/message_queue.h"
#include "app/settings_xml.h"
#include "imagefile/image_file.h"
#include "imagefile/image_load.h"
#include "platform/window/native_path.h"
#include "ui/framework/file_dialogs.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

constexpr UINT kAllFormats = FORMAT_MASK_JPEG | FORMAT_MASK_TIFF | FORMAT_MASK_HEIF | FORMAT_MASK_PNG |
                             FORMAT_MASK_BMP | FORMAT_MASK_CAMERARAW;

// The extension from the last dot of the file name, lower case with the dot; empty for none.
std::wstring LowerExtension(const std::wstring& path) {
    // The slash position keeps a dot in a folder name from counting: "/a.b/photo" gives nothing,
    // while "/a.b/photo.JPG" gives ".jpg".
    const size_t slash = path.find_last_of(L'/');
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
    std::wstring ext = path.substr(dot);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext;
}

bool IsSupportedExtension(const std::wstring& path) {
    const std::wstring ext = LowerExtension(path);
    // A name that ends in a dot yields just ".", which is no extension.
    if (ext.size() < 2) return false;
    std::vector<std::wstring> list;
    FillExtensionList(list, kAllFormats);
    return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

CZNLumivueApp::CZNLumivueApp() : CLumivueApp(L"KORVANE", kAppDisplayName, L"Pro", 2014) {
    // Gives each tool an entry of 0, both end ids included, so the tool command ids must stay
    // consecutive.
    for (WORD id = ID_LV_TOOL_CROP; id <= ID_LV_TOOL_QUICKSELECT; ++id) tool_states[id] = 0;
}

CZNLumivueApp::~CZNLumivueApp() = default;

bool CZNLumivueApp::CreateMainWindow() {
    // Settings come first because the window's rectangle is taken from them.
    ReadSettings();
    WriteAppInfo(folders.appInfoPath, folders.installFolder, version_text);
    main_window = std::make_unique<CMainWnd>(*this);
    // Set before the window is created, and cleared again on failure so that it never outlives the
    // object it points to.
    main_wnd = main_window.get();
    if (!main_window->CreateMainWnd(settings.base.mainWndRect)) {
        main_wnd = nullptr;
        main_window.reset();
        return false;
    }
    UpdateCaption(nullptr, false);
    ShowMainWindow();
    if (settings.editor.showHelpAtStartup) platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_SHOW_TIPS, 0, 0);
    return true;
}

bool CZNLumivueApp::ShouldShowSharePrompt() {
    // The share prompt is held back while the help is set to show at startup, so the two don't
    // appear together.
    return !settings.editor.showHelpAtStartup && CLumivueApp::ShouldShowSharePrompt();
}

void CZNLumivueApp::OnShowTips() {
    if (!main_window || !main_window->m_hWnd) return;
    // Built on first use and then kept, so later calls reopen the same dialog. It receives the
    // address of the startup setting, which lives in this object.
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
    // The help dialog goes first because it was built with a pointer to the main window. Dock
    // states are stored while the window still has its handle, and main_wnd is cleared before the
    // object is destroyed.
    help_dialog_.reset();
    if (main_window && main_window->m_hWnd) main_window->StoreDockStates();
    main_wnd = nullptr;
    main_window.reset();
}

// The qualifier is needed: without it the name would find this member instead of the namespace
// function. The table depends on edit_step, so it has to be built again when the step changes.
void CZNLumivueApp::BuildAcceleratorTable() { accelerators = LVCTRL::BuildAcceleratorTable(edit_step); }

void CZNLumivueApp::OnThreadMessage(const MSG& msg) {
    if (msg.message == WM_LV_APP_SHOW_TIPS) {
        OnShowTips();
        return;
    }
    if (msg.message == WM_LV_APP_REFRESH_TITLE) {
        UpdateCaption(open_file.empty() ? nullptr : open_file.c_str(), false);
        WriteAppInfo(folders.appInfoPath, folders.installFolder, version_text);
        return;
    }
    CLumivueApp::OnThreadMessage(msg);
}

// The two modes decide differently when panels are mixed. With all four bars, one pinned bar is
// enough to hide everything; with the side bars, one unpinned bar that has a panel is enough to
// show both. So with left pinned and right not, the side toggle shows both, while the full toggle
// hides all.
void CZNLumivueApp::TogglePanels(bool all) {
    if (!main_window) return;
    CMainWnd& wnd = *main_window;
    std::vector<CDockableBar*> bars = {&wnd.left_bar, &wnd.right_bar};
    if (all) bars = {&wnd.top_bar, &wnd.bottom_bar, &wnd.left_bar, &wnd.right_bar};
    bool show = false;
    if (all) {
        show = std::none_of(bars.begin(), bars.end(), [](CDockableBar* b) { return b->state == DOCK_BAR_PINNED; });
    } else {
        show = std::any_of(bars.begin(), bars.end(),
                           [](CDockableBar* b) { return b->panel && b->state != DOCK_BAR_PINNED; });
    }
    // Layout is held back while the bars change, then computed once at the end for the final
    // state.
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
    // Focus moves to the centre view before the command runs, so whichever control had it has lost
    // it by then.
    if (main_window && main_window->current_center) main_window->current_center->SetFocus();
    switch (id) {
        case ID_LV_FILE_OPEN: OpenImageFile(std::wstring()); return;
        case ID_LV_VIEW_TOGGLE_SIDE_PANELS: TogglePanels(false); return;
        case ID_LV_VIEW_TOGGLE_ALL_PANELS: TogglePanels(true); return;
        case ID_LV_HELP: platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_SHOW_TIPS, 0, 0); return;
        case ID_LV_ABOUT: ShowAbout(); return;
        default: break;
    }
    // The upper bound is exclusive and the offset is the list index: ID_LV_RECENT_FIRST + 2 opens
    // entry 2. An id past the current entries does nothing, but is still consumed here.
    if (id >= ID_LV_RECENT_FIRST && id < ID_LV_RECENT_FIRST + RecentFileList::kMaxEntries) {
        const size_t index = id - ID_LV_RECENT_FIRST;
        if (index < recent_files.Entries().size()) OpenImageFile(recent_files.Entries()[index]);
        return;
    }
    CLumivueApp::OnAppCommand(id);
}

// Returns false only when there is no window to bring forward. True doesn't mean that a file was
// opened.
bool CZNLumivueApp::ActivateFromSecondInstance(const std::vector<std::string>& args) {
    if (!main_window || !main_window->m_hWnd) return false;
    // Minimising first makes the following show command a real change of state, even when the
    // window is already visible behind others.
    if (!main_window->IsIconic()) main_window->ShowWindow(SW_MINIMIZE);
    main_window->ShowWindow(settings.base.maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    main_window->SetForegroundWindow();
    // A disabled window, as while a modal dialog is up, is only raised; the handed paths are
    // dropped rather than opened underneath the dialog.
    if (!main_window->IsWindowEnabled()) return true;
    std::vector<std::wstring> handed_args, paths;
    ParseCommandLine(args, "/", handed_args, paths);
    // Further paths are ignored, as one image is open at a time.
    if (!paths.empty()) OpenImageFile(paths.front());
    return true;
}

// An empty path asks the user through the file dialog. Cancelling it, or giving an unsupported
// extension, returns before CloseImage, so the current image stays open.
void CZNLumivueApp::OpenImageFile(const std::wstring& given) {
    if (!ConfirmCloseDocument()) return;
    std::wstring path = given;
    if (path.empty()) {
        if (!ShowOpenFileDialog(path, kAllFormats, settings.editor.lastOpenPath.c_str())) return;
    } else if (!IsSupportedExtension(path)) {
        ShowMessageBox(localization::dictionary::LookupText(L"IDS_MSG_FILE_FORMAT_NOT_SUPPORT"), MB_ICONINFORMATION,
                       nullptr);
        return;
    }
    CloseImage();
    // Keeps the folder without its trailing slash, "/photos/a.jpg" giving "/photos", as the
    // starting folder for the next dialog.
    if (const size_t slash = path.find_last_of(L'/'); slash != std::wstring::npos)
        settings.editor.lastOpenPath = path.substr(0, slash);
    // Until the document's loading is built, the file is checked as the loader starts:
    // readable, a regular file, a decoder that accepts it.
    int code = ImageFile::ERR_NONE;
    struct stat info {};
    const QByteArray native = platform::window::NativePathFromWide(path);
    if (stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        code = ImageFile::ERR_FILE_ACCESS;
    } else if (!ImageFile::IsRawFileName(path.c_str())) {
        ImageFile::DECODER_SET decoder;
        GUID container{};
        code = ImageFile::OpenWicDecoder(path.c_str(), decoder, container);
    }
    open_requests.push_back(path);
    if (code != ImageFile::ERR_NONE) {
        const std::wstring text = GetFileErrorText(code, true);
        // An error code without text shows no box, but the window still goes to its empty mode.
        if (!text.empty()) ShowMessageBox(text.c_str(), MB_ICONERROR, nullptr);
        if (main_window) main_window->SetEmptyMode(true);
    }
}

bool CZNLumivueApp::ConfirmCloseDocument() { return true; }

void CZNLumivueApp::CloseImage() {
    SwitchOffOtherTools(0);
    open_file.clear();
    edit_step = -1;
}

}  // namespace LVCTRL
