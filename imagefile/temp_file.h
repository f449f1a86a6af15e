// A temporary file of the library, removed when the object goes out of scope, on
// failure paths too.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

#include "utils/text_functions.h"

namespace ImageFile {

class TempFile {
public:
    explicit TempFile(std::wstring path = std::wstring()) { Reset(std::move(path)); }
    ~TempFile() { Remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Removes the file held, then holds `path` (may be empty).
    void Reset(std::wstring path) {
        Remove();
        path_ = std::move(path);
        if (!path_.empty()) WideToUtf8(path_, utf8_);
    }
    // Hands the file over to the caller: it is no longer removed here.
    std::wstring Release() {
        utf8_.clear();
        return std::exchange(path_, std::wstring());
    }
    const std::string& Utf8() const { return utf8_; }
    const std::wstring& Wide() const { return path_; }

private:
    void Remove() {
        if (!utf8_.empty()) unlink(utf8_.c_str());
        utf8_.clear();
        path_.clear();
    }

    std::wstring path_;
    std::string utf8_;
};

}  // namespace ImageFile
