/*
 * Asks the file system about a folder and bounds how long the caller waits for the reply. The
 * worker thread and the caller share one small answer record, guarded by its mutex, and whichever
 * finishes last frees it.
 */
#include "ui/controls/folder_check.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "platform/base/text_bytes.h"

namespace LVCTRL {

bool IsExistingFolder(const std::wstring& path) {
    if (path.empty()) return false;
    struct stat st {};
    return ::stat(platform::BytesFromWide(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CheckFolderWithin(const FolderCheck& check, const std::wstring& path, std::chrono::milliseconds limit) {
    if (!check) return false;
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        bool result = false;
    };
    // Shared ownership keeps the record alive after the caller has timed out and returned.
    auto answer = std::make_shared<Answer>();
    // Detached: a check stuck in the kernel cannot be joined; it holds only its own copies.
    std::thread([answer, check, path] {
        // Runs before the lock is taken, so a slow check never keeps the caller from waking at its
        // limit.
        const bool result = check(path);
        std::lock_guard<std::mutex> guard(answer->lock);
        answer->result = result;
        answer->done = true;
        answer->ready.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(answer->lock);
    // The predicate handles both a spurious wake-up and an answer that came before the wait began.
    // With a 200 ms limit, a reply after 250 ms is too late and the call gives false.
    answer->ready.wait_for(guard, limit, [&] { return answer->done; });
    return answer->done && answer->result;
}

}  // namespace LVCTRL
