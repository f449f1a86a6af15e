/*
 * Turns a mix of file and folder paths into a flat list of photo files. CollectPhotoFiles checks
 * each given path and hands folders to ScanFolder, which recurses through EnumFolderContents.
 * Results are appended to files, which is neither cleared nor checked for duplicates. When
 * keep_going returns false, the stop passes up through the recursion and what was found so far
 * stays in files.
 */
#include "browser/photo_collect.h"

#include <sys/stat.h>

#include <cwctype>

#include "browser/folder_listing.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

bool Stat(const std::wstring& path, struct stat& st, bool follow) {
    std::string native;
    if (WideToUtf8(path, native) < 0) return false;
    return (follow ? stat(native.c_str(), &st) : lstat(native.c_str(), &st)) == 0;
}

bool ScanFolder(const std::wstring& folder, const std::vector<std::wstring>& extensions, std::vector<std::wstring>& files,
                const std::function<bool(size_t)>& keep_going) {
    std::vector<std::wstring> folders, names;
    // A folder that cannot be read gives what it listed before the failure.
    EnumFolderContents(folder, FOLDER_LIST_FOLDER, extensions, folders, names);
    for (const std::wstring& name : names) files.push_back(PathInFolder(folder, name));
    // Asked once per folder, after its own files are added, with the running total of files.
    if (keep_going && !keep_going(files.size())) return false;
    for (const std::wstring& name : folders) {
        const std::wstring path = PathInFolder(folder, name);
        struct stat st{};
        // EnumFolderContents also reports links to folders. lstat sees the link itself, so links
        // are not entered and a link to a parent cannot cause endless recursion.
        if (!Stat(path, st, false) || !S_ISDIR(st.st_mode)) continue;
        if (!ScanFolder(path, extensions, files, keep_going)) return false;
    }
    return true;
}

bool HasExtension(const std::wstring& path, const std::vector<std::wstring>& extensions) {
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    // In "/my.dir/photo" the last dot, at 3, lies before the last slash, at 7, and belongs to the
    // folder, so the file has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    for (const std::wstring& e : extensions)
        if (e == extension) return true;
    return false;
}

}  // namespace

bool CollectPhotoFiles(const std::vector<std::wstring>& paths, const std::vector<std::wstring>& extensions,
                       std::vector<std::wstring>& files, const std::function<bool(size_t found)>& keep_going) {
    for (const std::wstring& path : paths) {
        struct stat st{};
        // Links are followed for the paths given by the caller, unlike for folders met during the
        // scan. A path that cannot be read is skipped and the rest go on.
        if (!Stat(path, st, true)) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!ScanFolder(path, extensions, files, keep_going)) return false;
        } else if (S_ISREG(st.st_mode) && HasExtension(path, extensions)) {
            files.push_back(path);
        }
    }
    return true;
}

}  // namespace LVCTRL
