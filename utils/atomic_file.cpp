#include "utils/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The target's name, shortened so that the temporary name stays within NAME_MAX.
std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, 200);
}

// Follows a symbolic link target the way fopen("wb") would write through it.
std::string ResolveTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;  // dangling: the link itself is replaced
    std::string resolved(real);
    free(real);
    return resolved;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Open(const std::string& path) {
    Discard();
    if (path.empty() || path.back() == '/') return false;
    target_ = ResolveTarget(path);

    struct stat existing;
    bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return false;

    std::string prefix = FolderOf(target_) + "/." + NameOf(target_) + ".";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof(suffix), "%08x.tmp", static_cast<unsigned>(random()));
        std::string candidate = prefix + suffix;
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = candidate;
            failed_ = false;
            if (exists) fchmod(fd_, existing.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) break;
    }
    target_.clear();
    return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Commit(bool overwrite) {
    if (fd_ < 0) return false;
    bool ok = !failed_ && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok) {
        if (overwrite) {
            ok = rename(temp_.c_str(), target_.c_str()) == 0;
        } else {
            ok = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
            if (!ok && (errno == EINVAL || errno == ENOSYS)) {
                // The file system cannot refuse an existing name on rename: check first.
                struct stat st;
                ok = lstat(target_.c_str(), &st) != 0 && rename(temp_.c_str(), target_.c_str()) == 0;
            }
        }
    }
    if (ok) temp_.clear();
    Discard();
    return ok;
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
    failed_ = false;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicFileWriter writer;
    return writer.Open(path) && writer.Write(data, size) && writer.Commit();
}
