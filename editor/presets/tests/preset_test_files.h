// Small preset files made by the tests: a private folder per test, files written with
// given bytes, a global preset document built from a "values" body, and private preset
// roots.
#pragma once

#include <string>

#include "editor/presets/global_preset_manager.h"

// A fresh folder under the test's temporary folder, removed with everything in it when
// the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::wstring& path() const { return path_; }
    // path + "/" + name.
    std::wstring operator/(const std::wstring& name) const;

private:
    std::wstring path_;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
void MakeFolder(const std::wstring& path);
bool FileExists(const std::wstring& path);
// A global preset document: appver (omitted when empty), type "global", and the body
// inside "values".
std::string GlobalDoc(const std::string& appver, const std::string& values_body);

// An official and a user preset root, both made, in a private folder, with a manager over
// them (nothing loaded).
struct PresetRoots {
    ScratchFolder scratch;
    std::wstring official_root = scratch / L"official";
    std::wstring user_root = scratch / L"user";
    GlobalPresetManager manager{official_root, user_root};

    PresetRoots() {
        MakeFolder(official_root);
        MakeFolder(user_root);
    }
};
