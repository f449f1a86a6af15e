#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const std::string& path, int flags, struct stat* info) {
    // Not blocking and no controlling terminal: the type is only known once the file is
    // open, and opening a FIFO for reading would wait for a writer.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    int err = 0;
    if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    if (info) *info = st;
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t max_size, bool follow_links) {
    out.clear();
    struct stat st {};
    const int fd = OpenRegularFile(path, O_RDONLY | (follow_links ? 0 : O_NOFOLLOW), &st);
    if (fd < 0) return false;
    bool ok = static_cast<uint64_t>(st.st_size) <= max_size;
    if (ok && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = static_cast<size_t>(n) <= max_size - out.size();
        if (ok) out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) std::string().swap(out);
    return ok;
}

}  // namespace platform
