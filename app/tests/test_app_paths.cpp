/*
 * Checks which folders and files AppFolders::SetupFolders picks from the environment, which
 * folders it creates and with what mode, and what WriteAppInfo puts on disk. The tests that use
 * folders share a pattern: the fixture clears the variables and makes a fresh root, the test sets
 * its own variables, and only then calls SetupFolders, since the result depends on the environment
 * at that moment. Paths come back as wide strings and are narrowed for comparison with the file
 * system. Changes to the environment affect the whole process, so the fixture puts the earlier
 * values back after each test.
 */
#include "app/settings/app_paths.h"

#include <gtest/gtest.h>

#include "platform/base/text_bytes.h"
#include "tests/support/read_file.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Narrow(const std::wstring& w) { return platform::BytesFromWide(w); }

// Gives 0 both for a missing path and for one that is not a directory, so comparing with 0 checks
// that no folder was made. The mask keeps the setuid, setgid and sticky bits beside the
// permissions: st_mode 040755 gives 0755.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? (st.st_mode & 07777) : 0;
}

// Sets or clears environment variables for one test and restores them afterwards.
class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char dir[] = "/tmp/lv_app_paths_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        for (const char* name : {"LUMIVUE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                 "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate getenv's pointer; nullopt
            // keeps an unset variable distinct from one set to nothing.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Environment, LumivueHomeHoldsEveryFolder) {
    const std::string home = root_ + "/new/home";  // parents do not exist yet
    // The trailing slash must not reach the results: dataFolder is expected without it.
    setenv("LUMIVUE_HOME", (home + "/").c_str(), 1);
    // Set as a rival, to show that LUMIVUE_HOME wins over it.
    setenv("XDG_DATA_HOME", (root_ + "/xdg-data").c_str(), 1);
    LVCTRL::AppFolders folders;
    folders.SetupFolders();
    EXPECT_EQ(Narrow(folders.dataFolder), home);
    EXPECT_EQ(folders.userDataFolder, folders.dataFolder);
    EXPECT_EQ(Narrow(folders.tempFolder), home + "/temp");
    EXPECT_EQ(Narrow(folders.cacheFolder), home + "/cache");
    EXPECT_EQ(Narrow(folders.journalFile), home + "/replace.journal");
    EXPECT_EQ(Narrow(folders.recentFilesPath), home + "/recent.xml");
    EXPECT_EQ(Narrow(folders.runtimeFolder), home);
    for (const std::string& dir : {root_ + "/new", home, home + "/temp", home + "/cache"})
        EXPECT_EQ(ModeOf(dir), 0700u) << dir;
    EXPECT_EQ(ModeOf(root_ + "/xdg-data"), 0u);  // nothing made outside it
}

TEST_F(Environment, XdgFoldersWithoutLumivueHome) {
    // A relative path does not count as a home, so the XDG variables below decide.
    setenv("LUMIVUE_HOME", "relative/ignored", 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    // An existing folder keeps its mode.
    ASSERT_EQ(mkdir((root_ + "/data").c_str(), 0755), 0);
    // mkdir's mode is cut by the umask (077 would leave 0700), so chmod sets the exact mode that
    // is checked later.
    ASSERT_EQ(chmod((root_ + "/data").c_str(), 0755), 0);
    LVCTRL::AppFolders folders;
    folders.SetupFolders();
    EXPECT_EQ(Narrow(folders.dataFolder), root_ + "/data/ZN Lumivue");
    EXPECT_EQ(Narrow(folders.tempFolder), root_ + "/cache/ZN Lumivue/temp");
    EXPECT_EQ(Narrow(folders.cacheFolder), root_ + "/cache/ZN Lumivue/cache");
    EXPECT_EQ(Narrow(folders.journalFile), root_ + "/data/ZN Lumivue/replace.journal");
    EXPECT_EQ(Narrow(folders.recentFilesPath), root_ + "/config/ZN Lumivue/recent.xml");
    // Used as given, without the program's own subfolder that the other XDG paths get.
    EXPECT_EQ(Narrow(folders.runtimeFolder), root_ + "/run");
    EXPECT_EQ(ModeOf(root_ + "/data"), 0755u);
    for (const std::wstring* dir : {&folders.dataFolder, &folders.tempFolder, &folders.cacheFolder})
        EXPECT_EQ(ModeOf(Narrow(*dir)), 0700u) << Narrow(*dir);
    // The parent made on the way to temp and cache must be private too.
    EXPECT_EQ(ModeOf(root_ + "/cache/ZN Lumivue"), 0700u);
}

TEST_F(Environment, InstallFolderHoldsTheExecutable) {
    setenv("LUMIVUE_HOME", root_.c_str(), 1);
    LVCTRL::AppFolders folders;
    folders.SetupFolders();
    char exe[4096] = {};
    // readlink adds no terminator; the zeroed buffer, with one byte held back, supplies it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_EQ(Narrow(folders.executablePath), exe);
    EXPECT_EQ(Narrow(folders.installFolder) + "/test_app", exe);
}

TEST_F(Environment, FirstStartMakesTheUserFoldersButNotTheWatermarkCache) {
    setenv("LUMIVUE_HOME", root_.c_str(), 1);
    LVCTRL::AppFolders folders;
    folders.SetupFolders();
    for (const char* sub : {"temp", "cache", "Presets", "Presets/Global", "Presets/Regional", "Presets/Watermark",
                            "BatchPresets", "MetaPresets"})
        EXPECT_EQ(ModeOf(root_ + "/" + sub), 0700u) << sub;
    // The path is filled in, but start-up leaves the folder itself unmade.
    EXPECT_FALSE(std::filesystem::exists(Narrow(folders.watermarkCacheFolder)));
    EXPECT_EQ(Narrow(folders.watermarkCacheFolder), root_ + "/cache/wmcache");
    EXPECT_EQ(Narrow(folders.settingsPath), root_ + "/settings.xml");
    EXPECT_EQ(Narrow(folders.metadataFilePath), root_ + "/temp/metadata.dat");
    EXPECT_EQ(Narrow(folders.userGlobalPresetsFolder), root_ + "/Presets/Global");
    EXPECT_EQ(Narrow(folders.builtinWatermarkPresetsFolder), Narrow(folders.installFolder) + "/Presets/Watermark");
    EXPECT_EQ(Narrow(folders.dictionaryFolder), Narrow(folders.installFolder) + "/dict");
}

// The install folder is the test program's own folder: a settings.xml put there stands
// for the one an old installation kept beside the program.
TEST_F(Environment, OldSettingsAreCopiedOnceAndNeverOverAnOwnFile) {
    setenv("LUMIVUE_HOME", root_.c_str(), 1);
    LVCTRL::AppFolders probe;
    // Run only to learn installFolder; any settings.xml it left in the root is removed below, so
    // that the next run starts without one.
    probe.SetupFolders();
    const std::string old_settings = Narrow(probe.installFolder) + "/settings.xml";
    std::filesystem::remove(root_ + "/settings.xml");
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // SetupFolders looks for it.
        std::ofstream(old_settings) << "<settings>old</settings>";
    }
    LVCTRL::AppFolders first;
    first.SetupFolders();
    EXPECT_EQ(ReadFile(root_ + "/settings.xml"), "<settings>old</settings>");
    std::ofstream(root_ + "/settings.xml") << "<settings>own</settings>";
    LVCTRL::AppFolders second;
    second.SetupFolders();
    // This file lies outside root_, so TearDown would leave it for later tests to find.
    std::filesystem::remove(old_settings);
    EXPECT_EQ(ReadFile(root_ + "/settings.xml"), "<settings>own</settings>");
}

TEST_F(Environment, AppInfoHoldsVersionThenPath) {
    const std::string path = root_ + "/appinfo.xml";
    ASSERT_TRUE(LVCTRL::WriteAppInfo(platform::WideFromBytes(path), L"/opt/zn lumivue", L"5.10.5"));
    EXPECT_EQ(ReadFile(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<appinfo>\n    <version>5.10.5</version>\n"
              "    <path>/opt/zn lumivue</path>\n</appinfo>\n");
}

}  // namespace
