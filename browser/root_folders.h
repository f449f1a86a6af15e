// The entries of the computer root on Linux: "/", the home folder and the file systems
// the user has mounted.
#pragma once

#include <string>
#include <vector>

namespace LVCTRL {

struct MOUNT_ENTRY {
    std::string mount_point;  // bytes, escapes of the mount table decoded
    std::string fs_type;
};

// The mounts of a /proc/self/mountinfo text; lines without the fields or the " - "
// separator are skipped.
std::vector<MOUNT_ENTRY> ParseMountInfo(const std::string& text);

// Whether a mount holds the user's files: not a kernel or memory file system (proc,
// sysfs, cgroup, tmpfs, ...) and not below /proc, /sys, /dev or /run (except
// /run/media, where removable media appear).
bool IsUserMount(const MOUNT_ENTRY& mount);

// "/", then home (when it is a folder), then every user mount of mountinfo that is a
// folder the user may list, in natural order; each path once.
std::vector<std::wstring> RootFoldersFrom(const std::string& mountinfo, const std::string& home);
// The same from /proc/self/mountinfo and the user's home folder.
std::vector<std::wstring> RootFolders();

}  // namespace LVCTRL
