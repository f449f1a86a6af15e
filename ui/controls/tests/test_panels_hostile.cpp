// Folder names from outside the program reaching the folder box: names that are not
// UTF-8, a FIFO, a link loop, a file, an over-long path, an empty name and a line break.
// Real folders are taken whatever their bytes; nothing else is, and nothing hangs.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/text_bytes.h"
#include "ui/controls/folder_combo.h"
#include "ui/controls/tests/control_host.h"

namespace {

using namespace ctest;
namespace fs = std::filesystem;

class HostileFolders : public Host {
public:
    LVCTRL::CFolderComboBox box;
    std::string root;
    void SetUp() override {
        Open(96, {400, 100});
        root = ::testing::TempDir() + "hostile-folders";
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_TRUE(box.Create({10, 10, 300, 30}, &panel, 5));
    }
    void TearDown() override {
        fs::remove_all(root);
        Host::TearDown();
    }
    std::wstring Wide(const std::string& bytes) { return platform::WideFromBytes(bytes); }
};

TEST_F(HostileFolders, OnlyRealFoldersAreTakenWhateverTheirBytes) {
    const std::string latin1 = root + "/Urlaub \xE4\xF6\xFC", newline = root + "/two\nlines";
    fs::create_directories(latin1);
    fs::create_directories(newline);
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    fs::create_symlink(root + "/loop", root + "/loop");
    { std::FILE* f = std::fopen((root + "/file.jpg").c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    struct Case {
        std::string bytes;
        bool taken;
    } cases[] = {
        {latin1, true},
        {newline, true},
        {root + "/fifo", false},
        {root + "/loop", false},
        {root + "/file.jpg", false},
        {root + "/" + std::string(5000, 'a'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        const size_t before = box.groups[0].size();
        EXPECT_EQ(box.SetFolder(Wide(c.bytes)), c.taken) << c.bytes.substr(root.size());
        EXPECT_EQ(box.groups[0].size(), before + (c.taken ? 1 : 0));
        if (c.taken) EXPECT_EQ(platform::BytesFromWide(box.groups[0][0]), c.bytes) << "the name keeps its bytes";
    }
}

}  // namespace
