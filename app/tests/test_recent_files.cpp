/*
 * Checks a list of recently opened paths: its order and size limit, its round trip through an XML
 * file, and the removal of paths that no longer exist. Saving and loading run on real files in a
 * temporary folder. Pruning runs mainly against a fake existence check whose answers for some
 * paths can be held back, so that a test can look at the list while a check is still waiting. The
 * fake is used from the test and from the waiting check at the same time, so one mutex guards its
 * state.
 */
#include "app/settings/recent_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "utils/tests/temp_folder.h"

namespace {

using LVCTRL::FileExistenceChecker;
using LVCTRL::RecentFileList;

std::wstring Numbered(int n) { return L"/photos/IMG_" + std::to_wstring(n) + L".jpg"; }

TEST(RecentFiles, AddMovesToTheTopAndKeepsTwenty) {
    RecentFileList list;
    // With 25 paths and room for 20, the oldest five (0 to 4) drop off the end, which leaves 24 at
    // the front and 5 at the back.
    for (int i = 0; i < 25; ++i) list.Add(Numbered(i));
    ASSERT_EQ(list.Entries().size(), RecentFileList::kMaxEntries);
    EXPECT_EQ(list.Entries().front(), Numbered(24));
    EXPECT_EQ(list.Entries().back(), Numbered(5));
    list.Add(Numbered(10));  // again: moves up, not twice
    EXPECT_EQ(list.Entries().front(), Numbered(10));
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), Numbered(10)), 1);
    EXPECT_EQ(list.Entries().size(), RecentFileList::kMaxEntries);
    // An empty path is ignored, so the front entry stays the one added before.
    list.Add(L"");
    EXPECT_EQ(list.Entries().front(), Numbered(10));
}

TEST(RecentFiles, SavedAndLoadedWithTheirFullPaths) {
    TempFolder folder;
    RecentFileList list;
    // 0xDCE9 is a lone surrogate, which has no valid UTF-8 form, so a plain conversion on saving
    // would lose it. The 't' and the space after the escapes also end them, as neither is a hex
    // digit.
    const std::wstring odd = L"/media/card/DCIM/100 CANON/\xDCE9t\xDCE9 \u00e9 with a long folder name/IMG_0001.CR2";
    list.Add(L"/photos/a.jpg");
    list.Add(odd);  // not UTF-8 on disk, and longer than any menu shortening
    ASSERT_TRUE(list.Save(folder.WidePath("recent.xml")));
    RecentFileList loaded;
    loaded.Load(folder.WidePath("recent.xml"));
    EXPECT_EQ(loaded.Entries(), list.Entries());
}

struct LoadCase {
    const char* name;
    std::string file;
    size_t entries;
};

std::string ManyEntries() {
    std::string text = "<recent_files>";
    // Thirty different paths exceed the limit on their own; the repeat and the empty element come
    // after them.
    for (int i = 0; i < 30; ++i) text += "<file>/p/" + std::to_string(i) + ".jpg</file>";
    return text + "<file>/p/0.jpg</file><file/></recent_files>";
}

const LoadCase kLoadCases[] = {
    {"Missing", "", 0},
    {"Garbage", "\x01\x02<<<", 0},
    {"OtherRoot", "<settings><file>/a.jpg</file></settings>", 0},
    {"InvalidUtf8", "<recent_files><file>/a\xC3(.jpg</file></recent_files>", 0},
    {"RepeatsEmptiesAndTooMany", ManyEntries(), RecentFileList::kMaxEntries},
    {"RepeatSkipped", "<recent_files><file>/a.jpg</file><file/><file>/a.jpg</file><file>/b.jpg</file></recent_files>",
     2},
};

class RecentLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(RecentLoad, GivesOnlyUsableEntries) {
    TempFolder folder;
    if (!GetParam().file.empty()) folder.WriteFile("recent.xml", GetParam().file);
    RecentFileList list;
    // Shows that Load replaces the list even when it fails: if this entry survived, the cases that
    // expect 0 would find 1.
    list.Add(L"/stale.jpg");
    list.Load(folder.WidePath("recent.xml"));
    EXPECT_EQ(list.Entries().size(), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Files, RecentLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stand-in file system where "/dead/..." hangs until released, as a mount that no
// longer answers.
struct HangingFileSystem {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    int calls = 0;

    FileExistenceChecker::Exists Exists() {
        // The callback holds a plain pointer to this object, which therefore has to outlive the
        // calls made through it.
        return [this](const std::string& path) {
            std::unique_lock<std::mutex> lock(mutex);
            // Counted before the wait, so a check that hangs is already in the number Calls gives.
            ++calls;
            // Waiting gives up the mutex, without which Calls and Release would block too. The
            // predicate lets later checks straight through once released is set.
            if (path.rfind("/dead/", 0) == 0) released_cv.wait(lock, [&] { return released; });
            return path.find("gone") == std::string::npos;
        };
    }
    int Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        released_cv.notify_all();
    }
};

TEST(RecentFiles, MissingEntriesGoAndUnansweredOnesStay) {
    auto fs = std::make_shared<HangingFileSystem>();
    FileExistenceChecker checker(fs->Exists());
    RecentFileList list;
    // Each Add goes on top, so the list ends up in reverse: a.jpg first and the dead share last.
    for (const wchar_t* p : {L"/dead/share/c.jpg", L"/photos/gone.jpg", L"/photos/b.jpg", L"/photos/a.jpg"}) list.Add(p);

    // The dead mount is checked last: the entries before it are answered.
    const auto left = LVCTRL::PruneRecentFiles(list, checker, std::chrono::milliseconds(200));
    EXPECT_EQ(left, (std::vector<std::wstring>{L"/photos/a.jpg", L"/photos/b.jpg", L"/dead/share/c.jpg"}));

    // While that check hangs, the next opening starts none and removes nothing.
    list.Add(L"/photos/gone.jpg");
    // Taken while the hung check is already counted, so an equal number afterwards means that no
    // new check was started.
    const int calls = fs->Calls();
    LVCTRL::PruneRecentFiles(list, checker, std::chrono::milliseconds(50));
    EXPECT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(fs->Calls(), calls);

    // The dead path now gets the answer that it exists and stays, while gone.jpg, kept until now,
    // is removed.
    fs->Release();  // the mount answers again
    LVCTRL::PruneRecentFiles(list, checker, std::chrono::seconds(10));
    EXPECT_EQ(list.Entries(), (std::vector<std::wstring>{L"/photos/a.jpg", L"/photos/b.jpg", L"/dead/share/c.jpg"}));
}

TEST(RecentFiles, TheRealCheckFindsDeletedFiles) {
    TempFolder folder;
    folder.WriteFile("kept.jpg", "x");
    RecentFileList list;
    // This file is never written; only its path goes into the list.
    list.Add(folder.WidePath("deleted.jpg"));
    list.Add(folder.WidePath("kept.jpg"));
    FileExistenceChecker checker;
    EXPECT_EQ(LVCTRL::PruneRecentFiles(list, checker, std::chrono::seconds(10)),
              std::vector<std::wstring>{folder.WidePath("kept.jpg")});
}

}  // namespace
