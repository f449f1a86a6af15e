// Small path helpers shared by the shell services (UTF-8 paths, '/' separator).
#pragma once

#include <string>

namespace platform {

// folder + "/" + name, without doubling a trailing slash.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path made absolute against the working folder, trailing slashes removed
// (except for "/"). Empty when the working folder cannot be read.
std::string AbsolutePath(const std::string& path);
// Parent folder and last component of an absolute path without trailing slash.
std::string ParentOf(const std::string& absolute_path);
std::string BaseNameOf(const std::string& absolute_path);
// Creates the folder and its missing parents, each new one private to the user (0700).
// True when the path is a folder afterwards (an existing one, or a link to one, counts).
bool CreateFolderTree(const std::string& path);
// A single path component: not empty, not "." or "..", no '/' and no NUL.
bool IsPlainName(const std::string& name);

}  // namespace platform
