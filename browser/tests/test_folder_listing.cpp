// Listing outside folders: what is shown, in which order, and what is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "browser/folder_listing.h"
#include "browser/tests/folder_fixture.h"
#include "tests/support/child_test.h"
#include "utils/dictionary.h"
#include "utils/text_functions.h"

namespace {

using LVCTRL::CFolderPhotoListModel;

// One folder to create and the names it must list. Files are created out of order, so the expected
// order has to come from the sorting.
struct OrderCase {
    const char* what;
    std::vector<std::string> files;     // created as given
    std::vector<std::wstring> expected; // listed order
};

class ListingOrder : public ::testing::TestWithParam<OrderCase> {};

// Compares the whole list, so a name too many fails as well as a wrong order. The file count must
// agree with the list, which holds no folders here.
TEST_P(ListingOrder, NamesInNaturalOrderCaseTwinsKept) {
    FolderTree tree;
    for (const std::string& name : GetParam().files) tree.File(name);
    CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    EXPECT_EQ(ItemNames(model), GetParam().expected);
    EXPECT_EQ(model.FileCount(), static_cast<std::ptrdiff_t>(GetParam().expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingOrder,
    ::testing::Values(
        OrderCase{"numbers", {"img10.jpg", "img2.jpg", "img1.jpg"}, {L"img1.jpg", L"img2.jpg", L"img10.jpg"}},
        OrderCase{"letters ignore case", {"b.png", "C.png", "a.png"}, {L"a.png", L"b.png", L"C.png"}},
        OrderCase{"case twins are two items", {"a.jpg", "A.jpg"}, {L"A.jpg", L"a.jpg"}},
        OrderCase{"extension in any case", {"x.JPG", "y.Nef", "z.txt", "noext"}, {L"x.JPG", L"y.Nef"}}),
    [](const auto& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "letters ignore case"
        // becomes "letters_ignore_case". The cast is needed because isalnum is undefined for
        // negative char values.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(Listing, FoldersComeFirstAfterTheUpLevelCellAndRawFilesAreMarked) {
    FolderTree tree;
    tree.Dir("zeta");
    tree.Dir("Alpha");
    tree.File("b.cr2");
    tree.File("a.jpg");
    CFolderPhotoListModel model;
    // Opened with a trailing slash, which must be gone from the current folder's path.
    ASSERT_TRUE(model.OpenFolder(tree.WidePath() + L"/"));
    EXPECT_EQ(model.CurrentFolder(), tree.WidePath());
    const auto& items = model.Items();
    // The up-level cell, two folders and two files.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->up_level, 1);
    EXPECT_EQ(items[0]->kind, 1);
    EXPECT_EQ(items[0]->name, L"<..>");
    // ItemNames leaves out the up-level cell, so its first name is items[1]; a.jpg is items[3] and
    // b.cr2 is items[4].
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"Alpha", L"zeta", L"a.jpg", L"b.cr2"}));
    EXPECT_EQ(items[1]->kind, 1);
    EXPECT_EQ(items[3]->kind, 0);
    EXPECT_EQ(items[3]->raw, 0);
    EXPECT_EQ(items[4]->raw, 1);
    EXPECT_EQ(model.FolderCount(), 2);
    EXPECT_EQ(model.FileCount(), 2);
    EXPECT_EQ(model.ListError(), 0);
    EXPECT_TRUE(model.StatusText().empty());
}

// Only folders and regular files are listed: a FIFO, a socket, a dangling link or a link
// loop named like a photo is left out, and listing does not open it (a FIFO would block).
TEST(Listing, SpecialFilesAndBrokenLinksAreLeftOut) {
    FolderTree tree;
    tree.File("real.jpg");
    tree.Fifo("pipe.jpg");
    tree.Socket("sock.jpg");
    tree.Link("dangling.jpg", "missing.jpg");
    tree.Link("loop.jpg", "loop.jpg");
    // A link to a regular file is listed under its own name, not its target's.
    tree.Link("linked.jpg", "real.jpg");
    // Two links that lead to each other fail to resolve just as the one that leads to itself.
    tree.Link("one", "two");
    tree.Link("two", "one");
    CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"linked.jpg", L"real.jpg"}));
}

// A leading dot hides folders as well as files, even when the extension is one that is listed.
TEST(Listing, HiddenNamesAreLeftOut) {
    FolderTree tree;
    tree.File(".hidden.jpg");
    tree.Dir(".config");
    tree.Dir("shown");
    tree.File("shown.jpg");
    CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    EXPECT_EQ(ItemNames(model), (std::vector<std::wstring>{L"shown", L"shown.jpg"}));
}

// A name that is not UTF-8 is listed, shown with U+FFFD, and its item name gives back the
// very bytes, so the file opens.
TEST(Listing, NamesThatAreNotUtf8KeepTheirBytes) {
    FolderTree tree;
    // 0xE9 opens a three-byte sequence in UTF-8, but a plain "." follows, so the name is invalid.
    // The bytes 0xFF and 0xFE in the folder's name never occur in UTF-8.
    const std::string file = "caf\xE9.jpg";
    const std::string folder = "\xFF\xFE dir";
    tree.File(file);
    tree.Dir(folder);
    CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    ASSERT_EQ(model.Items().size(), 3u);
    // Folders come before files, so the folder is item 1 and the file item 2, behind the up-level
    // cell.
    for (const auto& [index, bytes] : {std::pair<size_t, std::string>{1, folder}, {2, file}}) {
        const LVCTRL::LISTITEM& item = *model.Items()[index];
        std::string back;
        ASSERT_GE(WideToUtf8(item.name, back), 0);
        EXPECT_EQ(back, bytes);
        EXPECT_NE(item.display_text.find(L'\uFFFD'), std::wstring::npos);
        struct stat st{};
        std::string full;
        // Builds the full path from the item's name as a caller would; stat finds the file only if
        // each byte has survived the way to wide text and back.
        WideToUtf8(model.CurrentFolder() + L"/" + item.name, full);
        EXPECT_EQ(stat(full.c_str(), &st), 0);
    }
    // The same for the folder, this time through the model's own listing.
    ASSERT_TRUE(model.OpenFolder(model.CurrentFolder() + L"/" + model.Items()[1]->name));
    EXPECT_EQ(model.ListError(), 0);
}

// A folder that cannot be listed still becomes the current folder, with the up-level cell
// alone and the reason for the window's status line.
struct UnlistableCase {
    const char* what;
    // Serves twice: it is the errno the model must report, and it picks the path in the tree that
    // causes it.
    int error;
};

class Unlistable : public ::testing::TestWithParam<UnlistableCase> {};

// The tree is prepared first, then the model is made and used inside the function that runs as the
// unprivileged user, so that its file accesses are subject to the permissions. The result comes
// back as a number that tells which group of checks failed; 0 means all passed.
TEST_P(Unlistable, ShowsTheUpLevelCellAloneAndSaysWhy) {
    FolderTree tree;
    tree.Dir("closed");
    tree.File("closed/a.jpg");
    // Comes after the file is written, since a folder of mode 0 takes no new files from an
    // ordinary user.
    chmod(tree.Path("closed").c_str(), 0);
    tree.Link("loop", "loop");
    tree.File("file.jpg");
    // Any error other than the three named falls through to "missing", which is never created and
    // so gives ENOENT.
    const std::string name = GetParam().error == EACCES ? "closed"
                           : GetParam().error == ELOOP  ? "loop"
                           : GetParam().error == ENOTDIR ? "file.jpg"
                                                         : "missing";
    const std::wstring path = tree.WidePath(name);
    const int expected = GetParam().error;
    // Root lists every folder: the case runs as an unprivileged user.
    const int code = test_support::RunAs(
        [&] {
            CFolderPhotoListModel model;
            // OpenFolder returns true even for a folder that cannot be listed; the failure shows
            // in ListError.
            if (!model.OpenFolder(path)) return 1;
            if (model.CurrentFolder() != path || model.Items().size() != 1) return 2;
            if (model.ListError() != expected || model.StatusText().empty()) return 3;
            // The failed folder still gets its history entry, so the user can step back to it.
            if (model.History().size() != 1 || model.FileCount() != 0) return 4;
            return 0;
        },
        test_support::UnprivilegedUid(), test_support::UnprivilegedGid());
    // Gives access back before the tree is cleaned up: an ordinary owner could not delete a.jpg
    // inside a folder of mode 0.
    chmod(tree.Path("closed").c_str(), 0755);
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Unlistable,
                         ::testing::Values(UnlistableCase{"no_access", EACCES}, UnlistableCase{"link_loop", ELOOP},
                                           UnlistableCase{"not_a_folder", ENOTDIR},
                                           UnlistableCase{"missing", ENOENT}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Listing, StatusTextNamesTheReason) {
    // The dictionary's lines are UTF-16LE "\"key\"=\"text\"".
    const std::string line = "\"IDS_FOLDERBROWSER_MSG_LIST_FAILED\"=\"Cannot list: %s\"\r\n";
    // FF FE is the byte order mark of UTF-16LE.
    std::string utf16 = "\xFF\xFE";
    // An ASCII character becomes UTF-16LE by adding a zero byte: "I" is 49 00. This holds for
    // ASCII text only. The zeros are why the size is handed over with the data below.
    for (char c : line) utf16 += {c, '\0'};
    localization::dictionary::Global().LoadFromBytes(utf16.data(), utf16.size());
    FolderTree tree;
    CFolderPhotoListModel model;
    ASSERT_TRUE(model.OpenFolder(tree.WidePath("missing")));
    EXPECT_EQ(model.ListError(), ENOENT);
    std::wstring reason;
    // The expected text is made with strerror here too, so the test does not depend on the wording
    // of the C library.
    Utf8ToWide(strerror(ENOENT), reason);
    EXPECT_EQ(model.StatusText(), L"Cannot list: " + reason);
    // A listing that succeeds clears the reason left by the one before.
    ASSERT_TRUE(model.OpenFolder(tree.WidePath()));
    EXPECT_TRUE(model.StatusText().empty());
}

}  // namespace
