#include "platform/shell/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/shell/fs_path.h"
#include "platform/shell/path_uri.h"
#include "platform/shell/rename.h"
#include "platform/shell/xdg.h"

namespace platform {

namespace {

struct TrashPlan {
    std::string source;       // absolute path of the item
    std::string trash;        // trash folder (holds files/ and info/)
    std::string info_path;    // the Path= value before encoding
};

// A private folder of ours: created 0700 when missing; an existing one must be
// a real folder (not a link) owned by us.
bool EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

bool PrepareTrash(const std::string& trash) {
    return EnsurePrivateFolder(trash) && EnsurePrivateFolder(trash + "/files") &&
           EnsurePrivateFolder(trash + "/info");
}

std::string RealFolder(const std::string& folder) {
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// The top folder of the mount that holds `folder` (a resolved path).
std::string MountTop(const std::string& folder, dev_t device) {
    std::string top = folder;
    while (top != "/") {
        const std::string parent = ParentOf(top);
        struct stat st {};
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
        top = parent;
    }
    return top;
}

// $top/.Trash/$uid when the administrator made $top/.Trash (a sticky folder, not a
// link); else $top/.Trash-$uid.
std::string VolumeTrash(const std::string& top) {
    const std::string uid = std::to_string(getuid());
    const std::string shared = JoinPath(top, ".Trash");
    struct stat st {};
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        PrepareTrash(shared + "/" + uid))
        return shared + "/" + uid;
    const std::string own = JoinPath(top, ".Trash-" + uid);
    return PrepareTrash(own) ? own : std::string();
}

// The reason an error number gives.
TrashFailure FailureOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return TrashFailure::kGone;
        case EACCES:
        case EPERM:
        case EROFS: return TrashFailure::kPermission;
        default: return TrashFailure::kOther;
    }
}

// Where the item goes; kNone when it can go there.
TrashFailure Plan(const std::string& path, TrashPlan& plan) {
    const std::string absolute = AbsolutePath(path);
    if (absolute.empty() || absolute == "/") return TrashFailure::kOther;
    const std::string name = BaseNameOf(absolute);
    struct stat item {};
    if (!IsPlainName(name)) return TrashFailure::kOther;
    if (lstat(absolute.c_str(), &item) != 0) return FailureOf(errno);
    const std::string parent = RealFolder(ParentOf(absolute));
    if (parent.empty()) return FailureOf(errno);
    // The item leaves its folder: the folder must let this user take it out.
    if (faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return FailureOf(errno);
    plan.source = JoinPath(parent, name);

    const std::string data_home = XdgDataHome();
    struct stat home {};
    if (CreateFolderTree(data_home) && stat(data_home.c_str(), &home) == 0 && home.st_dev == item.st_dev) {
        plan.trash = data_home + "/Trash";
        plan.info_path = plan.source;
        return PrepareTrash(plan.trash) ? TrashFailure::kNone : TrashFailure::kNoTrash;
    }
    const std::string top = MountTop(parent, item.st_dev);
    plan.trash = VolumeTrash(top);
    plan.info_path = (top == "/") ? plan.source.substr(1) : plan.source.substr(top.size() + 1);
    return plan.trash.empty() ? TrashFailure::kNoTrash : TrashFailure::kNone;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string DeletionDate() {
    char text[32] = {};
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The item's name in the trash: its own name, cut at a character boundary where
// needed so that a numbered info file ("<name>.9999.trashinfo") still fits the
// file system's 255-byte limit. The info file keeps the full original path.
std::string TrashName(const std::string& name) {
    constexpr size_t kLongest = 255 - (sizeof(".trashinfo") - 1) - (sizeof(".9999") - 1);
    if (name.size() <= kLongest) return name;
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// Claims a free name by creating its info file exclusively, then moves the item;
// `target` receives where it went.
bool Execute(const TrashPlan& plan, std::string& moved) {
    const std::string base = TrashName(BaseNameOf(plan.source));
    const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(plan.info_path) +
                             "\nDeletionDate=" + DeletionDate() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const std::string info_file = plan.trash + "/info/" + name + ".trashinfo";
        const std::string target = plan.trash + "/files/" + name;
        const int fd = open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = WriteAll(fd, info) && fsync(fd) == 0;
        close(fd);
        if (written && RenameNoReplace(plan.source, target)) {
            moved = target;
            return true;
        }
        const int err = errno;
        unlink(info_file.c_str());
        // A left-over item without its info file holds the name: try the next.
        if (!written || err != EEXIST) return false;
    }
    return false;
}

}  // namespace

bool MoveToTrash(const std::vector<std::string>& paths, TrashReport* report) {
    TrashReport local;
    TrashReport& out = report ? *report : local;
    out = TrashReport();
    const auto refuse = [&out](const std::string& path, TrashFailure reason, int error) {
        out.failed_path = path;
        out.reason = reason;
        out.error = error;
        return false;
    };
    if (paths.empty()) return refuse({}, TrashFailure::kOther, EINVAL);
    std::vector<TrashPlan> plans(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        errno = 0;
        const TrashFailure reason = Plan(paths[i], plans[i]);
        if (reason != TrashFailure::kNone) return refuse(paths[i], reason, errno);
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        std::string moved;
        errno = 0;
        if (!Execute(plans[i], moved)) {
            const int error = errno;
            return refuse(paths[i], FailureOf(error), error);
        }
        out.trashed.push_back(std::move(moved));
    }
    return true;
}

}  // namespace platform
