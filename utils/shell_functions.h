// Shell services shared by the application, the folder browser, the preset manager
// and the batch dialog: known folders, deleting to the trash, renaming without
// replacing, showing an item in the file manager. Paths are case-sensitive and
// used exactly as given. None of these shows a message; all are thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/shell/trash.h"

// Known-folder numbers, as the system passes them.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;

// The current user's folder of that number: desktop (both desktop numbers),
// documents and pictures from the xdg-user-dirs settings, the home folder, and,
// for the public documents (the parent of the per-user data folder), the XDG data
// folder. Null for another number or a folder that does not exist. The text is
// in a per-thread buffer valid until this thread's next call: copy it at once.
const wchar_t* GetShellFolderPath(int csidl);

// What a delete did: the path that stopped it with the reason and the error number,
// and where each item moved went in the trash (platform/shell/trash.h).
struct DELETE_FS_REPORT {
    std::wstring failed_path;
    platform::TrashFailure reason = platform::TrashFailure::kNone;
    int error = 0;
    std::vector<std::wstring> trashed;
};

// Moves count paths to the trash in one go. False for a null array, a count
// below 1, or any path that is null, missing, in a folder the user may not change or
// on a volume without a usable trash: then nothing is moved. `report`, when given,
// says which path stopped it and why, and where the items went.
bool DeleteFSObjects(const wchar_t* const* paths, int count, DELETE_FS_REPORT* report = nullptr);

// Renames folder/old_name to folder/new_name. False for a null or empty argument,
// a name that is not a single path component, an existing new name (nothing is
// replaced) or a failed rename; true at once, untouched, when the names are
// identical. The three flags have no effect here: there is no undo, confirmation
// or progress window.
bool RenameFSObjects(const wchar_t* folder, const wchar_t* old_name, const wchar_t* new_name,
                     BOOL allow_undo = FALSE, BOOL confirm = FALSE, BOOL show_ui = FALSE);

// Shows path in the file manager: its folder with the item selected, or with
// open_folder the folder itself. 0 on success, else 2 (path not found) or 31
// (no file manager could be started).
int ShowInExplorer(const wchar_t* path, BOOL open_folder);
