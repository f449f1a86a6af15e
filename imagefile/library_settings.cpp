/*
 * Keeps process-wide settings in plain globals with no lock, so the setters must finish before
 * other threads read. Values are checked or trimmed when set, and the getters hand them out
 * without checking again.
 */
#include "imagefile/library_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include "utils/text_functions.h"

namespace ImageFile {

namespace {

constexpr size_t kMaxTempFolderLength = 259;
constexpr size_t kMaxSoftwareBytes = 99;

std::wstring g_tempFolder;
std::string g_softwareText;
const IFConfigs* g_cameraConfigs = nullptr;

bool IsUsableFolder(const std::wstring& folder) {
    std::string utf8;
    // A negative result means the path cannot be converted, which counts as unusable.
    if (WideToUtf8(folder.c_str(), utf8) < 0) return false;
    struct stat info {};
    // Creating files in a directory needs search permission (X_OK) as well as write permission.
    return stat(utf8.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(utf8.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

void SetTempFolder(const wchar_t* folder) {
    // Cleared first, so a rejected folder also drops the earlier one.
    g_tempFolder.clear();
    if (folder == nullptr) return;
    const std::wstring path(folder);
    if (!path.empty() && path.size() <= kMaxTempFolderLength && IsUsableFolder(path))
        g_tempFolder = path;
}

const std::wstring& GetTempFolder() { return g_tempFolder; }

std::string GetTempFolderUtf8() {
    std::string folder;
    if (WideToUtf8(g_tempFolder, folder) < 0) folder.clear();
    return folder;
}

const std::wstring& RequireTempFolder() {
    // Throws a const char*, which a handler for std::exception does not catch.
    if (g_tempFolder.empty()) throw "no temp folder";
    return g_tempFolder;
}

void SetSoftwareText(const char* text) {
    g_softwareText = text != nullptr ? text : "";
    if (g_softwareText.size() <= kMaxSoftwareBytes) return;
    // Index of the first byte dropped: with 98 ASCII bytes and a two-byte character, byte 99 is a
    // continuation, so the cut moves to 98.
    size_t cut = kMaxSoftwareBytes;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(g_softwareText[cut]) & 0xC0) == 0x80) --cut;
    g_softwareText.resize(cut);
}

const std::string& GetSoftwareText() { return g_softwareText; }

void SetCameraConfigs(const IFConfigs* configs) { g_cameraConfigs = configs; }

const IFConfigs* GetCameraConfigs() { return g_cameraConfigs; }

}  // namespace ImageFile
