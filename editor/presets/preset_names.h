// The names of presets and preset folders: what a name typed by the user, read from a
// file or found on disk must be to become one file of a preset folder, and the paths made
// from them. Names stay inside their folder: no separators, not hidden, not "." or "..".
#pragma once

#include <string>

// A name a preset file or folder may have: well formed (not empty, not hidden, no edge
// blanks or control characters), none of the nine forbidden characters, and with the
// preset extension at most 255 bytes.
bool IsUsablePresetName(const std::wstring& name);
// folder + "/" + name + ".znlvp".
std::wstring PresetFilePath(const std::wstring& folder, const std::wstring& name);
// folder + "/" + name.
std::wstring JoinName(const std::wstring& folder, const std::wstring& name);
// Two names that differ only in letter case (the case twins of the preset lists).
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b);
// A folder (or a link to one) at the path; anything at the path, links not followed.
bool IsFolderPath(const std::wstring& path);
bool PathExists(const std::wstring& path);
// Case-insensitive natural order, the order of every preset and folder list.
struct PresetNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};
