// Watching one folder (not its subfolders) for changes of its entries, over
// inotify. One thread uses an object at a time.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FolderEvent {
    // kLost: the folder itself was removed, moved away or unmounted; the watch ended.
    enum Kind { kAdded, kRemoved, kModified, kRenamed, kOverflow, kLost };
    Kind kind;
    std::string old_name;  // kRenamed only
    std::string name;      // relative to the folder; empty for kOverflow and kLost
    int error = 0;         // kLost: ENOENT (removed or moved away) or ENODEV (unmounted)
};

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder (UTF-8 path) in place of any previous one. False when it
    // is not a folder or cannot be watched; Error() then says why.
    bool Watch(const std::string& folder);
    // The error number of the last failed Watch: the failed start of inotify itself
    // (EMFILE: the user's instances or the process's descriptors are used up), or of
    // the watch (ENOSPC: the user's watches are used up, EACCES, ENOENT, ENOTDIR).
    int Error() const { return error_; }
    void Unwatch();
    // False once the folder was removed, moved away or unmounted (Read then reports
    // kLost), or after Unwatch or a failed Watch.
    bool IsWatching() const { return wd_ >= 0; }

    // Waits up to timeout_ms for changes and appends them in order: entries
    // created or moved in (added), deleted or moved out (removed), written or
    // touched (modified), renamed inside the folder (one renamed event with both
    // names), and kOverflow when the kernel dropped events (the owner must rescan).
    // Returns false when nothing arrived.
    bool Read(int timeout_ms, std::vector<FolderEvent>& events);

private:
    void Drain(std::vector<FolderEvent>& events);
    void FlushPendingMove(std::vector<FolderEvent>& events);

    int fd_ = -1;
    int wd_ = -1;
    int init_error_ = 0;  // why inotify did not start
    int error_ = 0;
    bool pending_move_ = false;  // a moved-from waiting for its moved-to
    unsigned pending_cookie_ = 0;
    std::string pending_name_;
};

}  // namespace platform
