// The contents of one folder as the folder strip lists them.
#pragma once

#include <string>
#include <vector>

namespace LVCTRL {

enum FOLDER_LIST_TYPE { FOLDER_LIST_FOLDER = 0, FOLDER_LIST_COMPUTER = 1 };

// Fills folders and files (cleared first). Type 0 lists the folder at path: names that do
// not start with "." and that are, after following links, folders, or regular files whose
// lower-case extension (from the last ".") is in extensions; nothing is opened but the
// folder itself, so a FIFO, socket or device is never touched. Names are the system's
// wide strings, each group in natural order (digits as numbers, case-insensitive, exact
// text as the tiebreak: "A.jpg" and "a.jpg" are two entries). Type 1 lists the computer
// root (RootFolders) as folders. Returns 0, or the errno that stopped the listing
// (EACCES, ENOENT, ENOTDIR, ELOOP, ...); what was read before a failure is kept.
int EnumFolderContents(const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                       std::vector<std::wstring>& folders, std::vector<std::wstring>& files);

// folder + "/" + name, without doubling the root's slash.
std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name);

// How one name of a folder would be listed by the rule above: 1 as a folder, 0 as a
// photo, -1 not at all (hidden, gone, a broken link, another kind of file or extension).
int ListedKind(const std::wstring& folder, const std::wstring& name, const std::vector<std::wstring>& extensions);

}  // namespace LVCTRL
