// Writing a file so that the target is replaced only once its new content is complete:
// the bytes go to a temporary file in the target's folder, which is flushed to disk and
// then renamed over the target, and the folder is flushed so that the rename survives a
// power cut. A failure at any step leaves the previous target intact and removes the
// temporary file. For our own files (settings, presets); a user's photo, which must keep
// its owner and links, is replaced through FileReplacement (utils/file_replace.h).
#pragma once

#include <cstddef>
#include <string>

class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // discards an uncommitted file
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file beside path (UTF-8). A target that is a symbolic link is
    // written through, as opening it for writing would. An existing target's permission
    // bits carry over to the new file.
    bool Open(const std::string& path);
    // False once any write failed; later writes are ignored.
    bool Write(const void* data, size_t size);
    // Flushes and renames over the target. With overwrite false, a target that exists by
    // then is left alone (the rename itself refuses it) and the result is false.
    bool Commit(bool overwrite = true);
    void Discard();

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string target_;
    std::string temp_;
};

// Writes size bytes as the whole new content of path (UTF-8) through AtomicFileWriter.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);
