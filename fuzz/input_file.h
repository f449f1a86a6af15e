// The harness's input as a file, for decoders that read paths: one private file per
// process (each libFuzzer worker is a process of its own), rewritten for every input and
// removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "utils/text_functions.h"

class FuzzInputFile {
public:
    // `suffix` with its dot, such as ".dng": some decoders choose by the name.
    explicit FuzzInputFile(const char* suffix) {
        const char* folder = getenv("TMPDIR");
        name_ = std::string(folder && *folder ? folder : "/tmp") + "/lv_fuzz_XXXXXX" + suffix;
        const int fd = mkstemps(name_.data(), int(std::string(suffix).size()));
        if (fd >= 0) close(fd);
        Utf8ToWide(name_, wide_);
    }
    ~FuzzInputFile() { unlink(name_.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Writes the bytes; the file's path, or null when it cannot be written.
    const wchar_t* Write(const uint8_t* data, size_t size) {
        FILE* f = fopen(name_.c_str(), "wb");
        if (f == nullptr) return nullptr;
        const bool ok = fwrite(data, 1, size, f) == size;
        return fclose(f) == 0 && ok ? wide_.c_str() : nullptr;
    }

    const wchar_t* Path() const { return wide_.c_str(); }

private:
    std::string name_;
    std::wstring wide_;
};
