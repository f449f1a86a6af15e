/*
 * Splits and joins paths as plain strings, and asks the system only for the working folder and to
 * create folders. ParentOf and BaseNameOf rely on the form AbsolutePath returns, since a trailing
 * slash would count as an empty last component.
 */
#include "platform/shell/fs_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string AbsolutePath(const std::string& path) {
    std::string result = path;
    if (result.empty() || result[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)) == nullptr) return {};
        // An empty path becomes "cwd/" here, and the loop below trims it to the working folder.
        result = JoinPath(cwd, result);
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string ParentOf(const std::string& absolute_path) {
    const size_t slash = absolute_path.rfind('/');
    // The parent of "/a" is "/", not an empty string.
    if (slash == std::string::npos || slash == 0) return "/";
    return absolute_path.substr(0, slash);
}

std::string BaseNameOf(const std::string& absolute_path) {
    const size_t slash = absolute_path.rfind('/');
    return slash == std::string::npos ? absolute_path : absolute_path.substr(slash + 1);
}

bool CreateFolderTree(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return false;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = folder.rfind('/');
    // Parents come first: for "/x/a/b" the recursion climbs until a folder exists, then creates
    // downwards.
    if (slash != std::string::npos && slash > 0 && !CreateFolderTree(folder.substr(0, slash))) return false;
    // Another process may create it at the same moment.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST may also mean a file, so only a second look settles it.
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace platform
