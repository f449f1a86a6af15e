/*
 * Wraps POSIX calls so that callers get a plain success or failure: the write and copy loops
 * resume after short transfers and EINTR. CreateExclusive hands its descriptor to the caller,
 * while SyncParentFolder closes the one it opens. Making a new name durable takes SyncFile on the
 * descriptor and SyncParentFolder on the path, since fsync on a file need not cover its directory
 * entry.
 */
#include "utils/file_write_ops.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/shell/fs_path.h"

namespace fileops {

namespace {

std::atomic<bool (*)(int)> g_sync_hook{nullptr};

}  // namespace

std::string RandomToken(size_t digits) {
    static const char kHex[] = "0123456789abcdef";
    // Rounded up for an odd count: 5 digits take 3 bytes, which give 6 digits, and the resize
    // drops the last.
    std::vector<unsigned char> bytes((digits + 1) / 2);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::abort();  // the kernel's random source cannot fail after boot
        got += static_cast<size_t>(n);
    }
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    token.resize(digits);
    return token;
}

int CreateExclusive(const std::string& path, mode_t mode) {
    // The umask still clears bits from `mode`.
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyContent(int in, int out, const std::function<void(uint64_t)>& chunk) {
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(in, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            // Resumes after a short write: with 600 of 1000 bytes put, the next round writes 400
            // at offset + 600.
            const ssize_t put = pwrite(out, buffer.data() + done, static_cast<size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        offset += got;
        if (chunk) chunk(static_cast<uint64_t>(offset));
    }
    // Cuts the old tail: 10 bytes copied over a 25-byte file leave 10.
    return ftruncate(out, offset) == 0;
}

bool SyncFile(int fd) {
    // Loaded once, so the hook tested is the hook called.
    if (auto hook = g_sync_hook.load()) return hook(fd);
    return fsync(fd) == 0;
}

void SetSyncHookForTests(bool (*hook)(int fd)) { g_sync_hook = hook; }

bool SyncParentFolder(const std::string& path) {
    const std::string absolute = platform::AbsolutePath(path);
    if (absolute.empty()) return false;
    const int fd = open(platform::ParentOf(absolute).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::string ResolveLinkTarget(const std::string& path) {
    struct stat st;
    // Only the last component is tested: a regular file reached through a linked folder comes back
    // as given.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string resolved(real);
    free(real);
    return resolved;
}

}  // namespace fileops
