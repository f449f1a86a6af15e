// Opening and reading files that come from outside: the one opening behind documents,
// dictionaries, photos, crash reports, /proc entries and the tests.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Opens the regular file at `path` (bytes, as the OS takes them) with `flags` (O_RDONLY or
// O_RDWR, plus O_NOFOLLOW where wanted; O_CLOEXEC is added). Opening never waits: a FIFO or
// a device under a photo's name is refused (errno EINVAL) without blocking or touching it.
// The descriptor, or -1 with errno set; `info` (may be null) receives the file's status.
int OpenRegularFile(const std::string& path, int flags, struct stat* info = nullptr);
// The same opening for reading through a C stream; null with errno set.
std::FILE* OpenRegularFileStream(const std::string& path);

// Reads the regular file at `path` (bytes, as the OS takes them) to its end into `out`;
// files that state no size (/proc) are read all the same. False, with `out` empty, when
// the file cannot be opened or read, is not a regular file (a folder, a FIFO, a device),
// or holds more than `max_size` bytes (checked before anything is allocated for a file
// that states its size). With follow_links false a symbolic link is refused (a file of
// ours that someone could have replaced by a link).
bool ReadWholeFile(const std::string& path, std::string& out, size_t max_size = SIZE_MAX,
                   bool follow_links = true);

// Reads the regular file at `path` in blocks, handing each to `take` (data, size): first,
// when the file states a size, take(null, that size) so that it may refuse or reserve;
// then the blocks in order. take returns 1 for more, 0 to stop (a success) or -1 to fail.
// False when the file cannot be opened or read or take failed; `info` (may be null)
// receives the file's status.
bool ReadFileBlocks(const std::string& path, const std::function<int(const char*, size_t)>& take,
                    struct stat* info = nullptr, bool follow_links = true);

}  // namespace platform
