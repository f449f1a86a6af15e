/*
 * Keeps maps of preset folders in step with directories of preset files and copies such files
 * between directories without replacing any. Loading scans a root for sub-folders and each
 * sub-folder for files, and lists what parses under its file name. A refresh runs the same scan
 * over the filled maps, after the entries whose files are gone have been erased. Copying,
 * importing and exporting share one helper that looks for a free name on disk. The disk is changed
 * first and the maps follow, so a failed write leaves no new entry behind.
 */
#include "editor/presets/global_preset_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "ui/framework/file_helpers.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

std::string Utf8(const std::wstring& text) {
    std::string out;
    WideToUtf8(text, out);
    return out;
}

// The preset files of a folder, sorted by their exact names so that the first of two
// case twins is always the same one.
std::vector<std::wstring> PresetFilesOf(const std::wstring& folder) {
    std::vector<std::wstring> found;
    // back() needs a non-empty folder: the callers pass a path that IsFolderPath accepted or that
    // JoinName built, and neither can be empty.
    ScanFolder(folder.back() == L'/' ? folder : folder + L'/', {kPresetExtension}, found, false);
    std::sort(found.begin(), found.end());
    return found;
}

// The title of a preset file path: the file name without the extension (exact case);
// empty for another extension.
std::wstring TitleOf(const std::wstring& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the file
    // name.
    const std::wstring file = path.substr(path.rfind(L'/') + 1);
    const size_t n = std::wcslen(kPresetExtension);
    // A file named by the bare extension has no title left and counts as no preset.
    if (file.size() <= n || file.compare(file.size() - n, n, kPresetExtension) != 0) return L"";
    return file.substr(0, file.size() - n);
}

// The names of the usable sub-folders of a root, sorted by exact name.
std::vector<std::wstring> SubfoldersOf(const std::wstring& root) {
    std::vector<std::wstring> names;
    std::error_code ec;
    // The error code overload turns a root that cannot be opened into an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(Utf8(root), ec)) {
        if (!entry.is_directory(ec)) continue;
        std::wstring name;
        Utf8ToWide(entry.path().filename().string(), name);
        if (IsUsablePresetName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

template <class Map>
bool HasCaseTwin(const Map& map, const std::wstring& name) {
    // The exact name is not its own twin, so a refresh can pass over a name that is already a key
    // of the map.
    return std::any_of(map.begin(), map.end(),
                       [&](const auto& entry) { return entry.first != name && SameIgnoringCase(entry.first, name); });
}

// Copies folder_from/name.znlvp into target under the first free name ("name", "name -
// 2", ...), never replacing a file. A name is taken also by a preset whose name differs
// only in letter case: the folder would show just one of the two. The name used, or
// empty when nothing was copied.
std::wstring CopyOnePreset(const std::wstring& from, const std::wstring& target, const std::wstring& name) {
    std::vector<std::wstring> present;
    for (const std::wstring& path : PresetFilesOf(target)) present.push_back(TitleOf(path));
    // PathExists finds anything at the exact path, a dangling link included; the titles read
    // beforehand catch the names that differ only in case.
    const auto taken = [&](const std::wstring& candidate) {
        return PathExists(PresetFilePath(target, candidate)) ||
               std::any_of(present.begin(), present.end(),
                           [&](const std::wstring& title) { return SameIgnoringCase(title, candidate); });
    };
    std::wstring free_name = name;
    // With "Sky" and "sky - 2" in the target, "Sky" is taken, "Sky - 2" is taken by its case twin,
    // and "Sky - 3" is used. The number is put after the original name each time, so suffixes do
    // not pile up.
    for (int n = 2; taken(free_name); ++n) {
        free_name = name + L" - " + std::to_wstring(n);
        // The suffix can push a long name over the byte limit; giving up here also ends the
        // search.
        if (!IsUsablePresetName(free_name)) return L"";
    }
    return CopyFileChunked(from.c_str(), PresetFilePath(target, free_name).c_str(), false) ? free_name : L"";
}

}  // namespace

// ---- GlobalPresetFolder ----

const std::wstring* GlobalPresetFolder::CaseTwin(const std::wstring& preset_name) const {
    for (const auto& [key, preset] : presets)
        if (key != preset_name && SameIgnoringCase(key, preset_name)) return &key;
    return nullptr;
}

// Refreshes in place: try_emplace keeps an entry that is already listed, so its address survives
// while its file is read again. Presets whose files are gone are not dropped here; Reload erases
// them first. Each false return comes before the first assignment and leaves the folder unchanged.
bool GlobalPresetFolder::Load(const std::wstring& root_path, const std::wstring& folder_name, bool select_new) {
    if (!IsFolderPath(root_path) || !IsUsablePresetName(folder_name)) return false;
    const std::wstring dir = JoinName(root_path, folder_name);
    if (!IsFolderPath(dir)) return false;
    name = folder_name;
    for (const std::wstring& path : PresetFilesOf(dir)) {
        const std::wstring title = TitleOf(path);
        // With "Dawn" and "dawn" on disk, a first load meets "Dawn" first in the exact order and
        // skips "dawn".
        if (!IsUsablePresetName(title) || CaseTwin(title)) continue;
        const auto [it, inserted] = presets.try_emplace(title);
        GlobalPreset& preset = it->second;
        if (select_new) preset.listItem->selected = inserted ? 1 : 0;
        // A preset that was listed before but no longer loads loses its entry too, and pointers to
        // it end there.
        if (!preset.Load(path)) {
            presets.erase(it);
            continue;
        }
        if (official) preset.readOnly = 1;
    }
    root = root_path;
    return true;
}

bool GlobalPresetFolder::SavePreset(const GlobalPreset& preset) {
    // An exact name that is already listed passes, so saving over an existing preset is allowed;
    // only a twin in other letters is refused.
    if (!IsUsablePresetName(preset.name) || CaseTwin(preset.name)) return false;
    const std::wstring dir = JoinName(root, name);
    // mkdir also fails for a directory that exists, so its result is ignored and IsFolderPath
    // decides. It makes one level at a time, hence the root before the folder.
    mkdir(Utf8(root).c_str(), 0700);
    mkdir(Utf8(dir).c_str(), 0700);
    if (!IsFolderPath(dir)) return false;
    GlobalPreset copy = preset;
    // The flag is cleared on a copy, so a preset taken from an official folder can be saved for
    // the user while the caller's object keeps its state.
    copy.readOnly = 0;
    if (!copy.Save(dir)) return false;
    // The entry is filled from the written file and not from the argument, so the list shows what
    // a later load would show.
    const auto [it, inserted] = presets.try_emplace(preset.name);
    if (!it->second.Load(PresetFilePath(dir, preset.name))) {
        // Save read the document back before writing it, so this is a disk fault: the
        // file stays for the user, only the entry goes.
        presets.erase(it);
        return false;
    }
    return true;
}

GlobalPreset* GlobalPresetFolder::FindPreset(const std::wstring& preset_name) {
    const auto it = presets.find(preset_name);
    return it == presets.end() ? nullptr : &it->second;
}

// ---- GlobalPresetManager ----

GlobalPresetManager::GlobalPresetManager(const std::wstring& official_root, const std::wstring& user_root)
    : officialRoot(official_root), userRoot(user_root) {}

void GlobalPresetManager::LoadFolders(bool official) {
    // Both roots are references to strings of the constructor's caller, which must outlive the
    // manager.
    const std::wstring& root = official ? officialRoot : userRoot;
    if (!IsFolderPath(root)) return;
    FolderMap& folders = official ? officialFolders : userFolders;
    for (const std::wstring& dir : SubfoldersOf(root)) {
        if (HasCaseTwin(folders, dir)) continue;
        GlobalPresetFolder& folder = folders[dir];
        // Set before Load, which reads it to decide whether the presets become read only.
        folder.official = official ? 1 : 0;
        if (!folder.Load(root, dir, false)) folders.erase(dir);
    }
    // The starter folder is made only while the user map is still empty after the scan; a user who
    // deleted it but has other folders does not get it back.
    if (official || !userFolders.empty()) return;
    const std::wstring first = localization::dictionary::LookupText(L"IDS_GLOBALPRESET_INITFOLDER");
    if (!IsUsablePresetName(first)) return;
    mkdir(Utf8(JoinName(root, first)).c_str(), 0700);
    GlobalPresetFolder& folder = userFolders[first];
    folder.official = 0;
    if (!folder.Load(root, first, false)) userFolders.erase(first);
}

// The load step only adds and refreshes, so entries without a directory or a regular file are
// erased before it runs.
void GlobalPresetManager::Reload() {
    for (auto it = userFolders.begin(); it != userFolders.end();) {
        const std::wstring dir = JoinName(userRoot, it->first);
        if (!IsFolderPath(dir)) {
            it = userFolders.erase(it);
            continue;
        }
        auto& presets = it->second.presets;
        for (auto p = presets.begin(); p != presets.end();) {
            struct stat st {};
            const bool present = stat(Utf8(PresetFilePath(dir, p->first)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
            // erase returns the following iterator, so the loop goes on without touching the
            // erased entry.
            p = present ? std::next(p) : presets.erase(p);
        }
        ++it;
    }
    LoadFolders(false);
}

bool GlobalPresetManager::CreateFolder(const std::wstring& folder_name) {
    if (!IsUsablePresetName(folder_name) || HasCaseTwin(userFolders, folder_name)) return false;
    const std::wstring dir = JoinName(userRoot, folder_name);
    mkdir(Utf8(userRoot).c_str(), 0700);
    mkdir(Utf8(dir).c_str(), 0700);
    // A directory of this exact name that already exists is no error: it passes here and is loaded
    // like a new one.
    if (!IsFolderPath(dir)) return false;
    GlobalPresetFolder& folder = userFolders[folder_name];
    folder.official = 0;
    if (!folder.Load(userRoot, folder_name, false)) {
        userFolders.erase(folder_name);
        return false;
    }
    return true;
}

bool GlobalPresetManager::DeleteFolder(const std::wstring& folder_name) {
    // The check keeps the recursive delete inside userRoot; a name such as ".." would lead out of
    // it.
    if (!IsUsablePresetName(folder_name)) return false;
    const std::wstring dir = JoinName(userRoot, folder_name);
    if (IsFolderPath(dir)) DeleteFolderTree(dir.c_str(), true);
    // The entry goes only when nothing is left at the path, so a half-finished deletion stays
    // listed. A folder that was already missing counts as deleted.
    if (PathExists(dir)) return false;
    userFolders.erase(folder_name);
    return true;
}

GlobalPresetFolder* GlobalPresetManager::FindFolder(const std::wstring& folder_name) {
    return GetFolder(false, folder_name);
}

GlobalPresetFolder* GlobalPresetManager::GetFolder(bool official, const std::wstring& key) {
    FolderMap& folders = official ? officialFolders : userFolders;
    const auto it = folders.find(key);
    return it == folders.end() ? nullptr : &it->second;
}

void GlobalPresetManager::AddRecentPreset(bool official, const std::wstring& folder_name,
                                          const std::wstring& preset_name) {
    // The earlier entry goes first, so a full list that already holds the preset keeps ten.
    std::erase_if(recentPresets, [&](const RECENT_PRESET& r) {
        return (r.official != 0) == official && r.folder == folder_name && r.name == preset_name;
    });
    recentPresets.insert(recentPresets.begin(), RECENT_PRESET{official ? 1 : 0, folder_name, preset_name});
    // The oldest entries are at the back: an eleventh preset pushes out the tenth.
    if (recentPresets.size() > kMaxRecentPresets) recentPresets.resize(kMaxRecentPresets);
}

// ---- files between folders ----

int CopyPresetFiles(const std::wstring& source, const std::wstring& target, std::vector<std::wstring>& names,
                    bool move) {
    if (!IsFolderPath(source) || !IsFolderPath(target)) return -1;
    std::vector<std::wstring> done;
    for (const std::wstring& name : names) {
        if (!IsUsablePresetName(name)) continue;
        const std::wstring from = PresetFilePath(source, name);
        if (CopyOnePreset(from, target, name).empty()) continue;
        // The source name is reported, not the name of the copy: "Sky" stored as "Sky - 2" comes
        // back as "Sky".
        done.push_back(name);
        // The source goes only after its copy succeeded, so a failed move leaves the preset where
        // it was.
        if (move) unlink(Utf8(from).c_str());
    }
    names = done;
    return static_cast<int>(done.size());
}

int ExportFolderPresets(const GlobalPresetFolder* folder, const std::wstring& target) {
    if (!folder || !IsFolderPath(target)) return -1;
    int count = 0;
    for (const auto& [key, preset] : folder->presets)
        if (!CopyOnePreset(PresetFilePath(folder->Path(), key), target, key).empty()) ++count;
    return count;
}

int ImportPresetsIntoFolder(GlobalPresetFolder* folder, const std::vector<std::wstring>& files,
                            std::vector<std::wstring>& names, const std::function<bool()>& ask_newer) {
    names.clear();
    if (!folder || folder->official) return -1;
    // Everything is checked before the first copy, so a No leaves the folder as it was.
    std::vector<std::pair<std::wstring, std::wstring>> chosen;  // path, preset name
    bool asked = false;
    for (const std::wstring& path : files) {
        GlobalPreset probe;
        if (!probe.Load(path)) continue;  // not a global preset: left out
        // One yes covers the later files as well, and a null ask_newer counts as yes.
        if (!asked && ParsePresetAppVersion(path) > kPresetAppVersion) {
            asked = true;
            if (ask_newer && !ask_newer()) return 0;
        }
        chosen.emplace_back(path, probe.name);
    }
    for (const auto& [path, name] : chosen) {
        // Two chosen files with the preset name "Sky" both get in: the second finds the first copy
        // on disk and becomes "Sky - 2".
        const std::wstring copied = CopyOnePreset(path, folder->Path(), name);
        if (!copied.empty()) names.push_back(copied);
    }
    if (!names.empty()) {
        // The copies have no entries until this load, so the selection can be set only after it.
        folder->Load(folder->root, folder->name, false);
        for (auto& [key, preset] : folder->presets)
            preset.listItem->selected = std::find(names.begin(), names.end(), key) != names.end() ? 1 : 0;
    }
    return static_cast<int>(names.size());
}

void LoadRegionalPresets(RegionalPresetMap& map, const std::wstring& folder, bool clear) {
    // Without clear, listed presets are read again and new files added, but entries whose files
    // are gone stay.
    if (clear) map.clear();
    mkdir(Utf8(folder).c_str(), 0700);
    if (!IsFolderPath(folder)) return;
    for (const std::wstring& path : PresetFilesOf(folder)) {
        const std::wstring title = TitleOf(path);
        if (!IsUsablePresetName(title) || HasCaseTwin(map, title)) continue;
        const auto it = map.try_emplace(title).first;
        if (!it->second.Load(path)) map.erase(it);
    }
}
