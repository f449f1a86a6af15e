// The application's folder table: where the program is installed and where it keeps
// its data, temporary and cache files. Computed once at start-up.
//
// Data folder: $XDG_DATA_HOME/ZN Lumivue. Temporary and cache folders:
// $XDG_CACHE_HOME/ZN Lumivue/temp and /cache. The recent-file list lives in
// $XDG_CONFIG_HOME/ZN Lumivue, the single-instance lock and socket in $XDG_RUNTIME_DIR.
// With $LUMIVUE_HOME (an absolute path) all of them live below that one folder instead:
// the data folder itself, temp, cache, recent.xml and the instance files.
#pragma once

#include <string>

namespace LVCTRL {

// The name every per-user folder is called after.
inline constexpr const wchar_t kAppDisplayName[] = L"ZN Lumivue";

struct AppFolders {
    std::wstring picturesFolder;  // the user's pictures and desktop folders (may not exist):
    std::wstring desktopFolder;   // the defaults of the last open folder
    std::wstring executablePath;  // the running program
    std::wstring installFolder;   // the folder that holds it
    std::wstring dataFolder;
    std::wstring userDataFolder;  // equal to the data folder
    std::wstring tempFolder;      // intermediate files of loading and saving
    std::wstring cacheFolder;     // history swap files
    std::wstring dictionaryFolder;
    std::wstring crashDumpPath;
    std::wstring configsPath;   // configs.xml
    std::wstring settingsPath;  // settings.xml
    std::wstring appInfoPath;   // appinfo.xml
    std::wstring journalFile;   // the journal of working copies and backups, in the data folder
    std::wstring recentFilesPath;  // recent.xml
    std::wstring runtimeFolder;    // the single-instance lock and socket
    std::wstring batchPresetsFolder;
    std::wstring metaPresetsFolder;
    std::wstring batchSettingsPath;  // batch.xml
    std::wstring builtinPresetsFolder, builtinGlobalPresetsFolder, builtinRegionalPresetsFolder,
        builtinWatermarkPresetsFolder;
    std::wstring userPresetsFolder, userGlobalPresetsFolder, userRegionalPresetsFolder,
        userWatermarkPresetsFolder;
    bool newUserWatermarkPresetsFolder = false;  // made by this start
    std::wstring watermarkCacheFolder;  // made by the watermark code when it needs it
    std::wstring metadataFilePath;      // metadata.dat of a save, in the temporary folder
    std::wstring metadataHistoryPath;   // meta_history.xml

    // Fills the table and makes the install folder the working folder. Creates the data,
    // temporary, cache and runtime folders (and any missing parent) and the user's preset
    // folders, private to the user (mode 0700); an existing folder is kept as it is.
    // Folders that cannot be created are not reported: what is written into them later
    // fails where it is used. Copies a settings.xml of the install folder to the data
    // folder when the data folder has none.
    void SetupFolders();
};

// Writes appinfo.xml (plain XML: root "appinfo" with "version", then "path") over the old
// file; true when saved.
bool WriteAppInfo(const std::wstring& path, const std::wstring& installFolder, const std::wstring& version);

}  // namespace LVCTRL
