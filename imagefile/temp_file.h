// A temporary file of the image-file library that is deleted when its owner goes out of
// scope, so that every path out of an operation removes it.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

#include "utils/text_functions.h"

namespace ImageFile {

class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::wstring path) { Reset(std::move(path)); }
    ~TempFile() { Remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Deletes the file held so far and takes charge of `path` (empty: none).
    void Reset(std::wstring path) {
        Remove();
        path_ = std::move(path);
        if (!path_.empty()) WideToUtf8(path_, utf8_);
    }
    // Hands the file over to the caller: it is no longer deleted here.
    std::wstring Release() {
        utf8_.clear();
        return std::exchange(path_, std::wstring());
    }
    const std::string& Utf8() const { return utf8_; }
    const std::wstring& Wide() const { return path_; }

private:
    void Remove() {
        if (!utf8_.empty()) unlink(utf8_.c_str());
        path_.clear();
        utf8_.clear();
    }

    std::wstring path_;
    std::string utf8_;
};

}  // namespace ImageFile
