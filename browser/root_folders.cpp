/*
 * Turns the text of the kernel's mount table into the list of places offered at the computer root.
 * The text passes through parsing, then a filter by type and path, and last a look at the disk, so
 * mounts already ruled out are not touched. Paths stay bytes until the disk has been asked and
 * become wide strings just before sorting. The table's text and the home folder come in as
 * arguments, so the list can be built from a text that is not the running system's.
 */
#include "browser/root_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/shell/natural_compare.h"
#include "platform/shell/xdg.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

// File systems that hold no user files: the kernel's views, memory and container layers,
// and the read-only package images of snap.
constexpr std::array<std::string_view, 25> kSystemFileSystems = {
    "proc",   "sysfs",     "cgroup",     "cgroup2",  "devtmpfs",  "devpts",    "tmpfs",
    "ramfs",  "securityfs", "pstore",    "bpf",      "debugfs",   "tracefs",   "configfs",
    "fusectl", "mqueue",   "hugetlbfs",  "autofs",   "binfmt_misc", "efivarfs", "rpc_pipefs",
    "nsfs",   "selinuxfs", "overlay",    "squashfs",
};

// The folder itself counts as below it. The character after the prefix must be a slash, so "/dev"
// and "/dev/shm" are below "/dev" but "/devices" is not. The folder is given without a trailing
// slash.
bool IsBelow(const std::string& path, std::string_view folder) {
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The mount table writes space, tab, newline and backslash as a backslash and three
// octal digits.
std::string DecodeMountField(const std::string& field) {
    const auto octal = [&](size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // "\040" gives 0, 32 and 0, together 32, a space. A backslash without three octal digits
        // after it is copied as it stands.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

bool IsListableFolder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), R_OK | X_OK) == 0;
}

}  // namespace

std::vector<MOUNT_ENTRY> ParseMountInfo(const std::string& text) {
    std::vector<MOUNT_ENTRY> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // id, parent, device, root, mount point, options, optional fields..., "-", type, source
        const auto separator = std::find(words.begin(), words.end(), "-");
        // The separator at index 6 or later ensures that words[4], the mount point, exists.
        // Without a separator, find gives the end, the last difference is 0 and the line is
        // skipped.
        if (words.size() < 7 || separator - words.begin() < 6 || words.end() - separator < 2) continue;
        mounts.push_back({DecodeMountField(words[4]), *(separator + 1)});
    }
    return mounts;
}

bool IsUserMount(const MOUNT_ENTRY& mount) {
    if (mount.mount_point.empty() || mount.mount_point[0] != '/') return false;
    if (std::find(kSystemFileSystems.begin(), kSystemFileSystems.end(), mount.fs_type) != kSystemFileSystems.end())
        return false;
    // Must come before the loop, whose "/run" would refuse removable media too.
    if (IsBelow(mount.mount_point, "/run/media")) return true;
    for (std::string_view system : {"/proc", "/sys", "/dev", "/run"})
        if (IsBelow(mount.mount_point, system)) return false;
    return true;
}

std::vector<std::wstring> RootFoldersFrom(const std::string& mountinfo, const std::string& home) {
    std::vector<std::string> fixed = {"/"};
    if (!home.empty() && home != "/" && IsListableFolder(home)) fixed.push_back(home);
    std::vector<std::wstring> mounts;
    for (const MOUNT_ENTRY& mount : ParseMountInfo(mountinfo)) {
        if (!IsUserMount(mount) || std::find(fixed.begin(), fixed.end(), mount.mount_point) != fixed.end()) continue;
        if (!IsListableFolder(mount.mount_point)) continue;
        std::wstring wide;
        Utf8ToWide(mount.mount_point, wide);
        // Mounts stacked on one folder repeat its path in the table.
        if (std::find(mounts.begin(), mounts.end(), wide) == mounts.end()) mounts.push_back(std::move(wide));
    }
    std::sort(mounts.begin(), mounts.end(),
              [](const std::wstring& a, const std::wstring& b) { return platform::NaturalCompare(a, b) < 0; });
    std::vector<std::wstring> folders;
    for (const std::string& path : fixed) {
        std::wstring wide;
        Utf8ToWide(path, wide);
        folders.push_back(std::move(wide));
    }
    folders.insert(folders.end(), mounts.begin(), mounts.end());
    return folders;
}

std::vector<std::wstring> RootFolders() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    // If the table cannot be opened, the text stays empty and the list is "/" and home alone.
    text << in.rdbuf();
    return RootFoldersFrom(text.str(), platform::HomeFolder());
}

}  // namespace LVCTRL
