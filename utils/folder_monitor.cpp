#include "utils/folder_monitor.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/fswatch/folder_watch.h"
#include "platform/thread/message_queue.h"
#include "utils/text_functions.h"

namespace GS_FILE {

namespace {

constexpr int kRoundMs = 100;

const wchar_t* ActionWord(FOLDER_CHANGE_ACTION action) {
    switch (action) {
        case FOLDER_CHANGE_ADDED: return L"Added";
        case FOLDER_CHANGE_REMOVED: return L"Removed";
        case FOLDER_CHANGE_MODIFIED: return L"Modified";
        case FOLDER_CHANGE_RENAMED: return L"Renamed";
        case FOLDER_CHANGE_WATCH_FAILED: return L"Not watched";
        case FOLDER_CHANGE_WATCH_LOST: return L"Watch lost";
        default: return L"Unknown";
    }
}

FOLDER_CHANGE_ACTION ActionOf(platform::FolderEvent::Kind kind) {
    switch (kind) {
        case platform::FolderEvent::kAdded: return FOLDER_CHANGE_ADDED;
        case platform::FolderEvent::kRemoved: return FOLDER_CHANGE_REMOVED;
        case platform::FolderEvent::kModified: return FOLDER_CHANGE_MODIFIED;
        case platform::FolderEvent::kRenamed: return FOLDER_CHANGE_RENAMED;
        case platform::FolderEvent::kLost: return FOLDER_CHANGE_WATCH_LOST;
        default: return FOLDER_CHANGE_OTHER;
    }
}

void Deliver(const FolderMonitorThread& monitor, FOLDER_CHANGE* change) {
    DebugTrace(L"[FolderMonitorThread] Folder Changed: %s.\n\tOld Name: %s\n\tNew Name: %s\n",
               ActionWord(change->action), change->old_name.c_str(), change->name.c_str());
    monitor.callback(change, monitor.user_data);
}

// `folder`: the watched folder, which names a lost watch.
void Report(const FolderMonitorThread& monitor, const platform::FolderEvent& event, const std::wstring& folder) {
    FOLDER_CHANGE* change = new FOLDER_CHANGE;
    change->action = ActionOf(event.kind);
    Utf8ToWide(event.old_name, change->old_name);
    if (event.kind == platform::FolderEvent::kLost) change->name = folder;
    else Utf8ToWide(event.name, change->name);
    change->error = event.error;
    Deliver(monitor, change);
}

// Takes over the folder text of a watch order into `folder`; a folder that cannot be
// watched is reported.
void Follow(const FolderMonitorThread& monitor, platform::FolderWatch& watch, const platform::ThreadMessage& message,
            std::wstring& folder) {
    watch.Unwatch();
    folder.clear();
    if (message.message != WM_LV_FOLDERMONITOR_WATCH) return;
    std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(message.lParam));
    if (!path || path->empty()) return;
    std::string narrow;
    const bool converted = WideToUtf8(*path, narrow) != -1;
    DebugTrace(L"[FolderMonitorThread] Start monitoring folder \"%s\"\n", path->c_str());
    if (converted && watch.Watch(narrow)) {
        folder = *path;
        return;
    }
    if (monitor.callback == nullptr) return;
    FOLDER_CHANGE* change = new FOLDER_CHANGE;
    change->action = FOLDER_CHANGE_WATCH_FAILED;
    change->name = *path;
    change->error = converted ? watch.Error() : EINVAL;
    Deliver(monitor, change);
}

}  // namespace

DWORD FolderMonitorThread::Run(void* param) {
    // Started before the owner goes on, so that a failed start is this thread's and
    // shows at the first folder asked for.
    platform::FolderWatch watch;
    static_cast<FolderMonitor*>(param)->ready.Set();
    std::wstring folder;  // the folder watched
    std::vector<platform::FolderEvent> events;
    do {
        platform::ThreadMessage message{};
        if (platform::PeekThreadMessage(message, WM_LV_FOLDERMONITOR_WATCH, WM_LV_FOLDERMONITOR_STOP, true)) {
            Follow(*this, watch, message, folder);
        } else if (watch.IsWatching()) {
            events.clear();
            if (watch.Read(kRoundMs, events) && callback != nullptr)
                for (const platform::FolderEvent& event : events) Report(*this, event, folder);
        } else if (stop.Wait(kRoundMs) != 1) {
            break;
        }
    } while (!stop.IsSet());
    // Orders that came too late still own their folder text.
    platform::ThreadMessage late{};
    while (platform::PeekThreadMessage(late, WM_LV_FOLDERMONITOR_WATCH, WM_LV_FOLDERMONITOR_WATCH, true))
        delete reinterpret_cast<std::wstring*>(late.lParam);
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    // Read by the thread routine once Run has returned, on this thread.
    auto_delete = left_;
    return 0;
}

bool FolderMonitorThread::LeaveBehind() {
    std::lock_guard<std::mutex> guard(lock_);
    left_ = !ended_;
    return left_;
}

FolderMonitor::~FolderMonitor() {
    if (!thread->IsRunning()) return;
    thread->stop.Set();
    if (thread->done.Wait(kStopLimitMs) != 0 && thread->LeaveBehind()) {
        (void)thread.release();  // the thread deletes it once its call returns
        return;
    }
    // Ended or about to: the thread object's destructor joins it.
}

bool FolderMonitor::Start() {
    if (thread->IsRunning()) return true;
    thread->callback = callback;
    thread->user_data = user_data;
    thread->user_data_owner = user_data_owner;
    ready.Reset();
    if (!thread->Start(this, THREAD_PRIORITY_BELOW_NORMAL)) return false;
    thread->start.Set();
    ready.Wait(-1);
    return true;
}

bool FolderMonitor::MonitorFolder(const wchar_t* path) {
    if (!thread->IsRunning() || callback == nullptr || path == nullptr || *path == 0) return false;
    // The caller's thread never asks the file system (a dead mount would hold it): the
    // monitor thread finds out whether the folder can be watched and reports it.
    if (folder == path) return true;
    auto order = std::make_unique<std::wstring>(path);
    if (!platform::PostThreadMessage(thread->thread_id, WM_LV_FOLDERMONITOR_WATCH, 0,
                                     reinterpret_cast<LPARAM>(order.get())))
        return false;
    order.release();
    folder = path;
    return true;
}

}  // namespace GS_FILE
