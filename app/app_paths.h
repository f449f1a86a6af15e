// The application's folder table: where the program is installed and where it keeps
// its data, temporary and cache files. Computed once at start-up.
//
// Data folder: $XDG_DATA_HOME/ZN Lumivue. Temporary and cache folders:
// $XDG_CACHE_HOME/ZN Lumivue/temp and /cache. With $LUMIVUE_HOME (an absolute path)
// all three live below that one folder instead: the data folder itself, temp, cache.
#pragma once

#include <string>

namespace LVCTRL {

// The name every per-user folder is called after.
inline constexpr const wchar_t kAppDisplayName[] = L"ZN Lumivue";

struct AppFolders {
    std::wstring executablePath;  // the running program
    std::wstring installFolder;   // the folder that holds it
    std::wstring dataFolder;
    std::wstring userDataFolder;  // equal to the data folder
    std::wstring tempFolder;      // intermediate files of loading and saving
    std::wstring cacheFolder;
    std::wstring journalFile;     // the journal of working copies and backups, in the data folder

    // Fills the table and creates the data, temporary and cache folders (and any
    // missing parent) private to the user (mode 0700); an existing folder is kept as
    // it is. Folders that cannot be created are not reported: what is written into
    // them later fails where it is used.
    void SetupFolders();
};

}  // namespace LVCTRL
