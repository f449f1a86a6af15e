#include "platform/shell/xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Xdg, BaseFoldersFromVariablesOrDefaults) {
    EnvGuard env;
    env.Set("HOME", "/home/tester/");
    struct Case {
        const char* variable;
        std::string (*get)();
        const char* fallback;
    } cases[] = {
        {"XDG_DATA_HOME", platform::XdgDataHome, "/home/tester/.local/share"},
        {"XDG_CACHE_HOME", platform::XdgCacheHome, "/home/tester/.cache"},
        {"XDG_CONFIG_HOME", platform::XdgConfigHome, "/home/tester/.config"},
    };
    for (const Case& c : cases) {
        env.Set(c.variable, "/srv/x dir/");
        EXPECT_EQ(c.get(), "/srv/x dir") << c.variable;
        env.Set(c.variable, "relative/ignored");
        EXPECT_EQ(c.get(), c.fallback) << c.variable;
        env.Set(c.variable, nullptr);
        EXPECT_EQ(c.get(), c.fallback) << c.variable;
    }
    env.Set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(platform::XdgRuntimeDir(), "/run/user/4242");
}

TEST(Xdg, UserDirsFromSettingsFileThenVariableThenDefault) {
    EnvGuard env;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("xdg_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    env.Set("HOME", "/home/tester");
    env.Set("XDG_CONFIG_HOME", (root / "config").c_str());
    {
        std::ofstream file(root / "config" / "user-dirs.dirs");
        file << "# written by xdg-user-dirs-update\n"
             << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
             << "XDG_PICTURES_DIR=\"/data/My \\\"Photos\\\"\"\n"
             << "XDG_MUSIC_DIR=\"relative\"\n";
    }
    env.Set("XDG_DOCUMENTS_DIR", "/var/docs");
    env.Set("XDG_MUSIC_DIR", nullptr);
    EXPECT_EQ(platform::XdgUserDir("DESKTOP", "Desktop"), "/home/tester/Schreibtisch");
    EXPECT_EQ(platform::XdgUserDir("PICTURES", "Pictures"), "/data/My \"Photos\"");
    EXPECT_EQ(platform::XdgUserDir("DOCUMENTS", "Documents"), "/var/docs");
    EXPECT_EQ(platform::XdgUserDir("MUSIC", "Music"), "/home/tester/Music");
    std::filesystem::remove_all(root);
}

}  // namespace
