/*
 * Drives the program from its arguments to its exit code: Run calls InitInstance, enters the
 * message loop when that succeeds, and calls ExitInstance in either case. Start-up first finds out
 * which instance this is; a later start sends its paths to the running one and ends. Work that
 * must not run inside a dialog or a job is queued (handovers_, close_deferred_) and posted back to
 * the loop. Flags such as startup_completed, settings_read and libraries_started_ record how far
 * start-up came, so that shutdown undoes no more than that.
 */
#include "app/shell/lumivue_app.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/shell/app_startup.h"
#include "app/dialogs/crash_notice.h"
#include "app/dialogs/share_dialog.h"
#include "app/dialogs/version_check.h"
#include "app/dialogs/web_pages.h"
#include "app/shell/editor_main_wnd.h"
#include "app/shell/instance_channel.h"
#include "app/window/command_ids.h"
#include "app/shell/session_end.h"
#include "app/jobs/work_thread.h"
#include "app/settings/settings_xml.h"
#include "imageprocess/startup.h"
#include "platform/base/file_time.h"
#include "platform/ipc/single_instance.h"
#include "platform/thread/message_queue.h"
#include "platform/window/dialog.h"
#include "platform/window/resource_folder.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/app_services.h"
#include "ui/framework/language_files.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

// Set by the constructor and cleared by the destructor; a plain pointer that owns nothing.
CLumivueApp* g_app = nullptr;

constexpr uint64_t kThirtyDays = 25'920'000'000'000ull;

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text.c_str(), out);
    return out;
}

std::wstring Wide(const std::string& text) {
    std::wstring out;
    Utf8ToWide(text, out);
    return out;
}

// The local time in ticks of 100 ns, counted from the file-time epoch: microseconds are multiplied
// by 10, then the distance between the two epochs is added. `local` starts as the UTC value, so a
// conversion that writes nothing still leaves a usable time.
uint64_t LocalNow() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t ticks = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count() * 10);
    const uint64_t utc = ticks + platform::kFileTimeEpochSeconds * platform::kFileTimeTicksPerSecond;
    uint64_t local = utc;
    platform::UtcToLocalFileTime(utc, local);
    return local;
}

// The folder exists and a file can be made in it (tried: permissions alone do not tell
// for a read-only mount or an immutable folder).
bool FolderWritable(const std::wstring& folder) {
    // mkstemp replaces the six X's in this buffer, so the string must be writable, and afterwards
    // it holds the real name that unlink needs.
    std::string probe = Utf8(folder) + "/.write-test-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Built into the program: shown before (or without) the dictionaries.
void ShowBuiltInError(const wchar_t* text) {
    std::fprintf(stderr, "%ls\n", text);
    CMessageBox box(nullptr);
    box.SetMessageText(text);
    // The caption is set by hand because the dictionaries may not be loaded when this box shows.
    box.captions[IDOK] = L"OK";
    box.ShowModal(MB_OK | MB_ICONERROR);
}

}  // namespace

CLumivueApp* GetLumivueApp() { return g_app; }

// product_text is built from the members, since the parameters have been moved from by then. g_app
// is set while only the base part exists: a derived constructor can already use GetLumivueApp(),
// but virtual calls made before its body runs do not reach its overrides.
CLumivueApp::CLumivueApp(std::wstring key, std::wstring name, std::wstring ed, int year)
    : registry_key(std::move(key)), display_name(std::move(name)), edition(std::move(ed)), first_year(year) {
    product_text = display_name + L" - " + edition + L" Edition";
    g_app = this;
}

CLumivueApp::~CLumivueApp() {
    // Clears the pointer only if it still names this object, so a newer application object stays
    // reachable.
    if (g_app == this) g_app = nullptr;
}

// The program name is skipped. The working folder is read once here, before anything can change
// it, and falls back to "/" when getcwd fails. The loop's own result is not used: the exit code
// comes from exit_code through ExitInstance.
int CLumivueApp::Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) raw_args_.emplace_back(argv[i]);
    char cwd[PATH_MAX];
    working_folder_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (InitInstance()) platform::window::RunMessageLoop();
    return ExitInstance();
}

size_t CLumivueApp::ParseCommandLine(const std::vector<std::string>& args, const std::string& working_folder,
                                     std::vector<std::wstring>& arguments, std::vector<std::wstring>& paths) {
    arguments.clear();
    paths.clear();
    for (const std::string& arg : args) {
        // An empty argument joined to the working folder would give the folder itself as a path.
        if (arg.empty()) continue;
        arguments.push_back(Wide(arg));
        const std::filesystem::path path(arg);
        // With the working folder /home/u, "a.jpg" becomes /home/u/a.jpg while /b.png stays as it
        // is. An argument that looks like an option is treated as a path too.
        paths.push_back(Wide(path.is_absolute() ? arg : (std::filesystem::path(working_folder) / path).string()));
    }
    return arguments.size();
}

int CLumivueApp::DaysSincePreviousLaunch(uint64_t launch, uint64_t previous) {
    // The values are unsigned, so a clock set back would otherwise wrap to a huge difference.
    // Example: 1,296,000,000,000 ticks are 129,600 seconds, and divided by 86,400 that gives 1
    // whole day.
    if (launch <= previous) return 0;
    return static_cast<int>((launch - previous) / 10'000'000ull / 86'400ull);
}

// Virtual, and called from InitInstance rather than the constructor, so that a derived class's
// version runs.
void CLumivueApp::SetupFolders() { folders.SetupFolders(); }

// The text stays in `notices`; the message that shows it carries only its index, so entries must
// not be removed or reordered.
void CLumivueApp::AddNotice(std::wstring text) { notices.push_back(std::move(text)); }

// The order of the steps matters: folders come before the lock that lives in one of them, the
// dictionaries before any looked-up text, the libraries before the main window. A false return at
// any point still leads to ExitInstance, which must cope with whatever has been made so far.
bool CLumivueApp::InitInstance() {
    // From the first moment: a request to end during start-up closes the window it makes.
    session_end_ = std::make_unique<SessionEndWatcher>([this](bool may_ask) { OnSessionEnd(may_ask); });
    SetAppName(display_name);
    SetupFolders();
    platform::window::SetResourceFolder(folders.installFolder + L"/skin");
    // Which instance this is, first: a later start must not take what the running one holds.
    instance_ = std::make_unique<platform::ipc::SingleInstance>(Utf8(folders.runtimeFolder), kInstanceName);
    // Only SECOND means that another instance is running; any other role goes on as a program of
    // its own.
    const platform::ipc::SingleInstance::Role role = instance_->Acquire();
    if (role != platform::ipc::SingleInstance::Role::SECOND && first_instance_started) first_instance_started();

    try {
        LoadLanguageFiles(folders.dictionaryFolder.c_str());
    } catch (...) {
        // Nothing else can be shown without the texts.
        ShowBuiltInError(L"The language files of ZN Lumivue are missing or damaged. Please install the program again.");
        exit_code = 1;
        return false;
    }
    std::wstring language;
    // A lookup that gives back the key itself counts as "no such text", so the language then stays
    // empty.
    if (const wchar_t* id = localization::dictionary::LookupText(L"IDS_LANGID"); id && std::wcscmp(id, L"IDS_LANGID") != 0)
        language = id;
    web_pages = std::make_unique<CWebPages>(kWebSite, product_id, version_text, language);
    if (const wchar_t* width = localization::dictionary::LookupText(L"IDS_LABEL_WIDTH");
        width && std::wcscmp(width, L"IDS_LABEL_WIDTH") != 0) {
        wchar_t* end = nullptr;
        const long value = std::wcstol(width, &end, 10);
        // The whole text must be a positive number: "120" is cut to 100, while "12px" and "0"
        // leave the width as it was.
        if (end != width && *end == 0 && value > 0) SetLabelWidth(static_cast<int>(std::min(value, 100L)));
    }

    // A later start hands its arguments over and ends before it starts any library.
    if (role == platform::ipc::SingleInstance::Role::SECOND) {
        // Any answer but ACCEPTED, BUSY included, makes this start tell the user that the program
        // is already running. Either way it ends here, with exit_code unchanged.
        if (!HandOverToRunningInstance(raw_args_))
            ShowMessageBox(localization::dictionary::LookupText(L"IDS_MSG_APP_AREADY_RUNNING"), MB_ICONINFORMATION,
                           nullptr);
        return false;
    }

    InstallCrashReport(folders.crashDumpPath, web_pages.get());
    configs = CreateConfigs(folders.configsPath);
    std::wstring command_line;
    // The arguments are joined with a space after each one and without quotes, so an argument that
    // contains spaces can't be told apart afterwards.
    for (const std::string& arg : raw_args_) command_line += Wide(arg) + L" ";
    if (!CheckSystemAndStartLibraries(command_line)) return false;

    // A crash may have left a photo half rewritten: put it back before the temporary
    // folder, which holds its backup, is emptied.
    StartSaveJournal(folders);
    EmptyWorkFolders(folders);
    if (!FolderWritable(folders.dataFolder))
        AddNotice(localization::dictionary::LookupFormat(L"IDS_MSG_DATA_FOLDER_READONLY", {folders.dataFolder}));
    if (!FolderWritable(folders.tempFolder))
        AddNotice(localization::dictionary::LookupFormat(L"IDS_MSG_TEMP_FOLDER_MISSING", {folders.tempFolder}));

    ParseCommandLine(raw_args_, working_folder_, arguments, startup_paths);
    recent_files.Load(folders.recentFilesPath);
    // Emptied before it is filled, so that the table never holds an entry twice.
    DestroyAcceleratorTable();
    BuildAcceleratorTable();
    platform::window::SetThreadMessageHandler([this](const MSG& msg) { OnThreadMessage(msg); });
    platform::window::SetPreTranslateHook([this](MSG* msg) -> BOOL { return PreTranslateMessage(msg); });

    if (CWorkThread* worker = GetWorkThread()) {
        // The owner and the metadata path are set before the thread is created, so the thread
        // finds them from its first moment.
        worker->owner = this;
        worker->SetMetadataPath(folders.metadataFilePath);
        worker->CreateThread();
    }
    if (!CreateMainWindow()) return false;
    platform::window::SetMainWindow(main_wnd);
    startup_completed = true;
    // Covers the notices added up to this point, and needs the window to exist. They are posted
    // before WM_LV_APP_STARTED, so the start-up problems come ahead of the crash notice and the
    // share prompt.
    for (size_t i = 0; i < notices.size(); ++i)
        platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_NOTICE, i, 0);
    platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_STARTED, 0, 0);
    version_check = std::make_unique<CNewVersionCheck>(packed_version);
    if (NewVersionCheckDue(DaysSincePreviousLaunch(settings.base.launchTime, settings.base.prevLaunchTime)))
        version_check->Start(product_text, web_pages->VersionCheckAddress(L"linux"));

    // Only the holder of the lock listens. The channel is made last, so no hand-over can arrive
    // while start-up is still under way.
    if (role == platform::ipc::SingleInstance::Role::FIRST)
        channel_ = std::make_unique<InstanceChannel>(
            *instance_, [this](const std::vector<std::string>& args) { return AcceptHandOver(args); });
    return true;
}

platform::ipc::Answer CLumivueApp::AcceptHandOver(const std::vector<std::string>& args) {
    // A modal dialog or a running job has the window: nothing changes.
    if (!MainWindowUsable()) return platform::ipc::Answer::BUSY;
    // Queued before the message is posted, and opened only when the loop handles it: the later
    // start gets its answer without waiting for the photo to load.
    handovers_.push_back(args);
    platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_HANDOVER, 0, 0);
    return platform::ipc::Answer::ACCEPTED;
}

bool CLumivueApp::HandOverToRunningInstance(const std::vector<std::string>& args) {
    // Paths go over absolute (the running instance has its own working folder), as many
    // as fit the channel; the running instance opens the first.
    std::vector<std::wstring> wide_args, paths;
    ParseCommandLine(args, working_folder_, wide_args, paths);
    std::vector<std::string> sent;
    size_t size = 0;
    for (const std::wstring& path : paths) {
        std::string bytes = Utf8(path);
        // Each path counts one byte more than its length. Were the limit 10, paths of 4 and 5
        // bytes would need 5 + 6 = 11, so only the first would go. The loop stops at the first
        // path that doesn't fit and does not try shorter ones after it, which keeps the sent paths
        // an unbroken start of the list.
        if (size + bytes.size() + 1 > platform::ipc::kMaxPayload) break;
        size += bytes.size() + 1;
        sent.push_back(std::move(bytes));
    }
    const platform::ipc::Answer answer =
        platform::ipc::SingleInstance::SendToRunning(Utf8(folders.runtimeFolder), kInstanceName, sent);
    return answer == platform::ipc::Answer::ACCEPTED;
}

// The window is checked again before each entry because opening one may itself bring up a dialog
// or a job. An entry leaves the queue before it is opened, so a nested call can't open it twice.
void CLumivueApp::ServeHandOver() {
    // A dialog or a job may have taken the window since the hand-over was accepted: the
    // paths wait for it (ServeDeferred).
    while (!handovers_.empty() && MainWindowUsable()) {
        const std::vector<std::string> args = std::move(handovers_.front());
        handovers_.pop_front();
        ActivateFromSecondInstance(args);
    }
}

bool CLumivueApp::CheckSystemAndStartLibraries(const std::wstring& command_line) {
    try {
        // When this fails, image_process_started_ is still false, so ShutdownLibraries does not
        // uninitialize a core that never started.
        if (FAILED(ImageProcess::Initialize(&configs->ipConfigs))) {
            ShowBuiltInError(L"A graphics device could not be started.");
            ShutdownLibraries();
            return false;
        }
        // Set before the next library starts: if that one throws, the handler below takes down the
        // core alone.
        image_process_started_ = true;
        InitImageFileLibrary(folders, &configs->ifConfigs, command_line);
        libraries_started_ = true;
    } catch (...) {
        // Without its data pack the editor cannot show a photo; ending without a word
        // would leave the user guessing.
        ShutdownLibraries();
        ShowMessageBox(localization::dictionary::LookupText(L"IDS_MSG_START_LIBRARIES_FAILED"), MB_ICONERROR, nullptr);
        exit_code = 1;
        return false;
    }
    return true;
}

// Stops the libraries in the reverse order of their start. Each flag is cleared after use, so the
// second call, from ExitInstance after a failed start, does nothing.
void CLumivueApp::ShutdownLibraries() {
    if (libraries_started_) ExitImageFileLibrary();
    libraries_started_ = false;
    if (image_process_started_) ImageProcess::Uninitialize();
    image_process_started_ = false;
}

// settings_read is set for a damaged file too, so the next save replaces that file.
void CLumivueApp::ReadSettings() {
    const SettingsFileState state =
        ReadSettingsFile(folders.settingsPath, settings, LocalNow(), folders.picturesFolder, folders.desktopFolder,
                         localization::dictionary::LookupText(L"IDS_SAVE_DEFAULT_SUFFIX"));
    if (state == SettingsFileState::DAMAGED)
        AddNotice(localization::dictionary::LookupFormat(L"IDS_MSG_SETTINGS_DAMAGED", {folders.settingsPath}));
    settings_read = true;
}

bool CLumivueApp::SaveSettings() {
    // Before the settings are read the record holds only defaults, and writing it would overwrite
    // the user's file.
    if (!settings_read) return false;
    CollectSettings();
    return WriteSettingsFile(folders.settingsPath, settings, product_text, version_text);
}

// The channel goes first because it holds a reference to instance_ and could still accept a
// hand-over. Settings are saved while the windows still exist, as CollectSettings reads from them.
// The instance lock is released last, so a new start can't become the first one while this one is
// still emptying folders.
int CLumivueApp::ExitInstance() {
    channel_.reset();
    session_end_.reset();
    SaveSettings();
    DestroyMainWindow();
    platform::window::SetMainWindow(nullptr);
    // Bounded: a job stuck on a hostile file must not keep the process from ending.
    if (CWorkThread* worker = GetWorkThread(); worker && worker->IsRunning())
        worker->Stop(CWorkThread::kStopLimitMs);
    // The check gives up its transfer: exit never waits for the network.
    if (version_check) version_check->Stop(300);
    DestroyAcceleratorTable();
    // A later start ends with startup_completed false and so leaves alone the work folders that
    // the running instance is using.
    if (startup_completed) EmptyWorkFolders(folders);
    ShutdownLibraries();
    instance_.reset();
    return exit_code;
}

void CLumivueApp::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_LV_APP_SAVE_SETTINGS: SaveSettings(); break;
        case WM_LV_APP_HANDOVER: ServeHandOver(); break;
        case WM_LV_APP_STARTED:
            ShowPendingCrashNotice();
            if (ShouldShowSharePrompt()) ShowSharePrompt();
            break;
        case WM_LV_APP_NOTICE:
            // The index comes from a message, so it is checked against the list before use.
            if (msg.wParam < notices.size()) ShowMessageBox(notices[msg.wParam].c_str(), MB_ICONWARNING, nullptr);
            break;
        default: break;
    }
}

bool CLumivueApp::ShouldShowSharePrompt() {
    return !settings.base.productShared && settings.base.shareLastShow <= 0 && settings.base.launchCount > 15;
}

void CLumivueApp::ShowSharePrompt() {
    if (!main_wnd || !web_pages) return;
    CShareProductDlg prompt(main_wnd, web_pages.get(), short_name.empty() ? display_name : short_name);
    if (prompt.DoModal() == IDOK) settings.base.productShared = true;
    // Recorded whatever the answer was. After a prompt at launch 16 the value is 16, no longer <=
    // 0, so ShouldShowSharePrompt stays false from then on.
    settings.base.shareLastShow = settings.base.launchCount;
}

// The close is posted, so it runs from the loop and takes the same path as the user's close. The
// view commands are tested as a range, so the ids between the two ends must all belong to the
// view.
void CLumivueApp::OnAppCommand(WORD id) {
    if (id == 107 && main_wnd) main_wnd->PostMessage(WM_CLOSE, 0, 0);
    if (id >= ID_LV_VIEW_SINGLE && id <= ID_LV_VIEW_ZOOM_OUT && main_wnd) main_wnd->ViewCommand(id);
}

void CLumivueApp::OnSessionEnd(bool may_ask) {
    // Without a window there is no close sequence to run, so the loop is simply told to quit.
    if (!main_wnd || !main_wnd->m_hWnd) {
        ::PostQuitMessage(exit_code);
        return;
    }
    SaveSettings();
    if (may_ask) {
        main_wnd->PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    // The quit ends every loop, a dialog's too, so no question waits for an answer; a
    // running job gets the worker's stop limit (CWorkerWait).
    ::PostQuitMessage(exit_code);
}

bool CLumivueApp::MainWindowUsable() const { return main_wnd && main_wnd->m_hWnd && main_wnd->IsWindowEnabled(); }

bool CLumivueApp::DeferClose() {
    if (MainWindowUsable()) return false;
    close_deferred_ = true;
    return true;
}

void CLumivueApp::ServeDeferred() {
    if (!MainWindowUsable()) return;
    // One message is enough for any number of entries, since ServeHandOver empties the queue.
    if (!handovers_.empty()) platform::PostThreadMessage(platform::GetCurrentThreadId(), WM_LV_APP_HANDOVER, 0, 0);
    if (close_deferred_) {
        // Cleared before posting: if the window is taken again before the close runs, DeferClose
        // can set it anew.
        close_deferred_ = false;
        main_wnd->PostMessage(WM_CLOSE, 0, 0);
    }
}

// _Exit runs no destructors and need not flush open streams, so the lock is released and the
// streams are flushed by hand first.
void CLumivueApp::EndProcessNow() {
    instance_.reset();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

// For /home/u/a.jpg with changes, the caption ends in "] - a.jpg*". An empty or null path leaves
// out the name, but the star still follows when `modified` is set.
void CLumivueApp::UpdateCaption(const wchar_t* path, bool modified) {
    if (!main_wnd || !main_wnd->m_hWnd) return;
    std::wstring caption = (caption_name.empty() ? product_text : caption_name) + L" " + version_text + L"[64" +
                           localization::dictionary::LookupText(L"IDS_BIT") + L"]";
    if (path && *path) {
        const std::wstring full(path);
        const size_t slash = full.find_last_of(L'/');
        caption += L" - " + (slash == std::wstring::npos ? full : full.substr(slash + 1));
    }
    if (modified) caption += L"*";
    main_wnd->SetWindowText(caption);
}

// A window to be maximised is hidden while it is measured, and maximised last, so the comparison
// and the centring apply to its normal size. Only the size is compared: a window of the saved size
// stays where it is, wherever that may be.
void CLumivueApp::ShowMainWindow() {
    if (!main_wnd || !main_wnd->m_hWnd) return;
    const bool maximized = settings.base.maximized;
    main_wnd->ShowWindow(maximized ? SW_HIDE : SW_SHOWNORMAL);
    const RECT& saved = settings.base.mainWndRect;
    RECT now{};
    main_wnd->GetWindowRect(&now);
    if (now.right - now.left != saved.right - saved.left || now.bottom - now.top != saved.bottom - saved.top)
        main_wnd->CenterWindow();
    if (maximized) main_wnd->ShowWindow(SW_SHOWMAXIMIZED);
}

void CLumivueApp::RecordMainWindowPlace() {
    if (!startup_completed || !main_wnd || !main_wnd->m_hWnd || main_wnd->IsIconic()) return;
    // The rectangle is left alone while maximised, so the last normal place is kept for a later
    // restore.
    if (main_wnd->IsZoomed()) {
        settings.base.maximized = true;
        return;
    }
    // A hidden window is not zoomed either; recording it would switch off the maximised state by
    // mistake.
    if (!main_wnd->IsWindowVisible()) return;
    settings.base.maximized = false;
    main_wnd->GetWindowRect(&settings.base.mainWndRect);
}

bool CLumivueApp::PreTranslateMessage(MSG* msg) {
    if (accelerators.empty() || !main_wnd || !main_wnd->m_hWnd) return false;
    if (!MayTranslateAccelerator(msg->message, main_wnd->IsWindowEnabled(), PointerButtonDown(), TextFieldHasFocus()))
        return false;
    const WORD command = MatchAccelerator(accelerators, static_cast<UINT>(msg->wParam), HeldModifiers());
    if (!command) return false;
    // The 1 in the high word marks the command as coming from a shortcut. It is sent, not posted,
    // so the command has finished before the key is reported as used.
    main_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return true;
}

// With except_id 0, as the close sequence passes, it switches off every tool that is on. The
// handlers run during the loop: they may change a tool's value but must not erase the entry being
// visited.
void CLumivueApp::SwitchOffOtherTools(WORD except_id) {
    if (!main_wnd) return;
    for (const auto& [id, on] : tool_states)
        if (on && id != except_id) main_wnd->SendMessage(WM_COMMAND, id, 0);
}

// Saved at once, so the list doesn't depend on an orderly exit.
void CLumivueApp::AddToRecentFileList(const std::wstring& path) {
    recent_files.Add(path);
    recent_files.Save(folders.recentFilesPath);
}

}  // namespace LVCTRL
