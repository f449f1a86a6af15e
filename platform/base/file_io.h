// Reading a whole file: the one reader behind documents, dictionaries, crash reports,
// /proc entries and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads the regular file at `path` (bytes, as the OS takes them) to its end into `out`;
// files that state no size (/proc) are read all the same. False, with `out` empty, when
// the file cannot be opened or read, is not a regular file (a folder, a FIFO, a device),
// or holds more than `max_size` bytes (checked before anything is allocated for a file
// that states its size). With follow_links false a symbolic link is refused (a file of
// ours that someone could have replaced by a link).
bool ReadWholeFile(const std::string& path, std::string& out, size_t max_size = SIZE_MAX,
                   bool follow_links = true);

}  // namespace platform
