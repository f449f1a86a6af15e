#include "utils/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/shell/fs_path.h"
#include "platform/shell/rename.h"
#include "utils/file_write_ops.h"

namespace {

using replace_journal::Record;

constexpr char kPrefix[] = ".lumivue-";
constexpr size_t kTokenDigits = 16;

std::atomic<void (*)(FileReplacement::Stage)> g_stage_hook{nullptr};

void Reached(FileReplacement::Stage stage) {
    if (auto hook = g_stage_hook.load()) hook(stage);
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The file's extension with its dot when it is a plain one, so that tools that go by the
// name treat the working file as they would the file; else empty.
std::string ExtensionOf(const std::string& path) {
    const std::string name = platform::BaseNameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 > 16 || dot + 1 == name.size()) return {};
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!IsNameChar(name[i])) return {};
    return name.substr(dot);
}

// A suffix a tool may add: letters, digits and '_' only.
bool IsCompanion(const std::string& suffix) {
    if (suffix.size() > 32) return false;
    for (char c : suffix)
        if (!IsNameChar(c) && c != '_') return false;
    return true;
}

// The names we give: ".lumivue-" + 16 hexadecimal digits + an optional plain extension.
bool IsOurName(const std::string& name) {
    const size_t prefix = sizeof(kPrefix) - 1;
    if (name.compare(0, prefix, kPrefix) != 0 || name.size() < prefix + kTokenDigits) return false;
    for (size_t i = prefix; i < prefix + kTokenDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    const std::string rest = name.substr(prefix + kTokenDigits);
    return rest.empty() || ExtensionOf("x" + rest) == rest;
}

bool IsRegularFile(const std::string& path, struct stat* out = nullptr) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (out) *out = st;
    return true;
}

// Deletes a regular file (never a link or folder); true when it is gone.
bool DeleteFile(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && unlink(path.c_str()) == 0;
}

bool InGroup(gid_t gid) {
    if (gid == getegid()) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// Extended attributes (ACLs, user tags, capabilities) would not move to a new file by a
// rename. The security label alone does not count: new files in the folder get it too.
bool HasExtendedAttributes(const std::string& path) {
    const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return false;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
    if (got < 0) return true;
    for (size_t i = 0; i < static_cast<size_t>(got); i += std::string(names.data() + i).size() + 1)
        if (std::string(names.data() + i) != "security.selinux") return true;
    return false;
}

// Whether a new file renamed over `path` can be given everything the file has.
bool RenameKeepsIdentity(const std::string& path, const struct stat& st) {
    if (st.st_nlink != 1 || HasExtendedAttributes(path)) return false;
    const uid_t uid = geteuid();
    if (uid != 0 && (st.st_uid != uid || !InGroup(st.st_gid))) return false;
    return access(platform::ParentOf(path).c_str(), W_OK | X_OK) == 0;
}

// Writes `from` over the file behind `to`, which must still be the file `expected`
// describes, and flushes it. `started` is called once the first piece is written.
bool Overwrite(int from, const std::string& to, const struct stat& expected, void (*started)() = nullptr) {
    const int fd = open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev &&
              st.st_ino == expected.st_ino;
    bool first = true;
    ok = ok && fileops::CopyContent(from, fd, [&](uint64_t) {
             if (first && started) started();
             first = false;
         });
    ok = ok && fileops::SyncFile(fd);
    return close(fd) == 0 && ok;
}

// Names the file in the journal, then creates it under a fresh name of ours in `folder`
// (its path into `path`); the record goes again when no file could be made. The open
// file, or -1.
int CreateRecorded(replace_journal::Entry& entry, Record record, const std::string& folder,
                   const std::string& extension, mode_t mode, std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        record.path = platform::JoinPath(folder, kPrefix + fileops::RandomToken(kTokenDigits) + extension);
        if (!entry.Add(record)) return -1;
        const int fd = fileops::CreateExclusive(record.path, mode);
        if (fd >= 0) {
            path = record.path;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    entry.Remove();
    return -1;
}

// Deletes a working file, the tool's file beside it and their record; `path` is emptied.
void DeleteRecorded(std::string& path, const std::string& companion, replace_journal::Entry& entry) {
    if (!path.empty()) {
        DeleteFile(path);
        if (!companion.empty()) DeleteFile(path + companion);
        path.clear();
    }
    entry.Remove();
}

}  // namespace

void FileReplacement::SetStageHookForTests(void (*hook)(Stage stage)) { g_stage_hook = hook; }

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::CreateWorkingFile(const std::string& folder, mode_t mode, int& fd) {
    Record record;
    record.kind = Record::WORKING_COPY;
    record.companion = companion_;
    record.photo = target_;
    fd = CreateRecorded(working_entry_, record, folder, ExtensionOf(target_), mode, working_);
    return fd >= 0;
}

bool FileReplacement::Begin(const std::string& path, const std::string& tempFolder, const std::string& companion,
                            Start start) {
    Discard();
    if (!IsCompanion(companion)) return false;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    target_ = real;
    free(real);
    temp_folder_ = tempFolder.empty() ? std::string() : platform::AbsolutePath(tempFolder);
    companion_ = companion;
    new_file_ = false;

    struct stat st;
    if (!IsRegularFile(target_, &st)) return false;
    const bool beside = RenameKeepsIdentity(target_, st);
    if (!beside && temp_folder_.empty()) return false;

    int in = -1;
    if (start == COPY_OF_FILE && (in = open(target_.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return false;
    int fd = -1;
    bool ok = CreateWorkingFile(beside ? platform::ParentOf(target_) : temp_folder_, 0600, fd);
    ok = ok && (in < 0 || fileops::CopyContent(in, fd));
    if (fd >= 0) ok = close(fd) == 0 && ok;
    if (in >= 0) close(in);
    if (!ok) {
        Discard();
        return false;
    }
    Reached(WORKING_COPY_MADE);
    return true;
}

bool FileReplacement::BeginWrite(const std::string& path, const std::string& tempFolder,
                                 const std::string& companion) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return Begin(path, tempFolder, companion, EMPTY);
    return errno == ENOENT && BeginNew(path, companion);
}

bool FileReplacement::BeginNew(const std::string& path, const std::string& companion) {
    Discard();
    if (!IsCompanion(companion) || path.empty() || path.back() == '/') return false;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
    const std::string absolute = platform::AbsolutePath(path);
    if (absolute.empty()) return false;
    char* real = realpath(platform::ParentOf(absolute).c_str(), nullptr);
    if (!real) return false;
    target_ = platform::JoinPath(real, platform::BaseNameOf(absolute));
    free(real);
    temp_folder_.clear();
    companion_ = companion;
    new_file_ = true;
    int fd = -1;
    if (!CreateWorkingFile(platform::ParentOf(target_), 0666, fd)) {
        Discard();
        return false;
    }
    if (close(fd) != 0) {
        Discard();
        return false;
    }
    Reached(WORKING_COPY_MADE);
    return true;
}

bool FileReplacement::ReplaceByRename(int working_fd, const struct stat& now) {
    if (platform::ParentOf(working_) != platform::ParentOf(target_) || !RenameKeepsIdentity(target_, now))
        return false;
    struct stat mine;
    if (fstat(working_fd, &mine) != 0) return false;
    if ((mine.st_uid != now.st_uid || mine.st_gid != now.st_gid) && fchown(working_fd, now.st_uid, now.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(working_fd, now.st_mode & 07777) != 0 || !fileops::SyncFile(working_fd)) return false;
    if (rename(working_.c_str(), target_.c_str()) != 0) return false;
    fileops::SyncParentFolder(target_);
    return true;
}

bool FileReplacement::RewriteInPlace(int working_fd) {
    if (temp_folder_.empty()) return false;
    const int in = open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat original;
    replace_journal::Entry entry;
    Record record;
    record.kind = Record::BACKUP;
    record.state = Record::COPYING;
    record.photo = target_;
    std::string backup;
    int fd = -1;
    bool ok = fstat(in, &original) == 0 && S_ISREG(original.st_mode) &&
              (fd = CreateRecorded(entry, record, temp_folder_, ExtensionOf(target_), 0600, backup)) >= 0;
    // The backup, and its name, must be on disk before the file is touched.
    struct stat copied;
    ok = ok && fileops::CopyContent(in, fd) && fileops::SyncFile(fd) && fstat(fd, &copied) == 0 &&
         fileops::SyncParentFolder(backup);
    close(in);
    if (!ok) {
        if (fd >= 0) close(fd);
        if (!backup.empty()) DeleteFile(backup);
        entry.Remove();
        return false;
    }
    record.path = backup;
    record.state = Record::REWRITING;
    record.device = static_cast<uint64_t>(original.st_dev);
    record.inode = static_cast<uint64_t>(original.st_ino);
    record.size = static_cast<uint64_t>(copied.st_size);
    if (!entry.Update(record)) {
        close(fd);
        DeleteFile(backup);
        entry.Remove();
        return false;
    }
    Reached(BACKUP_MADE);

    if (Overwrite(working_fd, target_, original, [] { Reached(REWRITE_STARTED); })) {
        Reached(REWRITE_DONE);
        close(fd);
        if (entry.Remove()) DeleteFile(backup);
        return true;
    }
    // Put the former content back now; failing that, the next start does it.
    if (Overwrite(fd, target_, original) && entry.Remove()) DeleteFile(backup);
    close(fd);
    return false;
}

bool FileReplacement::Commit() {
    if (working_.empty()) return false;
    struct stat now;
    const int fd = open(working_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = false;
    if (new_file_) {
        done = fileops::SyncFile(fd) && platform::RenameNoReplace(working_, target_);
        if (done) fileops::SyncParentFolder(target_);
    } else if (IsRegularFile(target_, &now) && fileops::SyncFile(fd)) {
        done = ReplaceByRename(fd, now) || RewriteInPlace(fd);
    }
    close(fd);
    if (done) Discard();  // after a rename the working file's name is gone already
    return done;
}

void FileReplacement::Discard() { DeleteRecorded(working_, companion_, working_entry_); }

ScratchFile::~ScratchFile() { Remove(); }

bool ScratchFile::Create(const std::string& folder, const std::string& extension, const std::string& companion) {
    Remove();
    if (!IsCompanion(companion) || (!extension.empty() && ExtensionOf("x" + extension) != extension)) return false;
    const std::string absolute = platform::AbsolutePath(folder);
    if (absolute.empty()) return false;
    companion_ = companion;
    // No photo belongs to it: the record names its folder, so that only a start that
    // finds the file in its temporary folder removes it.
    Record record;
    record.kind = Record::WORKING_COPY;
    record.companion = companion_;
    record.photo = absolute;
    const int fd = CreateRecorded(entry_, record, absolute, extension, 0600, path_);
    if (fd < 0) return false;
    if (close(fd) != 0) {
        Remove();
        return false;
    }
    return true;
}

void ScratchFile::Remove() { DeleteRecorded(path_, companion_, entry_); }

std::string ScratchFile::Release() {
    if (!companion_.empty() && !path_.empty()) DeleteFile(path_ + companion_);
    entry_.Remove();
    return std::exchange(path_, std::string());
}

ReplacementRecovery RecoverReplacements(const std::string& journalPath, const std::string& tempFolder) {
    ReplacementRecovery counts;
    const std::string temp = tempFolder.empty() ? std::string() : platform::AbsolutePath(tempFolder);
    auto remove = [&](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        if (DeleteFile(path)) ++counts.removed;
    };
    replace_journal::ForEachAbandonedRecord(journalPath, [&](const Record& r) {
        const std::string folder = platform::ParentOf(r.path);
        const bool in_temp = !temp.empty() && folder == temp;
        if (!IsOurName(platform::BaseNameOf(r.path)) || !IsCompanion(r.companion)) return true;
        if (r.kind == Record::WORKING_COPY) {
            if (!in_temp && folder != platform::ParentOf(r.photo)) return true;
            remove(r.path);
            if (!r.companion.empty()) remove(r.path + r.companion);
            return true;
        }
        if (!in_temp) return true;
        if (r.state == Record::COPYING) {
            remove(r.path);  // the file itself was not touched yet
            return true;
        }
        struct stat backup, photo;
        if (!IsRegularFile(r.path, &backup) || static_cast<uint64_t>(backup.st_size) != r.size) return true;
        if (!IsRegularFile(r.photo, &photo)) {
            // Perhaps on a drive that is not there now: keep the backup for a later start.
            ++counts.kept;
            return false;
        }
        if (static_cast<uint64_t>(photo.st_dev) != r.device || static_cast<uint64_t>(photo.st_ino) != r.inode)
            return true;
        const int fd = open(r.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool restored = fd >= 0 && Overwrite(fd, r.photo, photo);
        if (fd >= 0) close(fd);
        if (!restored) {
            ++counts.kept;
            return false;
        }
        ++counts.restored;
        remove(r.path);
        return true;
    });
    return counts;
}
