// The strip always has a start folder: the desktop, else home, else "/".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "browser/tests/folder_fixture.h"

namespace {

// Puts an environment variable back when the scope ends, also when a failed ASSERT leaves the test
// early. Only the pointer to the name is kept, so the name must outlive the object, as a string
// literal does.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        const char* value = getenv(name);
        // Kept apart from the value so that a variable set to "" is restored as empty and not
        // removed.
        had_ = value != nullptr;
        if (had_) value_ = value;
    }
    ~SavedVariable() {
        if (had_) setenv(name_, value_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string value_;
};

struct StartCase {
    const char* what;
    bool make_home;
    bool make_desktop;
    const char* expected;  // inside the tree, or "/" itself
};

class StartFolder : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFolder, FallsBackUntilAFolderExists) {
    // Saved before the first change below.
    SavedVariable home("HOME"), config("XDG_CONFIG_HOME"), desktop("XDG_DESKTOP_DIR");
    FolderTree tree;
    if (GetParam().make_home) tree.Dir("home");
    if (GetParam().make_desktop) tree.Dir("home/Desktop");
    // HOME names this folder even when it was not created, so "no_home" covers a HOME that points
    // nowhere, not an unset one.
    setenv("HOME", tree.Path("home").c_str(), 1);
    // Nothing is created at this path, so the desktop settings of whoever runs the test cannot
    // change the result.
    setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    LVCTRL::CFolderPhotoListModel model;
    const std::string expected = GetParam().expected;
    EXPECT_EQ(model.StartFolder(), expected == "/" ? L"/" : tree.WidePath(expected));
    ASSERT_TRUE(model.OpenFolder(LVCTRL::kComputerFolder));
    // Going up from the computer view must land on the start folder.
    model.GoUp();
    EXPECT_EQ(model.CurrentFolder(), model.StartFolder());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFolder,
                         ::testing::Values(StartCase{"desktop", true, true, "home/Desktop"},
                                           StartCase{"no_desktop", true, false, "home"},
                                           StartCase{"no_home", false, false, "/"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
