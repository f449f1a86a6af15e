/*
 * Tests the conversions between wide strings and UTF-8, string replacing and splitting, random
 * file names, file copying and folder-tree deletion. Many tests run a table of cases through one
 * function and compare its result, its output argument or what is left on disk. Tests that create
 * files do so in a TempFolder, and several count its entries to find leftovers. Through
 * text_functions_detail a test can supply the numbers to draw, or a callback that sees the chunk
 * sizes.
 */
#include "utils/text_functions.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_test.h"
#include "utils/tests/temp_folder.h"
#include "utils/text_functions_detail.h"

namespace {

namespace fs = std::filesystem;

// ---- conversions ----

TEST(TextConversionTest, NullAndEmptySources) {
    // The outputs start as "stale" to show that a null source still empties them, besides
    // returning -1.
    std::string narrow = "stale";
    std::wstring wide = L"stale";
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr), narrow), -1);
    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr), wide), -1);
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(WideToOem(nullptr, narrow), -1);
    EXPECT_EQ(AnsiToWide(nullptr, wide), -1);

    narrow = "stale";
    wide = L"stale";
    // The count includes the terminating zero, so an empty source gives 1 and stays distinct from
    // the -1 for null.
    EXPECT_EQ(WideToUtf8(L"", narrow), 1);
    EXPECT_TRUE(narrow.empty());
    EXPECT_EQ(Utf8ToWide("", wide), 1);
    EXPECT_TRUE(wide.empty());
}

TEST(TextConversionTest, RoundTripsEveryPlane) {
    // ASCII, two-, three- and four-byte UTF-8.
    const std::wstring text = L"a \u00E9\u20AC\U0001F600\"";
    std::string utf8;
    // The six characters take 1 + 1 + 2 + 3 + 4 + 1 = 12 bytes, so 13 is returned with the
    // terminator. The way back gives 7, as one wchar_t holds all of U+1F600 here.
    const int narrowCount = WideToUtf8(text.c_str(), utf8);
    EXPECT_EQ(narrowCount, static_cast<int>(utf8.size()) + 1);
    EXPECT_EQ(utf8, "a \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"");
    std::wstring back;
    const int wideCount = Utf8ToWide(utf8.c_str(), back);
    EXPECT_EQ(wideCount, static_cast<int>(back.size()) + 1);
    EXPECT_EQ(back, text);

    // OEM and ANSI are UTF-8 here.
    std::string oem;
    WideToOem(text.c_str(), oem);
    EXPECT_EQ(oem, utf8);
    std::wstring ansi;
    AnsiToWide(utf8.c_str(), ansi);
    EXPECT_EQ(ansi, text);
}

TEST(TextConversionTest, WideInputThatIsNotUnicodeBecomesReplacement) {
    // The surrogates are built from numbers because C++ rejects them as universal character names.
    // A pair is joined: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Only U+DC80 to U+DCFF stand for
    // raw bytes, so 0xDCE9 gives the byte E9, while 0xDC41 becomes the replacement character and
    // not the letter A.
    struct Case {
        std::wstring input;
        std::string expected;
    } cases[] = {
        {std::wstring(1, static_cast<wchar_t>(0xD83D)) + static_cast<wchar_t>(0xDE00), "\xF0\x9F\x98\x80"},  // pair
        {std::wstring(1, static_cast<wchar_t>(0xD83D)) + L"x", "\xEF\xBF\xBDx"},  // lone high
        {std::wstring(1, static_cast<wchar_t>(0xDE00)), "\xEF\xBF\xBD"},          // lone low
        {std::wstring(1, static_cast<wchar_t>(0xDC41)), "\xEF\xBF\xBD"},          // no escape of ASCII
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},        // beyond Unicode
        {L"caf" + std::wstring(1, static_cast<wchar_t>(0xDCE9)), "caf\xE9"},       // an escaped byte
    };
    for (const Case& c : cases) {
        std::string out;
        WideToUtf8(c.input.c_str(), out);
        EXPECT_EQ(out, c.expected);
    }
}

// Bytes that are not valid UTF-8 are kept one by one as U+DC80..U+DCFF and come back
// unchanged, so names from old cameras and shares survive the wide strings.
TEST(TextConversionTest, MalformedUtf8IsEscapedByteForByte) {
    auto E = [](unsigned char byte) { return std::wstring(1, static_cast<wchar_t>(0xDC00 + byte)); };
    // A rejected lead byte is escaped alone and decoding resumes at the next byte, so the x after
    // a stray C3 survives. ED B3 A9 would decode to U+DCE9, which is the escape of E9; accepting
    // it would turn three bytes into one on the way back, so each of the three is escaped instead.
    struct Case {
        const char* input;
        std::wstring expected;
    } cases[] = {
        {"caf\xE9.jpg", L"caf" + E(0xE9) + L".jpg"},       // Latin-1
        {"a\xC3", L"a" + E(0xC3)},                          // truncated at the end
        {"\xC3x", E(0xC3) + L"x"},                          // missing continuation
        {"\xC0\xAF", E(0xC0) + E(0xAF)},                    // overlong two-byte form
        {"\xE0\x80\x80", E(0xE0) + E(0x80) + E(0x80)},      // overlong three-byte form
        {"\xED\xA0\x80", E(0xED) + E(0xA0) + E(0x80)},      // encoded surrogate
        {"\xED\xB3\xA9", E(0xED) + E(0xB3) + E(0xA9)},      // an escape's own encoding
        {"\xF4\x90\x80\x80", E(0xF4) + E(0x90) + E(0x80) + E(0x80)},  // above U+10FFFF
        {"\xE2\x82x", E(0xE2) + E(0x82) + L"x"},            // truncated three-byte form
        {"\xE2\x82\xAC\x80", L"\u20AC" + E(0x80)},          // valid, then a stray continuation
        {"\xFF\xFE", E(0xFF) + E(0xFE)},                    // bytes that never occur
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::wstring out;
        EXPECT_NE(Utf8ToWide(c.input, out), -1);
        EXPECT_EQ(out, c.expected);
        std::string back;
        WideToUtf8(out, back);
        EXPECT_EQ(back, c.input);
    }
}

TEST(TextConversionTest, EveryByteStringSurvivesTheRoundTrip) {
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(1 + random() % 12, '\0');
        for (char& b : bytes) {
            // Mostly high bytes and UTF-8 lead bytes, where the decoder has choices.
            const unsigned r = random();
            // About a quarter of the bytes are capital letters and the rest lie in 0x80 to 0xFF; a
            // zero byte cannot arise. The shift takes a high byte's value from other bits than
            // those that choose the branch.
            b = static_cast<char>(r % 4 == 0 ? 0x41 + r % 26 : 0x80 + (r >> 8) % 0x80);
        }
        std::wstring wide;
        std::string back;
        Utf8ToWide(bytes, wide);
        WideToUtf8(wide, back);
        ASSERT_EQ(back, bytes) << i;
    }
}

TEST(TextConversionTest, DisplayTextShowsEscapedBytesAsReplacement) {
    std::wstring wide;
    Utf8ToWide("caf\xE9 \xC3\xA9\xFF", wide);
    // E9 before a blank and the final FF are escapes in the wide string, while C3 A9 is a valid
    // character and stays. The replacement loses the byte's value, so this text cannot be turned
    // back into a file name.
    EXPECT_EQ(DisplayText(wide), L"caf\uFFFD \u00E9\uFFFD");
    EXPECT_EQ(DisplayText(L"plain \u00E9"), L"plain \u00E9");
}

// ---- strings ----

TEST(StringFunctionsTest, ReplaceAll) {
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never end. An
    // empty or null search text, and a null replacement, leave the text alone with a count of 0,
    // while an empty replacement deletes the matches.
    struct Case {
        std::string text;
        const char* find;
        const char* with;
        std::string expected;
        int count;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"abcabc", "bc", "", "aa", 2},
        {"a.b.c", ".", "::", "a::b::c", 2},
        {"xyz", "q", "r", "xyz", 0},
        {"", "a", "b", "", 0},
        {"abc", "", "b", "abc", 0},
        {"abc", nullptr, "b", "abc", 0},
        {"abc", "a", nullptr, "abc", 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(ReplaceAllA(c.text, c.find, c.with), c.count) << c.expected;
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(StringFunctionsTest, SplitAtDashDropsEmptyPieces) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"-a--b-", {"a", "b"}},
        {"2024-05-01", {"2024", "05", "01"}},
        {"plain", {"plain"}},
        {"---", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list = {"stale"};
        EXPECT_EQ(SplitStringAtDash(list, c.text), static_cast<int>(c.expected.size()));
        EXPECT_EQ(list, c.expected);
    }
}

TEST(StringFunctionsTest, SplitStringDropsEmptyPieces) {
    // With ", " as separator the pieces carry no leading blank. An empty separator splits nothing,
    // so "a;b" comes back whole, and empty text gives no piece at all.
    struct Case {
        const wchar_t* text;
        const wchar_t* separator;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"a;b;", L";", {L"a", L"b"}},
        {L";;a;;b", L";", {L"a", L"b"}},
        {L"one, two, three", L", ", {L"one", L"two", L"three"}},
        {L"no separator", L"|", {L"no separator"}},
        {L"", L";", {}},
        {L"a;b", L"", {L"a;b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> list = {L"stale"};
        EXPECT_EQ(SplitString(list, c.text, c.separator), static_cast<int>(c.expected.size()));
        EXPECT_EQ(list, c.expected);
    }
}

// ---- random file names ----

TEST(RandomFileNameTest, NameIsInTheFolderAndCreated) {
    TempFolder dir;
    // A folder that already ends in a slash gets no second one, and a null suffix counts as an
    // empty one.
    struct Case {
        std::wstring folder;
        const wchar_t* suffix;
        std::wstring ending;
    } cases[] = {
        {dir.WidePath(), L".dat", L".dat"},
        {dir.WidePath() + L"/", L".txt", L".txt"},
        {dir.WidePath(), L"", L""},
        {dir.WidePath(), nullptr, L""},
    };
    for (const Case& c : cases) {
        std::wstring path;
        ASSERT_TRUE(MakeRandomFileName(path, c.folder.c_str(), c.suffix));
        const std::wstring prefix = dir.WidePath() + L"/";
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path.size();
        // What remains between the folder and the suffix is the drawn number. It must be known to
        // be non-empty before std::stoi, which throws on an empty string.
        std::wstring number = path.substr(prefix.size(), path.size() - prefix.size() - c.ending.size());
        ASSERT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of(L"0123456789"), std::wstring::npos);
        EXPECT_LE(std::stoi(number), 32767);
        EXPECT_EQ(path.substr(path.size() - c.ending.size()), c.ending);
        std::string utf8;
        WideToUtf8(path.c_str(), utf8);
        // Created, empty and private, so that nobody else is handed the same name.
        struct stat st {};
        ASSERT_EQ(lstat(utf8.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// Draws a scripted sequence of numbers.
std::function<bool(unsigned&)> Script(std::vector<unsigned> numbers) {
    // The position is shared so that copies of the std::function continue one sequence instead of
    // each starting over. Once the numbers are used up, the draw returns false and leaves n alone.
    auto next = std::make_shared<size_t>(0);
    return [numbers, next](unsigned& n) {
        if (*next >= numbers.size()) return false;
        n = numbers[(*next)++];
        return true;
    };
}

TEST(RandomFileNameTest, TakenNamesAndLinksAreDrawnAgain) {
    TempFolder dir;
    dir.WriteFile("5.x", "keep");
    fs::create_symlink(dir.Path("elsewhere"), dir.Path("6.x"));  // dangling: must not be followed
    std::wstring first, second;
    // 5 is a file and 6 a link, so the first call ends at 7. The second call draws 7 again, finds
    // it taken and goes on to 8, which leaves nothing for the third.
    const auto draw = Script({5, 6, 7, 7, 8});
    ASSERT_TRUE(text_functions_detail::MakeRandomFileName(first, dir.WidePath().c_str(), L".x", draw));
    EXPECT_EQ(first, dir.WidePath("7.x"));
    // The name just handed out is taken now, though nothing has written it yet.
    ASSERT_TRUE(text_functions_detail::MakeRandomFileName(second, dir.WidePath().c_str(), L".x", draw));
    EXPECT_EQ(second, dir.WidePath("8.x"));
    EXPECT_EQ(dir.ReadFile("5.x"), "keep");
    EXPECT_FALSE(dir.Exists("elsewhere"));
    // No number left to draw.
    std::wstring none = L"untouched";
    EXPECT_FALSE(text_functions_detail::MakeRandomFileName(none, dir.WidePath().c_str(), L".x", draw));
    EXPECT_EQ(none, L"untouched");
}

TEST(RandomFileNameTest, ThreadsNeverShareAName) {
    TempFolder dir;
    const std::wstring folder = dir.WidePath();
    std::vector<std::vector<std::wstring>> names(8);
    std::vector<std::thread> threads;
    // Each thread appends to its own list, so no lock is needed, and the outer vector is not
    // resized while they run. A failed call is not asserted in the thread but shows up later as a
    // list shorter than 40.
    for (auto& list : names)
        threads.emplace_back([&folder, &list] {
            for (int i = 0; i < 40; ++i) {
                std::wstring path;
                if (MakeRandomFileName(path, folder.c_str(), L".tmp")) list.push_back(path);
            }
        });
    for (auto& t : threads) t.join();
    std::set<std::wstring> distinct;
    for (const auto& list : names) {
        EXPECT_EQ(list.size(), 40u);
        distinct.insert(list.begin(), list.end());
    }
    // 8 * 40 = 320 names. If numbers are drawn evenly from 0 to 32767, about 1.6 pairs among them
    // would clash, so a run usually passes through the redraw as well.
    EXPECT_EQ(distinct.size(), 320u);
    EXPECT_EQ(dir.EntryCount(), 320u);
}

// Processes that start from the same state (as every fresh start of the program does)
// still draw different names: the numbers come from the system, not a fixed sequence.
TEST(RandomFileNameTest, ProcessesInTheSameStateDrawDifferentNames) {
    // Each child gets an empty folder of its own. In a shared one the second child would have to
    // avoid the first one's files, and a fixed sequence would go unnoticed.
    TempFolder one, two;
    std::string drawn[2];
    const TempFolder* folders[2] = {&one, &two};
    for (int i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            std::string names;
            for (int k = 0; k < 4; ++k) {
                std::wstring path;
                if (!MakeRandomFileName(path, folders[i]->WidePath().c_str(), nullptr)) _exit(1);
                std::string utf8;
                WideToUtf8(path, utf8);
                names += utf8.substr(utf8.rfind('/')) + " ";
            }
            // _exit ends the child without running the destructors and exit handlers it inherited
            // from the parent, and a short write becomes a failure status.
            _exit(write(fds[1], names.data(), names.size()) == static_cast<ssize_t>(names.size()) ? 0 : 1);
        }
        // The parent's copy of the write end has to be closed first, or read would never report
        // the end of the data.
        close(fds[1]);
        char buffer[256];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) drawn[i].append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(RandomFileNameTest, FolderWhereNothingCanBeCreatedFails) {
    std::wstring path = L"untouched";
    // No file can be created in /proc, even by root, so the call has to give up instead of drawing
    // numbers forever.
    EXPECT_FALSE(MakeRandomFileName(path, L"/proc", L".x"));
    EXPECT_EQ(path, L"untouched");
}

TEST(RandomFileNameTest, MissingFolderFailsAndLeavesThePath) {
    TempFolder dir;
    dir.WriteFile("file", "x");
    const std::wstring missing = dir.WidePath("missing"), file = dir.WidePath("file");
    // The cast gives the list a single element type, which a bare nullptr would break. With a
    // plain file as the folder, creation fails because a path cannot continue below it.
    for (const wchar_t* folder : {static_cast<const wchar_t*>(nullptr), L"", missing.c_str(), file.c_str()}) {
        std::wstring path = L"untouched";
        EXPECT_FALSE(MakeRandomFileName(path, folder, L".dat"));
        EXPECT_EQ(path, L"untouched");
    }
}

// ---- copying ----

std::string RandomBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

TEST(CopyFileTest, CopiesUnderAwkwardNames) {
    TempFolder dir;
    // Blanks, quotes, $HOME, backquotes and a semicolon would be split or expanded if a name ever
    // reached a shell command unquoted.
    const char* names[] = {"plain.jpg", "with blank.tif", "quote \"and\" 'single'.png", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC.xml",
                           "-leading dash", "semi;colon$HOME`x`"};
    for (const char* name : names) {
        const std::string source = std::string("src ") + name, target = std::string("dst ") + name;
        const std::string content = RandomBytes(1000, 7);
        dir.WriteFile(source, content);
        EXPECT_TRUE(CopyFileChunked(dir.WidePath(source).c_str(), dir.WidePath(target).c_str(), false)) << name;
        EXPECT_EQ(dir.ReadFile(target), content) << name;
    }
    EXPECT_EQ(dir.EntryCount(), 2 * std::size(names));  // nothing temporary left over
}

TEST(CopyFileTest, EmptySourceGivesEmptyTarget) {
    TempFolder dir;
    dir.WriteFile("empty", "");
    // With no bytes to read there is no chunk to write, yet the target still has to be created.
    ASSERT_TRUE(CopyFileChunked(dir.WidePath("empty").c_str(), dir.WidePath("copy").c_str(), false));
    EXPECT_TRUE(dir.Exists("copy"));
    EXPECT_EQ(fs::file_size(dir.Path("copy")), 0u);
}

TEST(CopyFileTest, LargeFileGoesInChunksOfAtMost16MiB) {
    TempFolder dir;
    const size_t MiB = 1024 * 1024;
    const std::string content = RandomBytes(40 * MiB, 11);
    dir.WriteFile("big", content);
    std::vector<size_t> chunks;
    ASSERT_TRUE(text_functions_detail::CopyFileChunked(dir.WidePath("big").c_str(), dir.WidePath("copy").c_str(), false,
                                                       [&](size_t n) { chunks.push_back(n); }));
    EXPECT_EQ(chunks, (std::vector<size_t>{16 * MiB, 16 * MiB, 8 * MiB}));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two 40 MiB strings.
    EXPECT_TRUE(dir.ReadFile("copy") == content);
}

TEST(CopyFileTest, OverwriteRules) {
    TempFolder dir;
    dir.WriteFile("source", "new content");
    dir.WriteFile("target", "old");
    EXPECT_FALSE(CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("target").c_str(), false));
    EXPECT_EQ(dir.ReadFile("target"), "old");
    EXPECT_TRUE(CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("target").c_str(), true));
    EXPECT_EQ(dir.ReadFile("target"), "new content");
}

TEST(CopyFileTest, ReplacingKeepsTheTargetsPermissions) {
    TempFolder dir;
    dir.WriteFile("source", "new");
    dir.WriteFile("target", "old");
    fs::permissions(dir.Path("target"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("target").c_str(), true));
    EXPECT_EQ(fs::status(dir.Path("target")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(CopyFileTest, TargetThatIsASymbolicLinkIsWrittenThrough) {
    TempFolder dir;
    dir.WriteFile("source", "new");
    dir.WriteFile("real", "old");
    fs::create_symlink(dir.Path("real"), dir.Path("link"));
    // The link has to be resolved before the target is replaced: a rename onto the link's own name
    // would turn it into a regular file and leave "real" with the old content.
    ASSERT_TRUE(CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("link").c_str(), true));
    EXPECT_TRUE(fs::is_symlink(dir.Path("link")));
    EXPECT_EQ(dir.ReadFile("real"), "new");
}

TEST(CopyFileTest, FailuresReportFalse) {
    TempFolder dir;
    dir.WriteFile("source", "content");
    fs::create_directory(dir.Path("folder"));
    struct Case {
        std::wstring source, target;
    } cases[] = {
        {dir.WidePath("missing"), dir.WidePath("t1")},
        {dir.WidePath("folder"), dir.WidePath("t2")},            // not a file
        {dir.WidePath("source"), dir.WidePath("no/such/t3")},    // target folder missing
        {dir.WidePath("source"), dir.WidePath("folder")},        // target is a folder
        {dir.WidePath("source"), L""},
        {L"", dir.WidePath("t4")},
    };
    // Overwriting is allowed in these calls, so a failure cannot come from the rule against
    // existing targets.
    for (const Case& c : cases) EXPECT_FALSE(CopyFileChunked(c.source.c_str(), c.target.c_str(), true));
    EXPECT_FALSE(CopyFileChunked(nullptr, dir.WidePath("t5").c_str(), true));
    EXPECT_FALSE(CopyFileChunked(dir.WidePath("source").c_str(), nullptr, true));
    EXPECT_EQ(dir.EntryCount(), 2u);
}

TEST(CopyFileTest, UnreadableSourceFails) {
    // Root reads every file: the case runs as an ordinary user.
    test_support::RunUnprivileged([] {
        TempFolder dir;
        dir.WriteFile("source", "secret");
        fs::permissions(dir.Path("source"), fs::perms::none);
        EXPECT_FALSE(CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("copy").c_str(), true));
        EXPECT_FALSE(dir.Exists("copy"));
    });
}

// A write that fails half-way (here: the file-size limit) must report failure and leave the
// previous target as it was, with no partial file beside it.
TEST(CopyFileTest, WriteFailureHalfWayKeepsThePreviousTarget) {
    TempFolder dir;
    const size_t MiB = 1024 * 1024;
    // The source is written before the limit is lowered, since its 20 MiB would exceed it as well.
    dir.WriteFile("source", RandomBytes(20 * MiB, 3));
    dir.WriteFile("target", "previous content");

    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when ignored, it lets the write fail with EFBIG, which
    // the copy can report.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, as an ordinary process may raise it again up to the hard
    // one. At 1 MiB it is hit within the first 16 MiB chunk.
    small.rlim_cur = 1 * MiB;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("target").c_str(), true);
    const bool copiedNew = CopyFileChunked(dir.WidePath("source").c_str(), dir.WidePath("fresh").c_str(), false);
    // The limit applies to the whole process, so it is restored before the checks run, and before
    // the signal gets its old handler back.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(copied);
    EXPECT_FALSE(copiedNew);
    EXPECT_EQ(dir.ReadFile("target"), "previous content");
    EXPECT_FALSE(dir.Exists("fresh"));
    EXPECT_EQ(dir.EntryCount(), 2u);
}

// ---- deleting folder trees ----

void MakeTree(const TempFolder& dir, const std::string& root) {
    // The tree holds nested folders, an empty one, a hidden file and a name with blanks, quotes
    // and non-ASCII bytes, so a deletion that skips one of these kinds leaves something behind.
    fs::create_directories(dir.Path(root + "/sub/deeper"));
    fs::create_directories(dir.Path(root + "/empty"));
    dir.WriteFile(root + "/a.txt", "a");
    dir.WriteFile(root + "/.hidden", "h");
    dir.WriteFile(root + "/sub/\xC3\xBC b \"q\".jpg", "b");
    dir.WriteFile(root + "/sub/deeper/c", "c");
}

TEST(DeleteFolderTreeTest, EmptiesOrRemovesTheFolder) {
    TempFolder dir;
    MakeTree(dir, "keep");
    DeleteFolderTree(dir.WidePath("keep").c_str(), false);
    EXPECT_TRUE(fs::is_directory(dir.Path("keep")));
    EXPECT_TRUE(fs::is_empty(dir.Path("keep")));

    MakeTree(dir, "remove");
    DeleteFolderTree(dir.WidePath("remove").c_str(), true);
    EXPECT_FALSE(dir.Exists("remove"));
}

TEST(DeleteFolderTreeTest, SymbolicLinksInsideAreDeletedNotFollowed) {
    TempFolder dir;
    MakeTree(dir, "outside");
    MakeTree(dir, "tree");
    // Following this link would empty "outside". The dangling one below looks missing to a check
    // that follows links, and if skipped for that reason it would keep the tree from being
    // removed.
    fs::create_directory_symlink(dir.Path("outside"), dir.Path("tree/link to folder"));
    fs::create_symlink(dir.Path("outside/a.txt"), dir.Path("tree/sub/link to file"));
    fs::create_symlink(dir.Path("nowhere"), dir.Path("tree/dangling"));

    DeleteFolderTree(dir.WidePath("tree").c_str(), true);
    EXPECT_FALSE(dir.Exists("tree"));
    EXPECT_EQ(dir.ReadFile("outside/a.txt"), "a");
    EXPECT_EQ(dir.ReadFile("outside/sub/deeper/c"), "c");
}

TEST(DeleteFolderTreeTest, FolderPathThatIsALink) {
    TempFolder dir;
    MakeTree(dir, "target");
    fs::create_directory_symlink(dir.Path("target"), dir.Path("link"));

    // Removing the folder itself removes only the link.
    DeleteFolderTree(dir.WidePath("link").c_str(), true);
    EXPECT_FALSE(dir.Exists("link"));
    EXPECT_EQ(dir.ReadFile("target/sub/deeper/c"), "c");

    // Emptying it empties the folder it names (a cache folder may be a link).
    fs::create_directory_symlink(dir.Path("target"), dir.Path("link"));
    DeleteFolderTree(dir.WidePath("link").c_str(), false);
    EXPECT_TRUE(fs::is_symlink(dir.Path("link")));
    EXPECT_TRUE(fs::is_empty(dir.Path("target")));
}

TEST(DeleteFolderTreeTest, AnythingButAFolderIsLeftAlone) {
    TempFolder dir;
    dir.WriteFile("file", "x");
    fs::create_symlink(dir.Path("file"), dir.Path("file link"));
    // Even with the removal flag set, a file and a link to a file stay. Missing, null and empty
    // paths have to return without harm to either.
    DeleteFolderTree(dir.WidePath("file").c_str(), true);
    DeleteFolderTree(dir.WidePath("file link").c_str(), true);
    DeleteFolderTree(dir.WidePath("missing").c_str(), true);
    DeleteFolderTree(nullptr, true);
    DeleteFolderTree(L"", true);
    EXPECT_EQ(dir.ReadFile("file"), "x");
    EXPECT_TRUE(fs::is_symlink(dir.Path("file link")));
}

}  // namespace
