#include "platform/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& out, size_t max_size, bool follow_links) {
    out.clear();
    // Not blocking: a FIFO planted under a document's name must not hang the reader.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_size;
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
