/*
 * Opens files by descriptor, checks the type on that same descriptor, and reads them in blocks.
 * ReadWholeFile is a callback on top of ReadFileBlocks, which like the stream variant opens
 * through OpenRegularFile, so the refusal of anything but regular files holds for all of them.
 */
#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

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
        // close may change errno, so the reason is kept in err and put back afterwards.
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
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool ReadFileBlocks(const std::string& path, const std::function<int(const char*, size_t)>& take, struct stat* info,
                    bool follow_links) {
    struct stat st {};
    const int fd = OpenRegularFile(path, O_RDONLY | (follow_links ? 0 : O_NOFOLLOW), &st);
    if (fd < 0) return false;
    if (info) *info = st;
    int verdict = 1;
    // A verdict of 0 or -1 here skips the loop, so no block is read.
    if (st.st_size > 0) verdict = take(nullptr, static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    while (verdict > 0) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            verdict = n == 0 ? 0 : -1;
            break;
        }
        verdict = take(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return verdict >= 0;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t max_size, bool follow_links) {
    out.clear();
    const bool ok = ReadFileBlocks(
        path,
        [&](const char* data, size_t n) {
            // out never grows past max_size, so the subtraction cannot wrap. With a limit of 10
            // and 8 bytes held, a block of 3 is refused.
            if (n > max_size - out.size()) return -1;
            if (data) out.append(data, n);
            else out.reserve(n);
            return 1;
        },
        nullptr, follow_links);
    if (!ok) std::string().swap(out);
    return ok;
}

}  // namespace platform
