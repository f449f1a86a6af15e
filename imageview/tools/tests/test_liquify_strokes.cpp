// The liquify stroke files as outside input: the round trip of image and map, the two
// stored states, a private folder nobody else can plant files in, and damaged files
// (truncated, too long, huge, not numbers, links, hostile geometry) that change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "imageview/tools/liquify_strokes.h"
#include "utils/tests/temp_folder.h"

namespace {

using namespace LVCTRL::IMGWND_TOOL;

// Runs LiquifyStrokeFiles against a real folder on disk, with one small image and map as both the
// source of saves and the target of loads. Fill stamps a state number into the two, Save writes
// them out, a Fill with another number overwrites memory, and Holds then tells whether Load
// brought the saved state back or left memory alone. Damage is done directly to the paths PathOf
// gives, between save and load. The last test needs no image and checks only which base folder is
// chosen, with XDG_CACHE_HOME redirected while it runs.
class StrokeFiles : public ::testing::Test {
protected:
    // Declared before files, so it is destroyed after it: the folder object outlives the stroke
    // files' own destructor.
    TempFolder temp;
    LiquifyStrokeFiles files;
    CImageDataInfo image{33, 21, 3, 2, IMAGE_STORAGE_BUFFER};
    LiquifyMap map;

    void SetUp() override {
        ASSERT_FALSE(temp.Path().empty());
        ASSERT_TRUE(map.Create(33, 21));
        files.SetFolder(temp.Path().c_str());
        Fill(1);
    }
    // Pixels and map cells that tell the state they belong to.
    void Fill(int state) {
        // The sum wraps at 256, so state 1 starts row 0 with 31, 32, 33. The numbers used here lie
        // between 0 and 9, and no two of them give the same bytes.
        for (int y = 0; y < image.height; ++y)
            for (int i = 0; i < image.stride; ++i) image.GetPixelPtr(0, y)[i] = uint8_t(state * 31 + y + i);
        map.SetIdentity();
        map.cells[5].x = float(state);
    }
    // Cell 5 carries the state number and cell 6 must still have its identity x of 6, so a map
    // shifted by one cell fails too.
    bool Holds(int state) const {
        for (int y = 0; y < image.height; ++y)
            for (int i = 0; i < image.stride; ++i)
                if (image.GetPixelPtr(0, y)[i] != uint8_t(state * 31 + y + i)) return false;
        return map.cells[5].x == float(state) && map.cells[6].x == 6.0f;
    }
    // Leaves image and map filled with the last state of the list. The assertion returns from this
    // helper only, which is why it has to be void.
    void SaveStates(std::initializer_list<int> states) {
        for (int s : states) {
            Fill(s);
            ASSERT_TRUE(files.Save(s, image, map)) << s;
        }
    }
    // A missing file gives 0, the same as an empty one.
    static uint64_t SizeOf(const std::string& path) {
        struct stat st{};
        return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    }
};

TEST_F(StrokeFiles, StatesRoundTripFromAPrivateFolder) {
    SaveStates({0, 1});
    const std::string folder = files.PrivateFolder();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(folder.rfind(temp.Path() + "/liquify-", 0), 0u) << folder;
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (bool is_map : {false, true}) {
        ASSERT_EQ(stat(files.PathOf(1, is_map).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(SizeOf(files.PathOf(1, false)), uint64_t(image.stride) * 21);
    // Two 4-byte floats for each cell, 41 cells a row for the 33 pixel wide image: 8 * 41 * 21 =
    // 6888 bytes.
    EXPECT_EQ(SizeOf(files.PathOf(1, true)), 8u * 41 * 21);
    // The map file is little-endian floats, source x then y, rows top to bottom.
    std::ifstream in(files.PathOf(1, true), std::ios::binary);
    float first[4];
    in.read(reinterpret_cast<char*>(first), sizeof first);
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_EQ(first[2], 1.0f);
    // Neither saved state is in memory now, so what Holds finds below must have come from the
    // files.
    Fill(7);
    EXPECT_EQ(files.Load(0, image, map), StrokeFileError::None);
    EXPECT_TRUE(Holds(0));
    EXPECT_EQ(files.Load(1, image, map), StrokeFileError::None);
    EXPECT_TRUE(Holds(1));
}

TEST_F(StrokeFiles, OnlyTheNewestTwoStatesStayAndAStrokeAfterUndoReusesItsNumber) {
    SaveStates({0, 1, 2});
    EXPECT_EQ(files.Stored(), (std::vector<int>{1, 2}));
    // Exists takes a name relative to the temp folder, so the folder's path and the slash after it
    // are cut off.
    EXPECT_FALSE(temp.Exists(files.PathOf(0, false).substr(temp.Path().size() + 1)));
    EXPECT_EQ(files.Load(0, image, map), StrokeFileError::NotStored);
    // Undone to 1, a new stroke is number 2 again: its files are rewritten, the list kept.
    SaveStates({2});
    // Saving 2 again must neither list it twice nor push out state 1.
    EXPECT_EQ(files.Stored(), (std::vector<int>{1, 2}));
    Fill(9);
    ASSERT_EQ(files.Load(2, image, map), StrokeFileError::None);
    EXPECT_TRUE(Holds(2));
    files.DeleteAll();
    EXPECT_TRUE(files.Stored().empty());
    EXPECT_EQ(SizeOf(files.PathOf(2, true)), 0u);
}

TEST_F(StrokeFiles, DamagedFilesChangeNeitherTheImageNorTheMap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        bool map_file;
        // Gets the path of the saved state 1 file. The lambdas return void so that they can use
        // ASSERT macros.
        std::function<void(const std::string&)> damage;
        StrokeFileError error;
    } cases[] = {
        {"truncated map", true, [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 8 * 41 * 21 - 3), 0); },
         StrokeFileError::Size},
        {"truncated image", false, [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 100), 0); },
         StrokeFileError::Size},
        {"empty map", true, [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }, StrokeFileError::Size},
        {"map one byte long", true, [](const std::string& p) { std::ofstream(p, std::ios::app) << 'x'; },
         StrokeFileError::Size},
        {"huge map", true, [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), off_t(1) << 36), 0); },
         StrokeFileError::Size},
        {"huge image", false, [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), off_t(1) << 36), 0); },
         StrokeFileError::Size},
        {"NaN in the map", true,
         [nan](const std::string& p) {
             // Opening with in and out together keeps the content. With out alone the file would
             // be emptied and the case would end in Size instead of BadValue.
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             // Byte 800 is the x of cell 100.
             f.seekp(8 * 100);
             f.write(reinterpret_cast<const char*>(&nan), 4);
         },
         StrokeFileError::BadValue},
        {"1e30 in the map", true,
         [](const std::string& p) {
             const float big = 1e30f;
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             // Byte 1604 is the y of cell 200. The value is finite, so a test for NaN alone would
             // let it through.
             f.seekp(8 * 200 + 4);
             f.write(reinterpret_cast<const char*>(&big), 4);
         },
         StrokeFileError::BadValue},
        {"a cell beyond the map", true,
         [](const std::string& p) {
             // Goes into the x of cell 0, as the stream starts at byte 0. The map is 41 cells
             // wide.
             const float beyond = 41.5f;
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.write(reinterpret_cast<const char*>(&beyond), 4);
         },
         StrokeFileError::BadValue},
        {"map missing", true, [](const std::string& p) { unlink(p.c_str()); }, StrokeFileError::Missing},
        {"map replaced by a link", true,
         [](const std::string& p) {
             // The link leads to an intact map of the right size, so only its being a link can
             // cause the refusal.
             const std::string copy = p + ".copy";
             ASSERT_EQ(rename(p.c_str(), copy.c_str()), 0);
             ASSERT_EQ(symlink(copy.c_str(), p.c_str()), 0);
         },
         StrokeFileError::Missing},
        {"map replaced by a folder", true,
         [](const std::string& p) {
             unlink(p.c_str());
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
         },
         StrokeFileError::Missing},
    };
    for (const auto& c : cases) {
        files.DeleteAll();
        SaveStates({0, 1});
        c.damage(files.PathOf(1, c.map_file));
        // State 5 matches neither saved state, so even a partial load of state 1 would show.
        Fill(5);
        EXPECT_EQ(files.Load(1, image, map), c.error) << c.what;
        EXPECT_TRUE(Holds(5)) << c.what;
        // Removes the directory the last case puts in the map's place. For a regular file or a
        // missing one it fails, and the result is ignored.
        rmdir(files.PathOf(1, true).c_str());
        // The other state is still whole.
        EXPECT_EQ(files.Load(0, image, map), StrokeFileError::None) << c.what;
        EXPECT_TRUE(Holds(0)) << c.what;
    }
}

TEST_F(StrokeFiles, HostileCountsAndSizesAreRefusedBeforeAnythingIsAllocated) {
    SaveStates({0});
    const std::string map_path = files.PathOf(0, true), image_path = files.PathOf(0, false);
    // One element each, so a resize by a refused read would show in the size.
    std::vector<LiquifyCell> cells{{1, 2}};
    std::vector<uint8_t> pixels{9};
    const struct {
        int pw, ph;
    } geometries[] = {{-1, 41}, {41, -1}, {0, 41}, {-1, -1}, {0x08000000, 0x08000000}, {0x7FFFFFFF, 0x7FFFFFFF},
                      {0x08000000, 1}, {41, 0x08000000}};
    // The pairs include products that mislead: -1 x -1 gives 1, and 0x08000000 squared is 2^54,
    // which becomes 0 in 32 bits. Either error will do, since the order of the checks is not fixed
    // here.
    for (const auto& g : geometries) {
        const StrokeFileError e = ReadLiquifyMapFile(map_path, g.pw, g.ph, cells);
        EXPECT_TRUE(e == StrokeFileError::Geometry || e == StrokeFileError::Size) << g.pw << " x " << g.ph;
        EXPECT_EQ(cells.size(), 1u);
    }
    for (const uint64_t bytes : {uint64_t(0), uint64_t(-1), uint64_t(0x08000000) * 0x08000000, uint64_t(0x08000000)})
        EXPECT_NE(ReadLiquifyImageFile(image_path, bytes, pixels), StrokeFileError::None) << bytes;
    EXPECT_EQ(pixels.size(), 1u);
    // Only state 0 was saved, so even the plausible number 1 is refused.
    for (const int number : {-1, 0x08000000, 1}) EXPECT_EQ(files.Load(number, image, map), StrokeFileError::NotStored);
}

TEST_F(StrokeFiles, AFailedWriteLeavesNoFileAndKeepsTheStoredStates) {
    SaveStates({0});
    // Files may grow to 4 KB: the image dump of the next state fails partway.
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
    // fail with an error that Save can report.
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops. The hard limit stays, so the old value can be set again without
    // privileges. The image takes at least 33 * 3 * 2 * 21 = 4158 bytes, just over 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Fill(1);
    // The result is kept and checked later, so that the limit is lifted before a failing check
    // could return early or the test log has to grow. The limit goes back before the signal
    // handler.
    const bool saved = files.Save(1, image, map);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(SizeOf(files.PathOf(1, false)), 0u);
    EXPECT_EQ(SizeOf(files.PathOf(1, true)), 0u);
    EXPECT_EQ(files.Stored(), (std::vector<int>{0}));
    ASSERT_EQ(files.Load(0, image, map), StrokeFileError::None);
    EXPECT_TRUE(Holds(0));
}

TEST_F(StrokeFiles, FilesOutsideThePrivateFolderAreNeverTouched) {
    // Names a careless cleanup would match, beside the private folder and behind a link in it.
    temp.WriteFile("liquify_stroke_0.img", "someone else's");
    temp.WriteFile("victim", "keep me");
    SaveStates({0});
    // A cleanup that wrote or truncated through this link would damage the victim file.
    ASSERT_EQ(symlink(temp.Path("victim").c_str(), (files.PrivateFolder() + "/liquify_stroke_7.map").c_str()), 0);
    files.DeleteAll();
    EXPECT_EQ(temp.ReadFile("liquify_stroke_0.img"), "someone else's");
    EXPECT_EQ(temp.ReadFile("victim"), "keep me");
    const std::string folder = files.PrivateFolder();
    {
        LiquifyStrokeFiles other;
        other.SetFolder(temp.Path().c_str());
        Fill(3);
        ASSERT_TRUE(other.Save(0, image, map));
        EXPECT_NE(other.PrivateFolder(), folder);  // two tools never share files
    }
    files.SetFolder(temp.Path().c_str());
    Fill(4);
    // The other object saved a state 0 under the same base folder, but this one must not take it
    // for its own.
    EXPECT_EQ(files.Load(0, image, map), StrokeFileError::NotStored);
}

TEST(StrokeFolder, AFolderThatCannotTakeFilesGivesThePerUserCache) {
    TempFolder cache;
    const char* old = getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer getenv returned. After that, old serves
    // only to tell a variable that was unset from one that was empty.
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    cache.WriteFile("a file", "x");
    const std::string expected = cache.Path() + "/ZN Lumivue";
    // The cast gives all the elements one type; a bare nullptr beside string literals would not
    // compile here.
    for (const char* folder : {static_cast<const char*>(nullptr), "", "relative/none", "/nonexistent/folder"}) {
        LiquifyStrokeFiles files;
        files.SetFolder(folder);
        EXPECT_EQ(files.BaseFolder(), expected) << (folder ? folder : "(null)");
    }
    LiquifyStrokeFiles files;
    // This path exists but is a regular file, so existence alone does not qualify a base folder.
    files.SetFolder(cache.Path("a file").c_str());
    EXPECT_EQ(files.BaseFolder(), expected);
    // A usable folder is taken as it is, less its trailing slash.
    files.SetFolder((cache.Path() + "/").c_str());
    EXPECT_EQ(files.BaseFolder(), cache.Path());
    if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
