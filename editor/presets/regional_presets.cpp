/*
 * Creates, restores, rewrites, deletes and renames regional preset files and keeps a caller-owned
 * map in step with them. Update, delete and rename look up the map entry first, then do the file
 * operation, and change the entry only once that has succeeded, so file and entry keep agreeing
 * after a failure. Creation only reads the map, so listing the returned preset is left to the
 * caller, while a restore reloads the whole folder into the map. No state is held here between
 * calls.
 */
#include "editor/presets/regional_presets.h"

#include <vector>

#include "editor/presets/preset_prompts.h"
#include "ui/framework/file_helpers.h"
#include "ui/framework/message_box.h"
#include "utils/dictionary.h"
#include "utils/shell_functions.h"

namespace {

using localization::dictionary;

void Tell(const wchar_t* key, std::initializer_list<localization::FormatArg> args, UINT icon) {
    ShowMessageBox(dictionary::LookupFormat(key, args).c_str(), icon, nullptr);
}

// Another listed preset with this name in any letter case.
bool ListedUnderOtherName(const RegionalPresetMap& map, const std::wstring& name, const std::wstring& except) {
    // The key equal to except is skipped, so a rename does not collide with the preset being
    // renamed. Creation passes an empty name, which skips no preset listed under a real one.
    for (const auto& [key, preset] : map)
        if (key != except && SameIgnoringCase(key, name)) return true;
    return false;
}

}  // namespace

std::unique_ptr<RegionalPreset> CreateRegionalPresetFromPrompt(const RegionalAdjustments& values,
                                                               const std::wstring& folder,
                                                               const RegionalPresetMap& map) {
    // Both disk and map are asked, because a file can lie in the folder without being listed, and
    // the path test alone sees other letter cases only where the file system ignores case.
    const auto taken = [&](const std::wstring& n) {
        return PathExists(PresetFilePath(folder, n)) || ListedUnderOtherName(map, n, {});
    };
    std::wstring name;
    if (!AskPresetName(L"IDS_CREATE_PRESET", dictionary::LookupText(L"IDS_NEW_PRESET"), {}, L"IDS_MSG_PRESET_EXIST",
                       taken, name))
        return nullptr;
    auto preset = std::make_unique<RegionalPreset>();
    preset->Set(name, values);
    if (!preset->Save(folder)) {
        Tell(L"IDS_MSG_PRESET_CREATE_FAIL", {name}, MB_ICONERROR);
        return nullptr;
    }
    return preset;
}

bool RestoreBuiltinRegionalPresets(RegionalPresetMap& map, const std::wstring& builtin_folder,
                                   const std::wstring& folder) {
    std::vector<std::wstring> files;
    ScanFolder(JoinName(builtin_folder, L""), {kPresetExtension}, files, false);
    std::vector<RegionalPreset> builtins;
    std::wstring differing;  // the user's presets a restore would replace
    for (const std::wstring& path : files) {
        RegionalPreset builtin;
        if (!builtin.Load(path)) continue;
        RegionalPreset own;
        // A file that is missing or does not load adds nothing here, nor does one with equal
        // values. Two differing presets A and B are joined as A", "B, without the outermost
        // quotes.
        if (own.Load(PresetFilePath(folder, builtin.name)) && own.values != builtin.values)
            differing += (differing.empty() ? L"" : L"\", \"") + builtin.name;
        builtins.push_back(builtin);
    }
    // With nothing differing the || stops before the message box, so a plain restore asks no
    // question. One answer covers the whole list.
    const bool replace =
        differing.empty() ||
        ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_PRESET_RESTORE_REPLACE", {differing}).c_str(),
                       MB_YESNO | MB_ICONQUESTION, nullptr) == IDYES;
    std::wstring failed;
    for (RegionalPreset& builtin : builtins) {
        // After a No, files that exist are kept, but built-ins without a file are still written.
        if (!replace && PathExists(PresetFilePath(folder, builtin.name))) continue;
        if (!builtin.Save(folder)) failed += (failed.empty() ? L"" : L", ") + builtin.name;
    }
    // Runs even when some writes failed, so that the map takes in the presets that did reach the
    // folder.
    LoadRegionalPresets(map, folder, false);
    if (failed.empty()) return true;
    Tell(L"IDS_MSG_PRESET_RESTORE_FAIL", {failed}, MB_ICONERROR);
    return false;
}

bool UpdateRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const RegionalAdjustments& values,
                          const std::wstring& folder) {
    const auto it = map.find(name);
    if (it == map.end()) return false;
    // Save works on a copy, which carries over the entry's name and other fields and leaves the
    // entry itself alone until the file is written.
    RegionalPreset updated = it->second;
    updated.values = values;
    if (!updated.Save(folder)) {
        Tell(L"IDS_MSG_PRESET_UPDATE_FAIL", {name}, MB_ICONERROR);
        return false;
    }
    it->second.values = values;
    return true;
}

bool DeleteRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const std::wstring& folder) {
    const auto it = map.find(name);
    if (it == map.end()) return false;
    if (ShowMessageBox(dictionary::LookupFormat(L"IDS_MSG_DELETE_PRESET", {it->second.name}).c_str(),
                       MB_YESNO | MB_ICONQUESTION, nullptr) != IDYES)
        return false;
    const std::wstring path = PresetFilePath(folder, it->second.name);
    const wchar_t* paths[] = {path.c_str()};
    // A file already gone is what the user asked for.
    if (PathExists(path) && !DeleteFSObjects(paths, 1)) {
        Tell(L"IDS_MSG_PRESET_FILE_DELETE_FAIL", {it->second.name}, MB_ICONERROR);
        return false;
    }
    map.erase(it);
    return true;
}

std::wstring RenameRegionalPreset(RegionalPresetMap& map, const std::wstring& name, const std::wstring& folder) {
    const auto it = map.find(name);
    if (it == map.end()) return {};
    const std::wstring old_name = it->second.name;
    // A change of letter case alone, such as look to Look, passes the map test because the entry's
    // own key is left out. The path test then depends on how the file system treats case.
    const auto taken = [&](const std::wstring& n) {
        return ListedUnderOtherName(map, n, name) || PathExists(PresetFilePath(folder, n));
    };
    std::wstring typed;
    if (!AskPresetName(L"IDS_PRESET_NAME_TITLE", old_name, old_name, L"IDS_MSG_PRESET_EXIST", taken, typed)) return {};
    if (!RenameFSObjects(folder.c_str(), (old_name + kPresetExtension).c_str(), (typed + kPresetExtension).c_str())) {
        Tell(L"IDS_MSG_PRESET_RENAME_FAIL", {old_name, typed}, MB_ICONERROR);
        return {};
    }
    // A map key cannot be changed in place, so the entry is copied, erased and inserted again
    // under the new name. The copy has to come before the erase, which invalidates the iterator.
    RegionalPreset moved = it->second;
    moved.name = typed;  // SetName would refuse a read-only preset's new file name
    map.erase(it);
    map.insert_or_assign(typed, moved);
    return typed;
}
