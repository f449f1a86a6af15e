/*
 * Reads one directory and sorts its visible entries into folders and files with a listed
 * extension. EnumFolderContents does this for a whole folder, ListedKind for a single name. Both
 * decide through KindOf on a status that follows links, so a cell added on its own matches what a
 * full listing would show. A change to the hidden-name test has to be made in both paths, as it
 * stands outside KindOf.
 */
#include "browser/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include "browser/root_folders.h"
#include "platform/shell/natural_compare.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

// Takes the text from the last dot, dot included, in lower case: "IMG.JPG" gives ".jpg". Entries
// of extensions must have that same form to match.
bool HasListedExtension(const std::wstring& name, const std::vector<std::wstring>& extensions) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The listing's rule for a name whose (link-followed) status is st.
int KindOf(const std::wstring& name, const struct stat& st, const std::vector<std::wstring>& extensions) {
    if (S_ISDIR(st.st_mode)) return 1;
    if (S_ISREG(st.st_mode) && HasListedExtension(name, extensions)) return 0;
    return -1;
}

void SortNaturally(std::vector<std::wstring>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return platform::NaturalCompare(a, b) < 0; });
}

int ListFolder(const std::wstring& path, const std::vector<std::wstring>& extensions,
               std::vector<std::wstring>& folders, std::vector<std::wstring>& files) {
    std::string native;
    if (WideToUtf8(path, native) < 0 || native.empty()) return EINVAL;
    // O_DIRECTORY makes the open fail with ENOTDIR for anything but a folder, so a FIFO at this
    // path cannot block it.
    const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // Saved first, since close may change errno. The descriptor is closed here because
        // fdopendir takes it over only when it succeeds.
        const int error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; errno cleared beforehand tells the
        // two apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
        // Relative to the open folder, following links: a dangling link or a loop fails
        // and is left out.
        struct stat st{};
        if (fstatat(fd, entry->d_name, &st, 0) != 0) continue;
        std::wstring name;
        Utf8ToWide(entry->d_name, name);
        const int kind = KindOf(name, st, extensions);
        if (kind == 1) folders.push_back(std::move(name));
        else if (kind == 0) files.push_back(std::move(name));
    }
    // Also closes fd, which belongs to dir by now.
    closedir(dir);
    return error;
}

}  // namespace

int EnumFolderContents(const std::wstring& path, int type, const std::vector<std::wstring>& extensions,
                       std::vector<std::wstring>& folders, std::vector<std::wstring>& files) {
    folders.clear();
    files.clear();
    if (type == FOLDER_LIST_COMPUTER) {
        // The computer root keeps the order RootFolders gives; path and extensions are not used.
        folders = RootFolders();
        return 0;
    }
    const int error = ListFolder(path, extensions, folders, files);
    // Sorting also runs after an error, so a partial listing is in order too.
    SortNaturally(folders);
    SortNaturally(files);
    return error;
}

std::wstring PathInFolder(const std::wstring& folder, const std::wstring& name) {
    return folder == L"/" ? folder + name : folder + L"/" + name;
}

int ListedKind(const std::wstring& folder, const std::wstring& name, const std::vector<std::wstring>& extensions) {
    // A name with a slash would lead to a different folder than the one shown.
    if (name.empty() || name[0] == L'.' || name.find(L'/') != std::wstring::npos) return -1;
    std::string native;
    if (WideToUtf8(PathInFolder(folder, name), native) < 0) return -1;
    struct stat st{};
    if (stat(native.c_str(), &st) != 0) return -1;
    return KindOf(name, st, extensions);
}

}  // namespace LVCTRL
