// A private temporary folder for one test, removed with its content afterwards. Its name
// holds a blank and a non-ASCII letter, so every path built in it exercises UTF-8.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/read_file.h"
#include "utils/text_functions.h"

class TempFolder {
public:
    TempFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumivue docs \xC3\xA9 XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // UTF-8 path of the folder, or of name inside it.
    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    // The same as a wide path, as the system's functions take it.
    std::wstring WidePath(const std::string& name = "") const {
        std::wstring wide;
        Utf8ToWide(name.empty() ? path_.c_str() : Path(name).c_str(), wide);
        return wide;
    }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const { return ::ReadFile(Path(name)); }
    bool Exists(const std::string& name) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(Path(name), ignored));
    }
    // Number of entries in the folder (to see that no temporary file was left behind).
    size_t EntryCount() const {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(path_); it != std::filesystem::directory_iterator(); ++it) ++n;
        return n;
    }

private:
    std::string path_;
};
