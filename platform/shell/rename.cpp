/*
 * Moves a name in one exclusive system call, falling back to link and unlink where the flag is not
 * supported.
 */
#include "platform/shell/rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // link itself fails with EEXIST when the target exists, so no separate check can race with
    // another process.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    if (unlink(from.c_str()) != 0) {
        // The clean-up unlink may overwrite errno.
        const int err = errno;
        unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

}  // namespace platform
