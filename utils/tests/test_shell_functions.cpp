/*
 * Runs the shell functions (trash, rename, known folders, show in file manager) against real files
 * in a throwaway folder tree. The fixture points HOME, the XDG variables and PATH into that tree,
 * so the user's own trash and programs stay out of reach. Scripts on the private PATH stand in for
 * dbus-send and xdg-open and write their arguments to files, which the tests read back after the
 * call. Every variable must be changed through Set, because TearDown restores only what Set has
 * saved.
 */
#include "utils/shell_functions.h"
#include "utils/text_functions.h"
#include "tests/support/read_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Replaces any earlier content. The stream closes on return, so the text is on file before a
// caller runs it as a script or reads it back.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// NUL-separated arguments as the fake programs record them.
std::vector<std::string> ReadArgs(const fs::path& path) {
    std::vector<std::string> args;
    std::string all = ReadFile(path), item;
    // Each NUL closes one argument, so an empty argument is kept as an empty string, while text
    // after the last NUL is dropped.
    for (char c : all) {
        if (c == '\0') {
            args.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return args;
}

// A private home with its own XDG folders and PATH; the environment is restored
// afterwards.
class ShellFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes running at the same time apart; the removal that
        // follows clears what an earlier process with the same number may have left.
        root_ = fs::temp_directory_path() / ("shell_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "bin");
        Set("HOME", (root_ / "home").string());
        Set("XDG_DATA_HOME", (root_ / "data").string());
        Set("XDG_CONFIG_HOME", (root_ / "config").string());
        // With this folder as the whole PATH, a program is found only if the test has put it
        // there, so no real file manager opens.
        Set("PATH", (root_ / "bin").string());
        // Values from the user's session would otherwise decide the known folders.
        for (const char* v : {"XDG_DESKTOP_DIR", "XDG_PICTURES_DIR", "XDG_DOCUMENTS_DIR"}) Set(v, std::nullopt);
    }
    void TearDown() override {
        // A variable that was not set before is removed again rather than left empty, since the
        // two can mean different things to a reader.
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }
    void Set(const std::string& name, std::optional<std::string> value) {
        // Only the first change saves the old value. A test that sets PATH again after SetUp would
        // otherwise save the private PATH and have TearDown restore that one.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string because the pointer from getenv may become invalid once setenv
            // changes the variable.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // The parent folder must exist already, so tests using a name such as "a b/c.jpg" create "a b"
    // first. An existing file of that name is overwritten.
    fs::path Work(const std::string& name, const std::string& content = "x") {
        const fs::path p = root_ / "work" / name;
        WriteFile(p, content);
        return p;
    }
    // A program on the private PATH that records its arguments and exits with rc.
    void FakeProgram(const std::string& name, int rc) {
        const fs::path script = root_ / "bin" / name;
        // Shell built-ins only: PATH holds nothing else. The .done marker follows the
        // complete record.
        const std::string record = (root_ / name).string();
        // "$@" in quotes keeps an argument with spaces whole, and printf ends each one with a NUL,
        // which no argument can contain. Each run overwrites the .args file, so it holds the
        // latest call only.
        WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record +
                              ".args\"\n: > \"" + record + ".done\"\nexit " + std::to_string(rc) + "\n");
        // Without the execute permission the script could not be started from PATH.
        fs::permissions(script, fs::perms::owner_all);
    }
    fs::path Args(const std::string& name) const { return root_ / (name + ".args"); }
    fs::path Trash() const { return root_ / "data" / "Trash"; }

    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ShellFunctions, DeleteMovesItemsToTheTrashWithInfoFiles) {
    const fs::path a = Work("a b.jpg", "first");
    const fs::path folder = root_ / "work" / "sub";
    fs::create_directories(folder / "inner");
    const std::wstring wa = a.wstring(), wf = folder.wstring();
    // The array only points into wa and wf, so both strings have to outlive the call.
    const wchar_t* paths[] = {wa.c_str(), wf.c_str()};
    ASSERT_TRUE(DeleteFSObjects(paths, 2));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(ReadFile(Trash() / "files" / "a b.jpg"), "first");
    // The folder moves as a whole, with the folder inside it.
    EXPECT_TRUE(fs::is_directory(Trash() / "files" / "sub" / "inner"));

    const std::string info = ReadFile(Trash() / "info" / "a b.jpg.trashinfo");
    std::string encoded = a.string();
    encoded.replace(encoded.find(' '), 1, "%20");
    // rfind with position 0 matches at the start only, which makes this a prefix test. The path is
    // stored absolute and percent-encoded, with "a b.jpg" as "a%20b.jpg".
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
    // The date itself varies, so only its length is checked: the 19-character pattern stands in
    // for it, and nothing may follow the final line break.
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=YYYY-MM-DDThh:mm:ss\n").size() + encoded.size());
    EXPECT_TRUE(fs::exists(Trash() / "info" / "sub.trashinfo"));
    // Only the owner may look into the trash: the mode is exactly 0700.
    EXPECT_EQ(fs::status(Trash()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ShellFunctions, NameClashesInTheTrashGetUniqueNames) {
    for (const char* content : {"one", "two", "three"}) {
        // The delete before has moved the file away, so the same path can be made again with new
        // content.
        const std::wstring path = Work("same.jpg", content).wstring();
        const wchar_t* paths[] = {path.c_str()};
        ASSERT_TRUE(DeleteFSObjects(paths, 1));
    }
    EXPECT_EQ(ReadFile(Trash() / "files" / "same.jpg"), "one");
    // The number goes after the whole name, extension included, and starts at 2. The info file
    // carries the same number, so the pair stays matched.
    EXPECT_EQ(ReadFile(Trash() / "files" / "same.jpg.2"), "two");
    EXPECT_EQ(ReadFile(Trash() / "files" / "same.jpg.3"), "three");
    EXPECT_TRUE(fs::exists(Trash() / "info" / "same.jpg.3.trashinfo"));
}

TEST_F(ShellFunctions, ItemsWithTheLongestNamesStillGoToTheTrash) {
    // 84 three-byte characters: 252 bytes, too long for "<name>.trashinfo".
    std::string name;
    for (int i = 0; i < 84; ++i) name += "\xE2\x82\xAC";
    for (const char* content : {"one", "two"}) {
        const fs::path item = Work(name, content);
        std::wstring path;
        Utf8ToWide(item.string(), path);
        const wchar_t* paths[] = {path.c_str()};
        ASSERT_TRUE(DeleteFSObjects(paths, 1));
        EXPECT_FALSE(fs::exists(item));
    }
    // 240 bytes plus ".trashinfo" make 250, and 252 with ".2", which stays within the 255 bytes
    // that common Linux file systems allow for a name. The full 252 bytes plus ".trashinfo" would
    // be 262.
    const std::string shortened = name.substr(0, 240);  // 80 whole characters
    EXPECT_EQ(ReadFile(Trash() / "files" / shortened), "one");
    EXPECT_EQ(ReadFile(Trash() / "files" / (shortened + ".2")), "two");
    const std::string info = ReadFile(Trash() / "info" / (shortened + ".trashinfo"));
    // The stored path has to end in whole encoded characters right before the date line; a cut
    // inside a character would break the last three-byte group.
    EXPECT_NE(info.find("%E2%82%AC%E2%82%AC\nDeletionDate="), std::string::npos) << info;
}

TEST_F(ShellFunctions, DeleteRefusesTheWholeSetWhenOnePathIsBad) {
    const std::wstring a = Work("keep1.jpg").wstring(), b = Work("keep2.jpg").wstring();
    const std::wstring missing = (root_ / "work" / "missing.jpg").wstring();
    // Good items stand on both sides of the missing one, so a delete that worked item by item
    // would already have lost the first.
    const wchar_t* with_missing[] = {a.c_str(), missing.c_str(), b.c_str()};
    const wchar_t* with_null[] = {a.c_str(), nullptr};
    const wchar_t* with_empty[] = {a.c_str(), L""};
    EXPECT_FALSE(DeleteFSObjects(with_missing, 3));
    EXPECT_FALSE(DeleteFSObjects(with_null, 2));
    EXPECT_FALSE(DeleteFSObjects(with_empty, 2));
    EXPECT_FALSE(DeleteFSObjects(nullptr, 1));
    // A count of 0 is refused as well, although the array itself is valid.
    EXPECT_FALSE(DeleteFSObjects(with_missing, 0));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_FALSE(fs::exists(Trash() / "files" / "keep1.jpg"));
}

// The caller learns which item stopped a delete and why, and where the items went.
TEST_F(ShellFunctions, DeleteReportsTheRefusedItemAndTheNamesInTheTrash) {
    const std::wstring a = Work("kept.jpg", "kept").wstring();
    const std::wstring missing = (root_ / "work" / "missing.jpg").wstring();
    const wchar_t* with_missing[] = {a.c_str(), missing.c_str()};
    DELETE_FS_REPORT report;
    EXPECT_FALSE(DeleteFSObjects(with_missing, 2, &report));
    EXPECT_EQ(report.failed_path, missing);
    EXPECT_EQ(report.reason, platform::TrashFailure::kGone);
    // kept.jpg comes first and is fine by itself, yet it is neither moved nor listed: one bad item
    // stops the set before anything goes.
    EXPECT_TRUE(report.trashed.empty());
    EXPECT_TRUE(fs::exists(a));

    Work("same.jpg", "first");
    const std::wstring same = (root_ / "work" / "same.jpg").wstring();
    const wchar_t* one[] = {same.c_str()};
    ASSERT_TRUE(DeleteFSObjects(one, 1, &report));
    Work("same.jpg", "second");
    // The same report is used for a third time. It must describe this call alone, so the failure
    // from the first call is gone and trashed holds one name, not two.
    ASSERT_TRUE(DeleteFSObjects(one, 1, &report));
    EXPECT_TRUE(report.failed_path.empty());
    EXPECT_EQ(report.reason, platform::TrashFailure::kNone);
    ASSERT_EQ(report.trashed.size(), 1u);
    EXPECT_EQ(report.trashed[0], (Trash() / "files" / "same.jpg.2").wstring());
    EXPECT_EQ(ReadFile(Trash() / "files" / "same.jpg.2"), "second");
}

TEST_F(ShellFunctions, RenameNeverReplaces) {
    Work("old.jpg", "old");
    Work("taken.jpg", "taken");
    const std::wstring dir = (root_ / "work").wstring();
    // Double quotes are ordinary characters in a file name here and must arrive unchanged.
    EXPECT_TRUE(RenameFSObjects(dir.c_str(), L"old.jpg", L"new \"name\".jpg"));
    EXPECT_EQ(ReadFile(root_ / "work" / "new \"name\".jpg"), "old");
    EXPECT_FALSE(fs::exists(root_ / "work" / "old.jpg"));

    // The target exists, so the call fails, and both files must keep their names and contents.
    EXPECT_FALSE(RenameFSObjects(dir.c_str(), L"new \"name\".jpg", L"taken.jpg"));
    EXPECT_EQ(ReadFile(root_ / "work" / "taken.jpg"), "taken");
    EXPECT_EQ(ReadFile(root_ / "work" / "new \"name\".jpg"), "old");

    fs::create_directories(root_ / "work" / "folderA");
    // The folder may be given with a trailing slash, and folders are renamed the same way as
    // files.
    EXPECT_TRUE(RenameFSObjects((dir + L"/").c_str(), L"folderA", L"folderB"));
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "folderB"));
}

TEST_F(ShellFunctions, RenameRefusals) {
    Work("a.jpg");
    const std::wstring dir = (root_ / "work").wstring();
    struct Case {
        const wchar_t* folder;
        const wchar_t* from;
        const wchar_t* to;
    } cases[] = {
        {nullptr, L"a.jpg", L"b.jpg"}, {dir.c_str(), nullptr, L"b.jpg"}, {dir.c_str(), L"a.jpg", nullptr},
        {L"", L"a.jpg", L"b.jpg"},     {dir.c_str(), L"", L"b.jpg"},     {dir.c_str(), L"a.jpg", L""},
        {dir.c_str(), L"a.jpg", L"../b.jpg"}, {dir.c_str(), L"a.jpg", L"sub/b.jpg"}, {dir.c_str(), L"a.jpg", L".."},
        {dir.c_str(), L"missing.jpg", L"b.jpg"},
    };
    // The cases are null arguments, empty ones, new names that would lead out of the folder or
    // into another, and a source that does not exist.
    for (const Case& c : cases) EXPECT_FALSE(RenameFSObjects(c.folder, c.from, c.to));
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.jpg"));
    // This is where "../b.jpg" would have put the file.
    EXPECT_FALSE(fs::exists(root_ / "b.jpg"));
}

TEST_F(ShellFunctions, RenameToTheSameNameIsTrueAndTouchesNothing) {
    const fs::path a = Work("Same.jpg");
    const auto before = fs::last_write_time(a);
    const std::wstring dir = (root_ / "work").wstring();
    EXPECT_TRUE(RenameFSObjects(dir.c_str(), L"Same.jpg", L"Same.jpg"));
    // Equal names succeed even though no ghost.jpg exists, so success here does not prove that the
    // file is there.
    EXPECT_TRUE(RenameFSObjects(dir.c_str(), L"ghost.jpg", L"ghost.jpg"));
    EXPECT_EQ(fs::last_write_time(a), before);
    EXPECT_FALSE(fs::exists(root_ / "work" / "ghost.jpg"));
    // Names differing only in case are different names.
    EXPECT_TRUE(RenameFSObjects(dir.c_str(), L"Same.jpg", L"same.jpg"));
    EXPECT_TRUE(fs::exists(root_ / "work" / "same.jpg"));
    EXPECT_FALSE(fs::exists(root_ / "work" / "Same.jpg"));
}

TEST_F(ShellFunctions, KnownFoldersFromTheXdgSettings) {
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home" / "Pictures");
    fs::create_directories(root_ / "home" / "Bureau");
    fs::create_directories(root_ / "data");
    // Only the desktop is set here, which also checks that $HOME is expanded. Pictures has no
    // entry and is expected to fall back to the existing folder of that name in the home folder.
    WriteFile(root_ / "config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    const std::wstring home = (root_ / "home").wstring();
    struct Case {
        int csidl;
        std::optional<std::wstring> expected;
    } cases[] = {
        {CSIDL_DESKTOPDIRECTORY, home + L"/Bureau"},
        {CSIDL_DESKTOP, home + L"/Bureau"},
        {CSIDL_MYPICTURES, home + L"/Pictures"},
        {CSIDL_PERSONAL, std::nullopt},  // ~/Documents does not exist
        {CSIDL_PROFILE, home},
        {CSIDL_COMMON_DOCUMENTS, (root_ / "data").wstring()},
        {0x11, std::nullopt},  // the computer folder has no path
    };
    for (const Case& c : cases) {
        const wchar_t* path = GetShellFolderPath(c.csidl);
        if (c.expected) {
            ASSERT_NE(path, nullptr) << c.csidl;
            EXPECT_EQ(std::wstring(path), *c.expected) << c.csidl;
        } else {
            EXPECT_EQ(path, nullptr) << c.csidl;
        }
    }
    // The variable now supplies the documents folder, for which the table above expected no path.
    Set("XDG_DOCUMENTS_DIR", (root_ / "home" / "Pictures").string());
    ASSERT_NE(GetShellFolderPath(CSIDL_PERSONAL), nullptr);
    EXPECT_EQ(std::wstring(GetShellFolderPath(CSIDL_PERSONAL)), home + L"/Pictures");
}

TEST_F(ShellFunctions, ShowInFileManagerPassesThePathAsOneArgument) {
    fs::create_directories(root_ / "work" / "a b");
    // The name gathers characters that could split or end an argument: space, both kinds of quote
    // and a comma.
    const fs::path item = Work("a b/c \"q\" 'x',y.jpg");
    FakeProgram("dbus-send", 0);
    EXPECT_EQ(ShowInExplorer(item.wstring().c_str(), FALSE), 0);
    std::vector<std::string> args = ReadArgs(Args("dbus-send"));
    // The comma has to become %2C because dbus-send separates the items of an array by commas;
    // left as it is, it would cut the address into two items.
    const std::string uri = "file://" + (root_ / "work").string() + "/a%20b/c%20%22q%22%20%27x%27%2Cy.jpg";
    // The count shows that nothing was split. The last three arguments are the method, the
    // addresses and an empty string.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[6], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(args[7], "array:string:" + uri);
    EXPECT_EQ(args[8], "string:");

    // With TRUE the path is itself a folder to open, so ShowFolders is called instead of
    // ShowItems.
    EXPECT_EQ(ShowInExplorer((root_ / "work" / "a b").wstring().c_str(), TRUE), 0);
    args = ReadArgs(Args("dbus-send"));
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[6], "org.freedesktop.FileManager1.ShowFolders");
    EXPECT_EQ(args[7], "array:string:file://" + (root_ / "work").string() + "/a%20b");
}

TEST_F(ShellFunctions, ShowInFileManagerFallsBackToXdgOpenOfTheFolder) {
    fs::create_directories(root_ / "work" / "a \"b\"");
    const fs::path item = Work("a \"b\"/c d.jpg");
    // The failing exit code is what sends the call on to xdg-open.
    FakeProgram("dbus-send", 1);  // no FileManager1 service
    FakeProgram("xdg-open", 0);
    EXPECT_EQ(ShowInExplorer(item.wstring().c_str(), FALSE), 0);
    // xdg-open is not waited for: give it time to record.
    for (int i = 0; i < 500 && !fs::exists(root_ / "xdg-open.done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Up to 500 waits of 20 ms give it ten seconds. The wait is for .done, not .args, because
    // .args exists before it is complete. If the time runs out, the count below fails.
    const std::vector<std::string> args = ReadArgs(Args("xdg-open"));
    ASSERT_EQ(args.size(), 1u);
    // xdg-open gets the containing folder, not the file, and as a plain path rather than an
    // address.
    EXPECT_EQ(args[0], (root_ / "work" / "a \"b\"").string());
}

TEST_F(ShellFunctions, ShowInFileManagerSearchesNoRelativePathEntry) {
    const fs::path item = Work("c.jpg");
    FakeProgram("dbus-send", 0);
    FakeProgram("xdg-open", 0);
    // The current folder belongs to the whole process, so it is put back before the checks that
    // follow the call.
    const fs::path cwd = fs::current_path();
    fs::current_path(root_);
    // "bin" below the current folder holds both programs, but only by relative names.
    Set("PATH", std::string("bin:./bin::") + (root_ / "work").string());
    // The work folder is the one absolute entry and holds neither program, so the result is the
    // same as with no program at all.
    EXPECT_EQ(ShowInExplorer(item.wstring().c_str(), FALSE), 31);
    fs::current_path(cwd);
    // Since xdg-open is not waited for, one started by mistake needs a moment to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(Args("dbus-send")));
    EXPECT_FALSE(fs::exists(Args("xdg-open")));
}

TEST_F(ShellFunctions, TheFileManagerInheritsNoDescriptorOfOurs) {
    const fs::path item = Work("c.jpg");
    const fs::path record = root_ / "descriptors";
    // $$ is the shell's own process number, so the script looks among the descriptors it was
    // started with. It writes the word without a line break, which lets the test compare the whole
    // file.
    WriteFile(root_ / "bin" / "dbus-send", "#!/bin/sh\nr=clean\n[ -e /proc/$$/fd/87 ] && r=leaked\nprintf %s $r > \"" +
                                                record.string() + "\"\n");
    fs::permissions(root_ / "bin" / "dbus-send", fs::perms::owner_all);
    const int fd = open("/dev/null", O_RDONLY);  // without close-on-exec
    // The copy made by dup2 never has close-on-exec set, so a plain exec would pass it on. The
    // fixed number lets the script look for it by name.
    ASSERT_EQ(dup2(fd, 87), 87);
    EXPECT_EQ(ShowInExplorer(item.wstring().c_str(), FALSE), 0);
    close(87);
    close(fd);
    EXPECT_EQ(ReadFile(record), "clean");
}

TEST_F(ShellFunctions, ShowInFileManagerErrors) {
    const fs::path item = Work("c.jpg");
    // SetUp leaves the private PATH empty, and 31 reports that nothing could be started.
    EXPECT_EQ(ShowInExplorer(item.wstring().c_str(), FALSE), 31);  // neither program on PATH
    // No program is available here either, yet the result is 2 and not 31: a missing item is
    // reported ahead of a missing program.
    EXPECT_EQ(ShowInExplorer((root_ / "work" / "none.jpg").wstring().c_str(), FALSE), 2);
    EXPECT_EQ(ShowInExplorer(nullptr, FALSE), 2);
}

}  // namespace
