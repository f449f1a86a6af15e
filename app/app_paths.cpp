// The folder table; see app_paths.h.
#include "app/app_paths.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/shell/fs_path.h"
#include "platform/shell/xdg.h"
#include "utils/text_functions.h"

namespace LVCTRL {

namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring out;
    Utf8ToWide(utf8, out);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    std::string out;
    WideToUtf8(wide, out);
    return out;
}

// readlink adds no terminator and cuts a long target silently, so a result that fills all 4096
// bytes counts as a failure, as an error does, and gives an empty path.
std::string ExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

}  // namespace

void AppFolders::SetupFolders() {
    const std::string exe = ExecutablePath();
    executablePath = Wide(exe);
    // Keeps what stands before the last slash: "/opt/app/bin" gives "/opt/app". A path without a
    // slash, such as the empty one after a failure, gives an empty folder.
    installFolder = Wide(exe.substr(0, exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/')));

    const std::string name = Utf8(kAppDisplayName);
    std::string data, temp, cache;
    const char* home = std::getenv("LUMIVUE_HOME");
    if (home && home[0] == '/') {
        // Trailing slashes go, so "/x//" becomes "/x", but one character is kept and "/" stays
        // "/".
        data = home;
        while (data.size() > 1 && data.back() == '/') data.pop_back();
        temp = data + "/temp";
        cache = data + "/cache";
    } else {
        data = platform::XdgDataHome() + "/" + name;
        const std::string cache_root = platform::XdgCacheHome() + "/" + name;
        temp = cache_root + "/temp";
        cache = cache_root + "/cache";
    }
    // By now the three paths are final; the wide copies below are taken from the same strings.
    for (const std::string* folder : {&data, &temp, &cache}) platform::CreateFolderTree(*folder);

    dataFolder = Wide(data);
    userDataFolder = dataFolder;
    tempFolder = Wide(temp);
    cacheFolder = Wide(cache);
    journalFile = Wide(data + "/replace.journal");
}

}  // namespace LVCTRL
