/*
 * Tests the folder lookups against a controlled environment: each test sets variables or builds
 * folders, then compares the returned path with the expected one. Tests that change variables in
 * the test process go through a guard that puts the old values back, while the runtime folder test
 * changes its mounts and variables in a child. The user folder test also writes a settings file
 * under a temporary folder.
 */
#include "platform/shell/xdg.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "tests/support/child_test.h"

namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        // Only the first Set of a name saves the old value, so repeated calls in a loop still
        // restore what was there before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string: the
            // destructor unsets the first and sets the second. The value is copied because a later
            // setenv may invalidate the pointer.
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
    // The trailing slash must not reach the results: the cache default is /home/tester/.cache,
    // without a double slash.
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
        // A relative value counts as not given, so it yields the same default as the unset
        // variable below.
        env.Set(c.variable, "relative/ignored");
        EXPECT_EQ(c.get(), c.fallback) << c.variable;
        env.Set(c.variable, nullptr);
        EXPECT_EQ(c.get(), c.fallback) << c.variable;
    }
    env.Set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(platform::XdgRuntimeDir(), "/run/user/4242");
}

// Without XDG_RUNTIME_DIR, /run/user/<uid> serves only as the user's own private folder:
// the single-instance lock and socket live there. Runs in a child with a /run of its own.
TEST(Xdg, RuntimeFolderFallbackMustBePrivateAndTheUsers) {
    test_support::RunInChild([] {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: a /run of its own and a folder of another owner";
        // Mounts are made private first, so that the tmpfs put over /run does not propagate out of
        // the child's namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(mount("lv-run-test", "/run", "tmpfs", 0, "mode=0755"), 0);
        ASSERT_EQ(mkdir("/run/user", 0755), 0);
        // An inherited absolute value would be returned before the fallback folder is looked at.
        unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = "/run/user/" + std::to_string(getuid());
        struct Case {
            const char* what;
            int kind;  // 0 missing, 1 folder, 2 file
            mode_t mode;
            uid_t owner;
            bool usable;
        } cases[] = {
            {"private and the user's", 1, 0700, 0, true},
            {"readable by the group", 1, 0750, 0, false},
            {"open to others", 1, 0755, 0, false},
            {"searchable by others", 1, 0701, 0, false},
            {"writable by all", 1, 0777, 0, false},
            {"another user's", 1, 0700, test_support::kNobody, false},
            {"a file", 2, 0700, 0, false},
            {"missing", 0, 0, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The case before may have left a folder or a file under this name, and mkdir would
            // fail on either.
            std::filesystem::remove_all(folder);
            if (c.kind == 1) {
                ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            } else if (c.kind == 2) {
                std::ofstream(folder) << "x";
            }
            if (c.kind != 0) {
                // The mode is set by chmod because mkdir would cut it by the umask: under 022,
                // 0777 would come out as 0755.
                ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
                // The child runs as root, so owner 0 in the table stands for the user's own
                // folder.
                ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
            }
            EXPECT_EQ(platform::XdgRuntimeDir(), c.usable ? folder : std::string());
        }
    });
}

TEST(Xdg, UserDirsFromSettingsFileThenVariableThenDefault) {
    EnvGuard env;
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("xdg_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    env.Set("HOME", "/home/tester");
    env.Set("XDG_CONFIG_HOME", (root / "config").c_str());
    {
        // The inner block closes the file, which flushes the entries before the lookups read them.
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
    // The entry in the file is relative and the variable is unset, so only the default is left.
    EXPECT_EQ(platform::XdgUserDir("MUSIC", "Music"), "/home/tester/Music");
    std::filesystem::remove_all(root);
}

}  // namespace
