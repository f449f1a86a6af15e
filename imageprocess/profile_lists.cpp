// The built-in and installed profile lists and the lookup by name.
#include "imageprocess/profile_lists.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "imageprocess/builtin_profiles.h"
#include "platform/shell/xdg.h"
#include "utils/text_functions.h"

namespace ImageProcess::ColorProfile {
namespace {

namespace fs = std::filesystem;

// Profile folders hold vendor subfolders, not deep trees.
constexpr int kMaxFolderDepth = 4;

// The extension counts from the last dot and its case doesn't matter: "screen.ICC" passes,
// "screen.icc.bak" doesn't.
bool HasProfileExtension(const fs::path& path) {
    const std::string ext = path.extension().string();
    return strcasecmp(ext.c_str(), ".icc") == 0 || strcasecmp(ext.c_str(), ".icm") == 0;
}

// The profile files under one folder, in name order.
std::vector<fs::path> ProfileFilesUnder(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With an error code given the iterator doesn't throw: a missing folder yields no files, and
    // an error during the walk ends it with the files found so far.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Entries directly in the folder have depth 0, so files up to four subfolders down are
        // listed. This stands before the file test, whose continue would skip it for folders.
        if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || !HasProfileExtension(it->path())) continue;
        files.push_back(it->path());
    }
    // Directory order is unspecified; sorting settles which of two equally named profiles
    // BuildSystemProfileList meets first and keeps.
    std::sort(files.begin(), files.end());
    return files;
}

// A filter without ET_CLASS in dwFields lets every profile through, and dwClass is then ignored.
bool MatchesFilter(const Profile& profile, const ENUMTYPEW& filter) {
    if ((filter.dwFields & ET_CLASS) &&
        static_cast<DWORD>(cmsGetDeviceClass(profile.Handle())) != filter.dwClass)
        return false;
    return true;
}

bool IsBuiltinName(const char* name) {
    for (int i = 0; i < BUILTIN_PROFILE_COUNT; ++i) {
        if (std::string(GetBuiltinProfile(i).Name()) == name) return true;
    }
    return false;
}

}  // namespace

ProfileList& GetBuiltinProfileList() {
    static ProfileList list;
    return list;
}

ProfileList& GetSystemProfileList() {
    static ProfileList list;
    return list;
}

int BuildBuiltinProfileList() {
    ProfileList& list = GetBuiltinProfileList();
    // This destroys the old profiles, so pointers that FindProfileByName returned into this list
    // are dead after a rebuild.
    list.clear();
    for (int i = 0; i < BUILTIN_PROFILE_COUNT; ++i) {
        Profile opened;
        const std::vector<uint8_t>& bytes = GetBuiltinProfileBytes(i);
        opened.OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        list.push_back(std::make_unique<Profile>());
        list.back()->Swap(opened);
    }
    return static_cast<int>(list.size());
}

std::vector<std::string> GetColorProfileFolders() {
    std::vector<std::string> folders;
    folders.push_back(platform::XdgDataHome() + "/icc");
    folders.push_back(platform::HomeFolder() + "/.color/icc");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // "/a:/b" gives start 0 and end 2, then 3 and 5; then start 6, past the length 5, ends the
    // loop. Empty parts and relative paths are dropped.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/color/icc");
        start = end + 1;
    }
    folders.push_back("/var/lib/colord/icc");
    return folders;
}

int BuildSystemProfileList(const ENUMTYPEW* filter, const std::vector<std::string>& folders) {
    ProfileList& list = GetSystemProfileList();
    // Cleared before the filter is looked at, so a null filter leaves an empty list, not the
    // former one.
    list.clear();
    if (!filter) return 0;
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        for (const fs::path& file : ProfileFilesUnder(folder)) {
            Profile opened;
            if (!opened.OpenFromPath(file.c_str()) || !opened.IsValid() ||
                !MatchesFilter(opened, *filter) || IsBuiltinName(opened.Name()))
                continue;
            // The same profile installed in two folders is listed once.
            if (!names.insert(opened.Name()).second) continue;
            list.push_back(std::make_unique<Profile>());
            list.back()->Swap(opened);
        }
    }
    // The set of names tells case apart, so "Foo" and "foo" can both be listed; the stable sort
    // keeps them in folder order, and FindProfileByName then returns the one from the earlier
    // folder.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return strcasecmp(a->Name(), b->Name()) < 0;
    });
    return static_cast<int>(list.size());
}

int BuildSystemProfileList(const ENUMTYPEW* filter) {
    return BuildSystemProfileList(filter, GetColorProfileFolders());
}

Profile* FindProfileByName(const ProfileList& list, const wchar_t* name) {
    if (!name || !*name) return nullptr;
    std::string narrow;
    WideToOem(name, narrow);
    for (const auto& profile : list) {
        if (profile && strcasecmp(profile->Name(), narrow.c_str()) == 0) return profile.get();
    }
    return nullptr;
}

std::wstring ProfileName(const Profile& profile) {
    std::wstring name;
    // Through unsigned char, byte 0xE9 becomes character 233; where char is signed, a direct cast
    // would sign-extend it to an unrelated value.
    for (const char* c = profile.Name(); *c; ++c) name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return name;
}

Profile* FindListedProfile(const wchar_t* name) {
    if (GetBuiltinProfileList().empty()) BuildBuiltinProfileList();
    if (Profile* builtin = FindProfileByName(GetBuiltinProfileList(), name)) return builtin;
    // A list that already holds entries is used as it stands, even if it was built with another
    // filter.
    if (GetSystemProfileList().empty()) {
        const ENUMTYPEW monitors{ET_CLASS, CLASS_MONITOR};
        BuildSystemProfileList(&monitors);
    }
    return FindProfileByName(GetSystemProfileList(), name);
}

}  // namespace ImageProcess::ColorProfile
