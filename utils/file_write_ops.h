// The low-level steps that every writer which must never lose a file shares: exclusive
// creation under a random name, complete writes and copies, and flushing a folder so that
// a rename in it survives a power cut. Paths are UTF-8 (bytes, as the OS takes them).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fileops {

// `digits` lower-case hexadecimal digits from the system's random source.
std::string RandomToken(size_t digits);

// Creates the file exclusively (never through a symbolic link), open for reading and
// writing; -1 with errno when the name exists or the file cannot be made.
int CreateExclusive(const std::string& path, mode_t mode);

// Writes every byte, going on after interruptions; false on any failure.
bool WriteAll(int fd, const void* data, size_t size);

// Makes the file behind `out` a copy of the file behind `in`: both are read and written
// from offset 0, and `out` is cut to the copied length. `chunk` (may be empty) is called
// with the number of bytes written so far after each piece. The copy is not flushed.
bool CopyContent(int in, int out, const std::function<void(uint64_t)>& chunk = nullptr);

// Flushes the file's content and length to disk. Every writer flushes its files through
// here, so that tests can watch or fail the flush.
bool SyncFile(int fd);
// Tests only: `hook` runs in place of the flush (null: the flush itself).
void SetSyncHookForTests(bool (*hook)(int fd));

// Flushes the folder that holds `path`, so that a name just created or renamed in it is
// on disk. False when the folder cannot be opened or flushed.
bool SyncParentFolder(const std::string& path);

// The file that `path` names with symbolic links followed; `path` itself when it is no
// link or the link dangles (writing through such a path replaces the link).
std::string ResolveLinkTarget(const std::string& path);

}  // namespace fileops
