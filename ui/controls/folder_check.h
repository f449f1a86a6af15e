// Folder checks that may hang (a dead network mount) kept off the UI thread: the check
// runs on a thread of its own and the caller waits at most the limit; a check still
// running then counts as "no such folder" and finishes on its own later.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace LVCTRL {

using FolderCheck = std::function<bool(const std::wstring& path)>;

// Whether the path names an existing directory (links followed).
bool IsExistingFolder(const std::wstring& path);
// The check's answer when it comes within the limit, else false.
bool CheckFolderWithin(const FolderCheck& check, const std::wstring& path, std::chrono::milliseconds limit);

}  // namespace LVCTRL
