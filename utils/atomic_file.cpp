/*
 * Replaces a file as a whole: the data goes to a temporary file in the target's folder, which is
 * renamed into place on Commit. Calls run Open, Write as often as needed, then Commit. Discard
 * closes and removes what is left, and the other paths rely on it for their clean-up.
 */
#include "utils/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/shell/fs_path.h"
#include "platform/shell/rename.h"
#include "utils/file_write_ops.h"

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Open(const std::string& path) {
    Discard();
    if (path.empty() || path.back() == '/') return false;
    target_ = fileops::ResolveLinkTarget(path);

    struct stat existing;
    bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return false;

    const std::string absolute = platform::AbsolutePath(target_);
    if (absolute.empty()) {
        target_.clear();
        return false;
    }
    // The target's name, shortened so that the temporary name stays within NAME_MAX.
    const std::string prefix =
        platform::JoinPath(platform::ParentOf(absolute), "." + platform::BaseNameOf(absolute).substr(0, 200) + ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + fileops::RandomToken(8) + ".tmp";
        int fd = fileops::CreateExclusive(candidate, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = candidate;
            failed_ = false;
            // An existing target passes its permission bits on to the replacement, because the
            // rename puts a new file in its place.
            if (!exists || fchmod(fd_, existing.st_mode & 07777) == 0) return true;
            break;
        }
        // A name already taken is worth another random token; other errors would just repeat.
        if (errno != EEXIST) break;
    }
    // A file whose permission bits could not be given is not written.
    Discard();
    return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    // The failure sticks, so a partly written file cannot be committed by a later successful
    // write.
    if (!fileops::WriteAll(fd_, data, size)) failed_ = true;
    return !failed_;
}

bool AtomicFileWriter::Commit(bool overwrite) {
    if (fd_ < 0) return false;
    bool ok = !failed_ && fileops::SyncFile(fd_);
    // The close comes first in the expression so that it runs even after a failed sync; its own
    // failure also prevents the rename.
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok) {
        ok = overwrite ? rename(temp_.c_str(), target_.c_str()) == 0
                       : platform::RenameNoReplace(temp_, target_);
    }
    if (ok) {
        // With the name cleared, Discard has nothing to unlink. After a failed rename it stays set
        // and the temporary file is removed.
        temp_.clear();
        // The new name must reach the disk too, or a power cut can bring back the old file.
        fileops::SyncParentFolder(target_);
    }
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
    // If a step fails, the writer's destructor removes the temporary file and the old target stays
    // as it was.
    return writer.Open(path) && writer.Write(data, size) && writer.Commit();
}
