// Helpers of the decoder suites: a private folder that is removed at the end, files
// written from bytes, wide paths, and ExifTool made unavailable.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "imagefile/exiftool.h"
#include "imagefile/metadata_set.h"
#include "imagefile/prop_variant.h"
#include "utils/text_functions.h"

namespace decoder_test {

inline std::wstring Wide(const std::string& utf8) {
    std::wstring text;
    Utf8ToWide(utf8, text);
    return text;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The text of a tag in a list of the record's metadata; empty when it is not there.
inline std::string TagText(const ImageFile::METADATA_ITEMS<unsigned short>* list, unsigned short tag) {
    if (list == nullptr) return "";
    auto it = list->items.find(tag);
    std::wstring text;
    if (it == list->items.end() || !ImageFile::PropVariantToText(it->second, text)) return "";
    std::string utf8;
    WideToUtf8(text, utf8);
    return utf8;
}

// ExifTool unavailable while the object lives: the driver is ended and the setting that
// names the tool points at a program that does not exist.
class NoExifTool {
public:
    NoExifTool() {
        ImageFile::ExifTool::Shutdown();
        setenv("LUMIVUE_EXIFTOOL", "/nonexistent/exiftool", 1);
    }
    ~NoExifTool() { unsetenv("LUMIVUE_EXIFTOOL"); }
    NoExifTool(const NoExifTool&) = delete;
    NoExifTool& operator=(const NoExifTool&) = delete;
};

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/lv_decoder_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { DeleteFolderTree(Wide(path_).c_str(), true); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace decoder_test
