// Renaming that never replaces an existing file or folder.
#pragma once

#include <string>

namespace platform {

// Moves from to to on one file system; fails (errno EEXIST) when to exists. On
// file systems without RENAME_NOREPLACE a file is moved by link and unlink, which
// is equally exclusive; a folder then cannot be moved. errno is set on failure.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
