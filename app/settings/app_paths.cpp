// The folder table; see app_paths.h.
#include "app/settings/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "imagefile/metadata_history.h"
#include "platform/shell/fs_path.h"
#include "platform/shell/xdg.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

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

// The path of the running program, or an empty string when it cannot be read.
std::string ExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path without an error, so a result that fills
    // the whole buffer may be incomplete and is rejected.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

// stat follows links, so a link to a regular file counts; a folder does not.
bool FileExists(const std::wstring& path) {
    struct stat st;
    return stat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing, as
// does a folder.
bool PathExists(const std::wstring& path) {
    struct stat st;
    return lstat(Utf8(path).c_str(), &st) == 0;
}

}  // namespace

// The order matters: later paths are built from earlier ones, the base folders must exist before
// settings are copied into them, and the watermark folder is tested before it is created.
void AppFolders::SetupFolders() {
    picturesFolder = Wide(platform::XdgUserDir("PICTURES", "Pictures"));
    desktopFolder = Wide(platform::XdgUserDir("DESKTOP", "Desktop"));
    const std::string exe = ExecutablePath();
    executablePath = Wide(exe);
    const size_t slash = exe.rfind('/');
    // "/opt/app/viewer" gives "/opt/app". If the program's path is unknown this is empty, and the
    // working folder is left alone.
    const std::string install = exe.substr(0, slash == std::string::npos ? 0 : slash);
    installFolder = Wide(install);
    // A failure is harmless: every user of the install folder finds it through the table.
    if (!install.empty()) (void)!chdir(install.c_str());

    const std::string name = Utf8(kAppDisplayName);
    std::string data, temp, cache, config, runtime;
    // A relative or empty value is ignored and the XDG folders are used.
    const char* home = std::getenv("LUMIVUE_HOME");
    if (home && home[0] == '/') {
        // Trailing slashes are cut so that the joined paths have single ones: "/data/lv//" becomes
        // "/data/lv" and the temporary folder "/data/lv/temp". A lone "/" is kept.
        data = home;
        while (data.size() > 1 && data.back() == '/') data.pop_back();
        temp = data + "/temp";
        cache = data + "/cache";
        config = data;
        runtime = data;
    } else {
        data = platform::XdgDataHome() + "/" + name;
        // Temporary and cache files share one parent here, which also holds the fallback runtime
        // folder.
        const std::string cache_root = platform::XdgCacheHome() + "/" + name;
        temp = cache_root + "/temp";
        cache = cache_root + "/cache";
        config = platform::XdgConfigHome() + "/" + name;
        runtime = platform::XdgRuntimeDir();
        // Without a runtime folder the lock and socket go to a private folder of ours.
        runtime = runtime.empty() ? cache_root + "/run" : runtime;
    }
    // With one home folder, data, config and runtime are the same path; the repeats do no harm
    // because an existing folder is kept.
    for (const std::string* folder : {&data, &temp, &cache, &config, &runtime}) platform::CreateFolderTree(*folder);

    dataFolder = Wide(data);
    userDataFolder = dataFolder;
    tempFolder = Wide(temp);
    cacheFolder = Wide(cache);
    dictionaryFolder = installFolder + L"/dict";
    crashDumpPath = dataFolder + L"/crash.dmp";
    configsPath = dataFolder + L"/configs.xml";
    settingsPath = dataFolder + L"/settings.xml";
    appInfoPath = dataFolder + L"/appinfo.xml";
    journalFile = Wide(data + "/replace.journal");
    recentFilesPath = Wide(config + "/recent.xml");
    runtimeFolder = Wide(runtime);

    // Settings of an old installation are taken over once.
    const std::wstring oldSettings = installFolder + L"/settings.xml";
    // The copy itself is what stops a repeat: once the data folder has a settings.xml, the old one
    // is no longer looked at. If the user deletes the new file, the next start copies the old one
    // again.
    if (FileExists(oldSettings) && !FileExists(settingsPath))
        CopyFileChunked(oldSettings.c_str(), settingsPath.c_str(), false);

    batchPresetsFolder = userDataFolder + L"/BatchPresets";
    metaPresetsFolder = userDataFolder + L"/MetaPresets";
    batchSettingsPath = userDataFolder + L"/batch.xml";
    builtinPresetsFolder = installFolder + L"/Presets";
    // The three user folders below are derived from this one, so it has to be set before them.
    userPresetsFolder = userDataFolder + L"/Presets";
    builtinGlobalPresetsFolder = builtinPresetsFolder + L"/Global";
    userGlobalPresetsFolder = userPresetsFolder + L"/Global";
    builtinRegionalPresetsFolder = builtinPresetsFolder + L"/Regional";
    userRegionalPresetsFolder = userPresetsFolder + L"/Regional";
    builtinWatermarkPresetsFolder = builtinPresetsFolder + L"/Watermark";
    userWatermarkPresetsFolder = userPresetsFolder + L"/Watermark";
    watermarkCacheFolder = cacheFolder + L"/wmcache";
    // A user who never had watermark presets gets the built-in ones once (restore brings
    // them back later); presets the user deleted stay deleted.
    newUserWatermarkPresetsFolder = !PathExists(userWatermarkPresetsFolder);
    // Creating the watermark folder here ends the new-user state: from the next start on the test
    // above finds it, even when it is empty. Moving this loop before the test would keep the flag
    // false for everyone.
    for (const std::wstring* folder : {&userPresetsFolder, &userGlobalPresetsFolder, &userRegionalPresetsFolder,
                                       &batchPresetsFolder, &metaPresetsFolder, &userWatermarkPresetsFolder})
        platform::CreateFolderTree(Utf8(*folder));
    metadataFilePath = tempFolder + L"/metadata.dat";
    metadataHistoryPath = userDataFolder + L"/meta_history.xml";

    // The history goes into a global of the image-file library, not into this table. When the file
    // is missing or cannot be parsed, that global is left as it is.
    const std::unique_ptr<TiXmlElement> history(LoadXmlFromFile(metadataHistoryPath.c_str()));
    if (history) ImageFile::g_MetadataModsHistory.FromXml(history.get());
}

bool WriteAppInfo(const std::wstring& path, const std::wstring& installFolder, const std::wstring& version) {
    TiXmlElement root("appinfo");
    // LinkEndChild hands the new element to the root, which deletes it when the function returns.
    root.LinkEndChild(NewTextElement(version.c_str(), "version"));
    root.LinkEndChild(NewTextElement(installFolder.c_str(), "path"));
    return SaveXmlToFile(&root, path.c_str());
}

}  // namespace LVCTRL
