// Watches one folder for entries being added, removed, modified or renamed and
// reports each change to a callback, on the monitor's own thread. The owner sets
// the callback and its user data, calls Start once, then MonitorFolder for every
// folder it shows. Subfolders are not watched: a change inside one is not
// reported, a change of the subfolder's own entry is.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/base/win_types.h"
#include "utils/locks.h"
#include "utils/threads.h"

namespace GS_FILE {

enum FOLDER_CHANGE_ACTION : int32_t {
    // Any other notification. With an empty name: the system dropped changes
    // (its queue overflowed), so the owner must re-read the whole folder.
    FOLDER_CHANGE_OTHER = -1,
    FOLDER_CHANGE_ADDED = 0,
    FOLDER_CHANGE_REMOVED = 1,
    FOLDER_CHANGE_MODIFIED = 2,
    FOLDER_CHANGE_RENAMED = 3,
    // The folder asked for is not watched: inotify could not start or refused it. name
    // is the folder, error the reason (errno).
    FOLDER_CHANGE_WATCH_FAILED = 4,
    // The watched folder was removed, moved away (ENOENT) or unmounted (ENODEV); the
    // watch ended. name is the folder.
    FOLDER_CHANGE_WATCH_LOST = 5,
};

struct FOLDER_CHANGE {
    FOLDER_CHANGE_ACTION action = FOLDER_CHANGE_OTHER;
    std::wstring old_name;  // the former name of a rename; else empty
    std::wstring name;      // relative to the watched folder, exactly as on disk
    int error = 0;          // the errno of a failed or lost watch
};

// Receives a heap record it owns from then on (delete it); runs on the monitor
// thread, so it should only pass the record on (post it to a window).
using FolderChangeCallback = int (*)(FOLDER_CHANGE* change, void* user_data);

// Thread messages to the monitor thread.
constexpr UINT WM_LV_FOLDERMONITOR_WATCH = WM_USER + 1;  // lParam: new std::wstring, the thread frees it
constexpr UINT WM_LV_FOLDERMONITOR_STOP = WM_USER + 2;   // stop watching

class FolderMonitorThread : public GS_THREAD::win32_thread {
public:
    // Taken from the monitor at its start; the thread calls back with them until it ends.
    FolderChangeCallback callback = nullptr;
    void* user_data = nullptr;
    std::shared_ptr<void> user_data_owner;

    // param: the FolderMonitor, whose ready event it sets and which it never reads again.
    // Ends within about 100 ms of the stop event, unless a call hangs in the kernel.
    DWORD Run(void* param) override;
    // The owner's, once stop is set: false when Run has ended (join the thread as usual);
    // true when the thread is left to end by itself, and deletes this object then.
    bool LeaveBehind();

private:
    std::mutex lock_;
    bool left_ = false;
    bool ended_ = false;
};

class FolderMonitor {
public:
    // How long the end waits for the thread, as the program's other stops at quit do.
    static constexpr int kStopLimitMs = 1000;

    // Never null while the monitor lives.
    std::unique_ptr<FolderMonitorThread> thread = std::make_unique<FolderMonitorThread>();
    win32_signal ready;
    std::wstring folder;  // last folder requested; empty at first
    FolderChangeCallback callback = nullptr;
    void* user_data = nullptr;
    // Keeps user_data alive for as long as the thread may call back with it: a thread
    // left behind at the end (see the destructor) still may.
    std::shared_ptr<void> user_data_owner;

    FolderMonitor() = default;
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;
    // Stops the thread, waiting at most kStopLimitMs. A thread that does not end by then
    // hangs in the kernel (a watch on a dead mount): it is left behind, holding only its
    // own object and user_data_owner, and frees them once the call returns.
    virtual ~FolderMonitor();

    // Starts the thread (once) with the callback, user data and owner set now, and waits
    // until it runs. False when it cannot start.
    bool Start();
    // Switches the thread to path without touching the file system on the caller's
    // thread. False unless the thread runs, a callback is set and path is not empty.
    // The same folder again (exact text: paths are case-sensitive) is true without a
    // message. A path the thread cannot watch (missing: ENOENT, not a folder: ENOTDIR)
    // is reported to the callback (FOLDER_CHANGE_WATCH_FAILED), as is the loss of the
    // watch later; the owner then empties `folder`, so that asking again starts anew.
    bool MonitorFolder(const wchar_t* path);
};

}  // namespace GS_FILE
