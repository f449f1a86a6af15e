// The application object: the one global object every window reaches through
// GetLumivueApp(). It runs start-up (folders, dictionaries, configuration, the
// single-instance hand-over, the libraries, the main window), serves the windows (the
// caption, the window's place, shortcuts, the recent-file list) and runs shutdown, which
// undoes only what start-up did. The editor's own steps are virtual operations that
// CZNLumivueApp (editor_app.h) overrides.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/window/accelerators.h"
#include "app/settings/app_configs.h"
#include "app/settings/app_paths.h"
#include "app/settings/recent_files.h"
#include "app/settings/settings_record.h"
#include "platform/ipc/single_instance.h"
#include "platform/window/wnd_types.h"

namespace LVCTRL {

class CEditorMainWnd;
class CNewVersionCheck;
class CWebPages;
class CWorkThread;
class InstanceChannel;
class SessionEndWatcher;

// Thread messages of the application (UI thread).
inline constexpr UINT WM_LV_APP_REFRESH_TITLE = 0x467;
inline constexpr UINT WM_LV_APP_SAVE_SETTINGS = 0x469;
inline constexpr UINT WM_LV_APP_SHOW_TIPS = 0x46C;
// A later start handed its arguments over; they wait in the application's queue.
inline constexpr UINT WM_LV_APP_HANDOVER = 0x470;
// A start-up problem the user should know of, shown once the window is up (wParam:
// index into the notices).
inline constexpr UINT WM_LV_APP_NOTICE = 0x471;
// Once the window is up: the crash notice of a crashed run, then the share prompt when due.
inline constexpr UINT WM_LV_APP_STARTED = 0x472;
// An allocation failed: free memory from the undo history now (a safe point), and tell
// the user when nothing could be freed.
inline constexpr UINT WM_LV_APP_PAGE_OUT = 0x473;
inline constexpr UINT WM_LV_APP_NOT_ENOUGH_MEMORY = 0x474;

class CLumivueApp {
public:
    CLumivueApp(std::wstring registry_key, std::wstring display_name, std::wstring edition, int first_year);
    virtual ~CLumivueApp();
    CLumivueApp(const CLumivueApp&) = delete;
    CLumivueApp& operator=(const CLumivueApp&) = delete;

    // Start-up, the message loop when start-up succeeded, shutdown; the process's exit code.
    int Run(int argc, char** argv);
    // False ends the program (ExitInstance still runs).
    bool InitInstance();
    int ExitInstance();

    // ---- virtual operations ----
    virtual bool IsStandaloneApp() { return true; }
    virtual bool HasBatchProcessing() { return false; }
    virtual void OnAppCommand(WORD id);
    virtual bool ActivateFromSecondInstance(const std::vector<std::string>&) { return false; }
    virtual void ShowMainWindow();
    // The worker of long jobs, or none.
    virtual CWorkThread* GetWorkThread() { return nullptr; }
    virtual bool CreateMainWindow() = 0;
    virtual void DestroyMainWindow() = 0;
    virtual void BuildAcceleratorTable() {}
    virtual void DestroyAcceleratorTable() { accelerators.clear(); }
    virtual void OnThreadMessage(const MSG& msg);
    // Not shared yet, never asked, and launched more than 15 times.
    virtual bool ShouldShowSharePrompt();

    // ---- window services ----
    // "<name> <version>[64<bit>]", then " - <file name>" and "*" when modified.
    void UpdateCaption(const wchar_t* path, bool modified);
    // The main window moved, was resized, maximised or restored: remembers the normal
    // place and the maximised state (not while minimised, not before start-up completed).
    void RecordMainWindowPlace();
    // Shortcuts (the pre-translate hook of the UI thread): true when the key became a command.
    bool PreTranslateMessage(MSG* msg);
    // Sends the command of every other tool that is on, which switches it off.
    void SwitchOffOtherTools(WORD except_id);
    void AddToRecentFileList(const std::wstring& path);
    // Writes settings.xml now (the main window's and panels' state as they are).
    bool SaveSettings();
    // Brings the settings record up to date with what the windows hold, before it is written.
    virtual void CollectSettings() {}
    // The end of the session: the settings are written. The desktop's logout (may_ask)
    // then closes the main window as the user's close does; SIGTERM and SIGHUP end the
    // program without asking anyone.
    void OnSessionEnd(bool may_ask);
    // The main window takes a close or a hand-over now: it exists and neither a modal
    // dialog nor a running job has it.
    virtual bool MainWindowUsable() const;
    // The close sequence's first check: true when the main window is not usable, and the
    // close then waits (it runs once, however often it was asked for).
    bool DeferClose();
    // Posts what was put off while the main window was not usable (the close, the
    // hand-overs), once it is usable: each runs from the loop, never inside a job's wait.
    void ServeDeferred();
    // A later start's arguments: accepted while the main window is usable, then opened
    // from the loop (or, when a dialog or a job took the window meanwhile, once it is
    // usable again).
    platform::ipc::Answer AcceptHandOver(const std::vector<std::string>& args);
    // Runs once start-up knows this process is not a later start (before anything is
    // shown or the window is made).
    std::function<void()> first_instance_started;
    // The first path of the start-up list, or none.
    const std::vector<std::wstring>& StartupPaths() const { return startup_paths; }

    // Splits the arguments of a start (argv after the program name, or what a later start
    // handed over) into arguments and paths: every non-empty argument is kept; each is a
    // path, made absolute against `working_folder` when relative. Returns the count.
    static size_t ParseCommandLine(const std::vector<std::string>& args, const std::string& working_folder,
                                   std::vector<std::wstring>& arguments, std::vector<std::wstring>& paths);
    // Whole days from the previous launch to this one; 0 when not later.
    static int DaysSincePreviousLaunch(uint64_t launch, uint64_t previous);

    // ---- state ----
    std::wstring registry_key, display_name, edition, short_name, caption_name;
    std::wstring product_text;  // "ZN Lumivue - Pro Edition"
    std::wstring version_text = L"5.10.5";
    uint32_t packed_version = 0x05100500;
    std::wstring product_id = L"lumivue";
    int first_year = 2014;
    int exit_code = 0;

    AppFolders folders;
    AppSettings settings;
    std::unique_ptr<AppConfigs> configs;
    std::vector<std::wstring> arguments;      // every argument of this start
    std::vector<std::wstring> startup_paths;  // the paths among them
    RecentFileList recent_files;
    FileExistenceChecker recent_checker;
    std::vector<AccelEntry> accelerators;
    std::map<WORD, int> tool_states;  // command id -> non-zero while the tool is on
    std::vector<std::wstring> notices;  // start-up problems shown once the window is up
    std::unique_ptr<CWebPages> web_pages;  // the maker's pages (once the dictionary is loaded)
    std::unique_ptr<CNewVersionCheck> version_check;
    bool settings_read = false;
    bool startup_completed = false;
    CEditorMainWnd* main_wnd = nullptr;  // owned by the derived application

protected:
    // Runs the editor's folder additions after the base folders.
    virtual void SetupFolders();
    // The image-processing core and the image-file library; false ends start-up.
    bool CheckSystemAndStartLibraries(const std::wstring& command_line);
    void ShutdownLibraries();
    // Reads settings.xml into `settings` (once).
    void ReadSettings();
    // Shows a start-up problem in a message box once the main window shows.
    void AddNotice(std::wstring text);
    // The share prompt, modal over the main window; records that it was shown.
    void ShowSharePrompt();
    // Ends the process at once, exit code as it stands: the settings were written, and
    // what the rest of the exit does the next start redoes.
    [[noreturn]] void EndProcessNow();

private:
    // The second start's side of the single-instance hand-over; false: run on alone.
    bool HandOverToRunningInstance(const std::vector<std::string>& args);
    void ServeHandOver();

    std::vector<std::string> raw_args_;
    std::string working_folder_;
    std::unique_ptr<platform::ipc::SingleInstance> instance_;
    std::unique_ptr<InstanceChannel> channel_;
    std::unique_ptr<SessionEndWatcher> session_end_;
    std::deque<std::vector<std::string>> handovers_;
    bool close_deferred_ = false;
    bool libraries_started_ = false;
    bool image_process_started_ = false;
};

// The application (null before it is constructed).
CLumivueApp* GetLumivueApp();

}  // namespace LVCTRL
