// A photo whose name is not UTF-8 ("caf\xE9.jpg", as old cameras and shares write it, in
// a folder named the same way) opens, shows its metadata, takes an edit, renames and goes
// to the trash, by the wide paths the rest of the system holds.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "imagefile/exiftool.h"
#include "imagefile/file_formats.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_edit.h"
#include "imagefile/metadata_writer.h"
#include "imagefile/tests/test_exiftool_images.h"
#include "tests/support/read_file.h"
#include "utils/shell_functions.h"
#include "utils/text_functions.h"
#include "utils/xml_file.h"

namespace {

using namespace ImageFile;

// In UTF-8 the byte E9 opens a three-byte character, and the dot after it cannot continue one, so
// no valid reading of this name exists.
constexpr char kName[] = "caf\xE9.jpg";  // Latin-1 e acute: not UTF-8

// Takes raw path bytes, valid UTF-8 or not. The tests rely on the wide text carrying the odd byte
// along, which the first of them checks by converting back.
std::wstring Wide(const std::string& bytes) {
    std::wstring wide;
    Utf8ToWide(bytes, wide);
    return wide;
}

// Gives each test a new folder with one photo, both named with the odd byte, and points
// XDG_DATA_HOME inside it, so that trashed files land there and not in the user's own trash.
class NonUtf8Names : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the six X, so this has to be a writable array.
        char pattern[] = "/tmp/lv names \xE9 XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ + "/photos \xE9";
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied before setenv, which may make the pointer from getenv invalid. An empty optional
        // means the variable was not set, which differs from set to an empty text.
        saved_data_home_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        photo_ = folder_ + "/" + kName;
        ASSERT_TRUE(testimages::WriteJpeg(photo_));
    }
    void TearDown() override {
        if (saved_data_home_)
            setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Asks for the exact bytes, without the wide conversion under test.
    static bool Exists(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    std::string root_, folder_, photo_;
    std::optional<std::string> saved_data_home_;
};

// The wide path must give back the same bytes, while the display text has U+FFFD in place of E9.
// That replacement loses the byte, so display text cannot serve as a path.
TEST_F(NonUtf8Names, TheWidePathKeepsTheBytesAndShowsAReplacement) {
    const std::wstring path = Wide(photo_);
    std::string back;
    WideToUtf8(path, back);
    EXPECT_EQ(back, photo_);
    const std::wstring shown = DisplayText(path);
    EXPECT_EQ(shown.substr(shown.rfind(L'/') + 1), L"caf\uFFFD.jpg");
}

TEST_F(NonUtf8Names, FilesOpenCopyAndLoadAsXml) {
    FILETIME time{};
    EXPECT_TRUE(GetFileLastWriteTime(time, Wide(photo_).c_str()));

    const std::string copy = folder_ + "/copy \xE9.jpg";
    ASSERT_TRUE(CopyFileChunked(Wide(photo_).c_str(), Wide(copy).c_str(), false));
    EXPECT_EQ(ReadFile(copy), ReadFile(photo_));

    const std::wstring xml = Wide(folder_ + "/caf\xE9.xml");
    auto root = std::make_unique<TiXmlElement>("settings");
    root->SetAttribute("k", "v");
    ASSERT_TRUE(SaveXmlToFile(root.get(), xml.c_str()));
    EXPECT_TRUE(Exists(folder_ + "/caf\xE9.xml"));
    // The caller owns the loaded element, hence the unique_ptr; saving only borrows its root.
    std::unique_ptr<TiXmlElement> loaded(LoadXmlFromFile(xml.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->Attribute("k"), "v");
}

TEST_F(NonUtf8Names, MetadataIsReadAndWritten) {
    ASSERT_TRUE(ExifTool::Start());
    const std::wstring path = Wide(photo_);
    const char* tags[] = {"ImageWidth", "Title"};
    std::string json;
    ASSERT_TRUE(QueryTagsJson(path.c_str(), tags, 2, json));
    EXPECT_NE(json.find("\"ImageWidth\": 8"), std::string::npos) << json;

    // The items are made and released by a pair of calls, and the title needs both its text and
    // its enabled flag set.
    MetadataModifyItems items{};
    CreateMetadataModifyItems(items);
    auto* title = static_cast<MetadataModifyString*>(items[MODIFY_TITLE]);
    title->value->SetText(L"Caf\u00E9 at noon");
    title->enabled = true;
    IMAGE_FILE_DATA record;
    record.path = path;
    GetFileLastWriteTime(record.lastWriteTime, record.path.c_str());
    EXPECT_EQ(IMAGE_FILE_DATA::WriteMetadataModifications(record, items, 0, true, nullptr), ERR_NONE);
    DeleteMetadataModifyItems(items);

    // Asked again through the same wide path, so the edit must have reached the file under its old
    // name.
    ASSERT_TRUE(QueryTagsJson(path.c_str(), tags, 2, json));
    EXPECT_NE(json.find("\"Title\": \"Caf\xC3\xA9 at noon\""), std::string::npos) << json;
    IMAGE_FILE_DATA::BuildMetadataDisplayTexts(record);
    EXPECT_EQ(record.displayTexts.xmp["XMP-dc:Title"], L"Caf\u00E9 at noon");
    // The photo kept its name; no working copy is left beside it.
    std::vector<std::string> names;
    // Skips "." and ".." but lists other hidden names, so a working copy called ".tmp" would be
    // found.
    if (DIR* d = opendir(folder_.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) names.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{kName});
    ExifTool::Shutdown();
}

// Renames there and back, so that photo_ is valid again when the trash part starts.
TEST_F(NonUtf8Names, RenameAndTrash) {
    const std::wstring folder = Wide(folder_);
    const std::wstring name = Wide(kName), other = Wide("caf\xE9 (2).jpg");
    ASSERT_TRUE(RenameFSObjects(folder.c_str(), name.c_str(), other.c_str()));
    EXPECT_FALSE(Exists(photo_));
    ASSERT_TRUE(Exists(folder_ + "/caf\xE9 (2).jpg"));
    ASSERT_TRUE(RenameFSObjects(folder.c_str(), other.c_str(), name.c_str()));
    ASSERT_TRUE(Exists(photo_));

    // Read before the delete, as the trashed copy is compared with it.
    const std::string content = ReadFile(photo_);
    const std::wstring path = Wide(photo_);
    const wchar_t* paths[] = {path.c_str()};
    ASSERT_TRUE(DeleteFSObjects(paths, 1));
    EXPECT_FALSE(Exists(photo_));
    const std::string trash = root_ + "/data/Trash";
    EXPECT_EQ(ReadFile(trash + "/files/" + kName), content);
    const std::string info = ReadFile(trash + "/info/" + kName + ".trashinfo");
    // The trash record percent-encodes raw bytes: a blank becomes %20 and E9 becomes %E9. The
    // search starts after the random folder name, and the line break pins the end of the path.
    EXPECT_NE(info.find("/photos%20%E9/caf%E9.jpg\n"), std::string::npos) << info;
}

}  // namespace
