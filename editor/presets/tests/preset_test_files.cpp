/*
 * Puts test files on disk and reads them back as raw bytes, converting wide paths to UTF-8 for the
 * stream and POSIX calls. Errors in writing a file or making a folder are not reported, so a test
 * learns of them only through its own checks.
 */
#include "editor/presets/tests/preset_test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "utils/text_functions.h"

namespace {
std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}
}  // namespace

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the six X in place, so afterwards pattern itself holds the path of the new
    // folder.
    std::string pattern = testing::TempDir() + "presets_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    Utf8ToWide(pattern, path_);
}

ScratchFolder::~ScratchFolder() { DeleteFolderTree(path_.c_str(), true); }

std::wstring ScratchFolder::operator/(const std::wstring& name) const { return path_ + L"/" + name; }

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(Utf8(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const std::wstring& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(Utf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeFolder(const std::wstring& path) { mkdir(Utf8(path).c_str(), 0700); }

bool FileExists(const std::wstring& path) {
    struct stat st {};
    return stat(Utf8(path).c_str(), &st) == 0;
}

std::string GlobalDoc(const std::string& appver, const std::string& values_body) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preset>";
    // Both texts go in unescaped, which lets a test pass whole elements or damaged values.
    if (!appver.empty()) doc += "<appver>" + appver + "</appver>";
    return doc + "<type>global</type><values>" + values_body + "</values></preset>\n";
}
