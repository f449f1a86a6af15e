/*
 * Works out the per-user folders from environment variables, the password database and the
 * user-dirs settings file. An absolute value wins; anything else counts as not given, and the next
 * source is tried. Nothing is cached, so a changed variable or settings file shows in the next
 * call.
 */
#include "platform/shell/xdg.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace platform {

namespace {

// The size test keeps the root folder: "///" becomes "/", not an empty string.
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of an XDG variable when it is an absolute path, else empty.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return StripTrailingSlashes(value);
}

std::string UnderHome(const char* variable, const char* fallback) {
    std::string value = AbsoluteEnv(variable);
    if (!value.empty()) return value;
    std::string home = HomeFolder();
    // Joining to "/" would give "//.cache"; the emptied string gives "/.cache".
    if (home == "/") home.clear();
    return home + "/" + fallback;
}

}  // namespace

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report; the buffer then gets 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that the user has no entry. pw_dir points into
    // buffer, so the path is copied out before the function ends.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return StripTrailingSlashes(found->pw_dir);
    return "/";
}

std::string XdgDataHome() { return UnderHome("XDG_DATA_HOME", ".local/share"); }
std::string XdgCacheHome() { return UnderHome("XDG_CACHE_HOME", ".cache"); }
std::string XdgConfigHome() { return UnderHome("XDG_CONFIG_HOME", ".config"); }

std::string XdgRuntimeDir() {
    std::string value = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!value.empty()) return value;
    std::string candidate = "/run/user/" + std::to_string(getuid());
    struct stat st {};
    // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    if (stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return candidate;
    return {};
}

namespace {

// One value of user-dirs.dirs: "$HOME/rest" or "/absolute", in double quotes,
// with backslash escapes. Anything else (relative paths, other variables) is
// not a usable entry.
std::string ParseUserDirValue(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return {};
    std::string text;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        // A backslash adds the next character as it is, even a quote. The bound on i + 2 keeps the
        // closing quote from being taken as escaped.
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        else if (raw[i] == '"') return {};
        text += raw[i];
    }
    // $HOME must end the text or be followed by a slash, so "$HOMEWORK/x" is not expanded and then
    // fails the absolute path test.
    if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/')) {
        std::string home = HomeFolder();
        if (home == "/") home.clear();
        text = home + text.substr(5);
        if (text.empty()) text = "/";
    }
    if (text.empty() || text[0] != '/') return {};
    return StripTrailingSlashes(text);
}

std::string UserDirFromFile(const std::string& variable) {
    std::ifstream file(XdgConfigHome() + "/user-dirs.dirs");
    std::string line, found;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // The "=" is part of the comparison, so a longer name with the same beginning does not
        // match.
        if (line.compare(start, variable.size() + 1, variable + "=") != 0) continue;
        std::string value = line.substr(start + variable.size() + 1);
        // For a value of blanks only, npos + 1 wraps to 0 and the whole string is erased.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        // An unusable later entry also clears an earlier good one, and XdgUserDir goes on to the
        // variable.
        found = ParseUserDirValue(value);  // the last entry wins, as in a shell
    }
    return found;
}

}  // namespace

std::string XdgUserDir(const std::string& key, const char* fallback) {
    const std::string variable = "XDG_" + key + "_DIR";
    std::string path = UserDirFromFile(variable);
    if (path.empty()) path = AbsoluteEnv(variable.c_str());
    if (!path.empty()) return path;
    std::string home = HomeFolder();
    if (home == "/") home.clear();
    return home + "/" + fallback;
}

}  // namespace platform
