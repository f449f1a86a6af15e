// The folders of global presets: the official ones installed with the program (read
// only) and the user's, each a directory of ".znlvp" files under its root; the manager of
// both, the list of recently applied presets, the file operations between folders, and
// the map of regional presets. UI thread only; the maps have no lock (the preset panel
// pauses its preview thread before it changes them).
//
// Folders and presets are keyed by their directory and file names. Two names that differ
// only in letter case would be two files here but one entry in a case-insensitive list,
// so the second of such a pair is left out and a new name that is another's case twin is
// refused.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/presets/adjustment_preset.h"
#include "editor/presets/preset_names.h"

class GlobalPresetFolder {
public:
    // What the preset panel keeps of the folder's row.
    int rowFlag = 1;
    RECT rowRect{}, highlightRect{}, nameRect{};
    POINT iconPos{};
    int iconSize = 0;

    int official = 0;
    std::wstring name;
    std::wstring root;  // empty until Load succeeds
    std::map<std::wstring, GlobalPreset, PresetNameLess> presets;

    virtual ~GlobalPresetFolder() = default;

    // Loads or refreshes the presets of root/folder_name; files that do not load are
    // left out. With select_new exactly the presets new to the map end selected.
    bool Load(const std::wstring& root_path, const std::wstring& folder_name, bool select_new);
    // Writes the preset into this folder (atomically) and lists the copy read back. False
    // for an unusable name, a name whose case twin is listed, or a failed write.
    bool SavePreset(const GlobalPreset& preset);
    GlobalPreset* FindPreset(const std::wstring& preset_name);
    // root/name.
    std::wstring Path() const { return JoinName(root, name); }
    // The listed name that differs from preset_name only in letter case, or null.
    const std::wstring* CaseTwin(const std::wstring& preset_name) const;
};

struct RECENT_PRESET {
    int official = 0;
    std::wstring folder, name;
};

inline constexpr size_t kMaxRecentPresets = 10;

class GlobalPresetManager {
public:
    using FolderMap = std::map<std::wstring, GlobalPresetFolder, PresetNameLess>;
    FolderMap officialFolders;
    FolderMap userFolders;
    std::vector<RECENT_PRESET> recentPresets;  // most recent first, at most 10, no two equal
    const std::wstring& officialRoot;
    const std::wstring& userRoot;

    GlobalPresetManager(const std::wstring& official_root, const std::wstring& user_root);
    virtual ~GlobalPresetManager() = default;

    // Adds the folders of a root and (re)reads their presets. For the user root, when no
    // folder is found, the folder named by "IDS_GLOBALPRESET_INITFOLDER" is made.
    void LoadFolders(bool official);
    // Drops user folders and presets whose files have gone, then LoadFolders(user).
    void Reload();
    // False for an unusable name, another folder's case twin, or a folder not made.
    bool CreateFolder(const std::wstring& folder_name);
    // Deletes the user folder with everything in it, for good.
    bool DeleteFolder(const std::wstring& folder_name);
    GlobalPresetFolder* FindFolder(const std::wstring& folder_name);
    GlobalPresetFolder* GetFolder(bool official, const std::wstring& key);
    void AddRecentPreset(bool official, const std::wstring& folder_name, const std::wstring& preset_name);
};

// Copies (or moves) the named presets' files from one folder to another, never
// overwriting: a taken name becomes "name - 2", "name - 3" ... -1 when either folder is
// missing; otherwise the number copied, with names replaced by the names copied.
int CopyPresetFiles(const std::wstring& source, const std::wstring& target, std::vector<std::wstring>& names,
                    bool move);
// Copies every preset file of the folder into target the same way; the number copied or
// -1 for a missing folder.
int ExportFolderPresets(const GlobalPresetFolder* folder, const std::wstring& target);
// Imports the chosen files into a user folder under free names (never overwriting). Only
// files that load as global presets are taken. Before the first file newer than this
// program writes (or of no readable version), ask_newer is called once; false ends the
// import with nothing copied and 0. Returns the count (names = the names the copies got
// in the folder), or -1 for a null or official folder. Afterwards exactly the imported
// presets are selected.
int ImportPresetsIntoFolder(GlobalPresetFolder* folder, const std::vector<std::wstring>& files,
                            std::vector<std::wstring>& names, const std::function<bool()>& ask_newer);

using RegionalPresetMap = std::map<std::wstring, RegionalPreset, PresetNameLess>;
// Adds the regional presets of a folder (made when missing), keyed by file name.
void LoadRegionalPresets(RegionalPresetMap& map, const std::wstring& folder, bool clear);
