// Watching one folder (not its subfolders) for changes of its entries, over
// inotify. One thread uses an object at a time.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FolderEvent {
    enum Kind { kAdded, kRemoved, kModified, kRenamed, kOverflow };
    Kind kind;
    std::string old_name;  // kRenamed only
    std::string name;      // relative to the folder; empty for kOverflow
};

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder (UTF-8 path) in place of any previous one. False when it
    // is not a folder or cannot be watched.
    bool Watch(const std::string& folder);
    void Unwatch();
    // False once the folder was removed, moved away or unmounted, or after
    // Unwatch or a failed Watch.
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
    bool pending_move_ = false;  // a moved-from waiting for its moved-to
    unsigned pending_cookie_ = 0;
    std::string pending_name_;
};

}  // namespace platform
