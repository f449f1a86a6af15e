/*
 * Turns the inotify records of one folder into FolderEvent values. Watch ties the descriptor
 * opened by the constructor to a folder; Read waits with poll and lets Drain empty the queue. The
 * kernel reports a rename as two records, so the first half stays in the pending fields until its
 * partner, another record or a short timeout settles whether it was a rename or a removal.
 */
#include "platform/fswatch/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// IN_ONLYDIR makes the kernel refuse anything but a directory; IN_EXCL_UNLINK silences files that
// were deleted but are still open.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// How long a moved-from waits for its moved-to when a read ends between them.
constexpr int kMovePairWaitMs = 10;

bool WaitReadable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int rc = poll(&p, 1, timeout_ms);
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0 && (p.revents & POLLIN);
    }
}

}  // namespace

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) init_error_ = errno;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FolderWatch::Watch(const std::string& folder) {
    // Removing the old watch first yields a new descriptor even for the same folder, so records
    // queued earlier no longer match wd_.
    Unwatch();
    error_ = fd_ < 0 ? init_error_ : folder.empty() ? ENOENT : 0;
    if (error_ != 0) return false;
    wd_ = inotify_add_watch(fd_, folder.c_str(), kMask);
    if (wd_ < 0) error_ = errno;
    return wd_ >= 0;
}

void FolderWatch::Unwatch() {
    if (wd_ >= 0) inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    pending_move_ = false;
}

void FolderWatch::FlushPendingMove(std::vector<FolderEvent>& events) {
    if (!pending_move_) return;
    events.push_back({FolderEvent::kRemoved, {}, pending_name_});
    pending_move_ = false;
}

bool FolderWatch::Read(int timeout_ms, std::vector<FolderEvent>& events) {
    if (fd_ < 0 || !WaitReadable(fd_, timeout_ms)) return false;
    const size_t before = events.size();
    for (;;) {
        Drain(events);
        // Only a half-seen rename earns another short wait; otherwise one drain ends the loop.
        if (!pending_move_ || !WaitReadable(fd_, kMovePairWaitMs)) break;
    }
    FlushPendingMove(events);
    return events.size() > before;
}

void FolderWatch::Drain(std::vector<FolderEvent>& events) {
    // Has room for a record with the longest name, since read fails when the next record does not
    // fit.
    alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return;
        for (ssize_t offset = 0; offset < length;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Advances before any continue below. len includes the name's padding: a.jpg padded to
            // 16 bytes after a 16-byte header makes a step of 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow record carries wd -1, so it must be caught before the filter on wd_.
            if (event->mask & IN_Q_OVERFLOW) {
                FlushPendingMove(events);
                events.push_back({FolderEvent::kOverflow, {}, {}});
                continue;
            }
            // Events still queued for a folder watched before are dropped.
            if (event->wd != wd_ || wd_ < 0) continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // Must precede Unwatch, which discards the pending half. With wd_ then at -1, the
                // IN_IGNORED that follows a removal is filtered out and kLost is reported once.
                FlushPendingMove(events);
                Unwatch();
                events.push_back({FolderEvent::kLost, {}, {}, (event->mask & IN_UNMOUNT) ? ENODEV : ENOENT});
                continue;
            }
            // Changes of the folder itself (its own attributes) name no entry.
            if (event->len == 0 || event->name[0] == '\0') continue;
            const std::string name(event->name);
            if (event->mask & IN_MOVED_TO) {
                if (pending_move_ && pending_cookie_ == event->cookie) {
                    events.push_back({FolderEvent::kRenamed, pending_name_, name});
                    pending_move_ = false;
                    continue;
                }
                FlushPendingMove(events);
                events.push_back({FolderEvent::kAdded, {}, name});
                continue;
            }
            // Any other record ends the wait for a partner, which keeps the removal ahead of later
            // changes.
            FlushPendingMove(events);
            if (event->mask & IN_MOVED_FROM) {
                pending_move_ = true;
                pending_cookie_ = event->cookie;
                pending_name_ = name;
            } else if (event->mask & IN_CREATE) {
                events.push_back({FolderEvent::kAdded, {}, name});
            } else if (event->mask & IN_DELETE) {
                events.push_back({FolderEvent::kRemoved, {}, name});
            } else if (event->mask & (IN_MODIFY | IN_ATTRIB)) {
                events.push_back({FolderEvent::kModified, {}, name});
            }
        }
    }
}

}  // namespace platform
