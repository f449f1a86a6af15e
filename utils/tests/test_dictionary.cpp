/*
 * Checks how the lines of a UTF-16 dictionary file turn into keys and texts, and how such texts
 * are filled in as printf-like formats. Several tests build file bytes with Utf16File, pass them
 * through Load into a dictionary of their own and compare the result of Lookup; others write files
 * into a TempFolder to test paths and loading order. GlobalInstance goes through the static
 * functions, so the entry it loads stays in the shared dictionary for the rest of the run. The
 * TextFormatTest cases need no dictionary and call the formatting functions directly.
 */
#include "utils/dictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "utils/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using localization::dictionary;

// The bytes of a dictionary file: FF FE, then the text in UTF-16LE.
std::string Utf16File(const std::wstring& text, const std::string& bom = "\xFF\xFE") {
    std::string bytes = bom;
    auto unit = [&bytes](char32_t u) {
        // The low byte goes first: U+00FC becomes FC 00.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    };
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        // Where wchar_t has 32 bits, as on Linux, one element can hold a character beyond the
        // 16-bit range and has to be split into two units. U+1F600 less 0x10000 is 0xF600; its
        // upper bits give 0xD83D and its lower ten bits 0xDE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // A surrogate already in the text passes through unchanged, which the malformed-file
            // test uses to write unpaired ones.
            unit(c);
        }
    }
    return bytes;
}

void Load(dictionary& dict, const std::wstring& text) {
    const std::string bytes = Utf16File(text);
    // The size goes along because ASCII text in UTF-16 has a zero in every second byte, so the
    // data cannot be ended by a zero.
    dict.LoadFromBytes(bytes.data(), bytes.size());
}

std::wstring Lookup(const dictionary& dict, const wchar_t* key) {
    const wchar_t* text = dict.Lookup(key);
    // Building a wstring from a null pointer is undefined, so null becomes a visible marker that
    // shows up in a failed comparison.
    return text ? text : L"<null>";
}

TEST(DictionaryTest, LineForms) {
    // A row holds a line, the key that must find it and the text returned. A well-formed line
    // loses its outer quotes, an escaped quote loses its backslash and %@ becomes %s, so "%@ of
    // %@" is read as "%s of %s". Unescaped quotes inside the text stay.
    struct Case {
        std::wstring line;
        std::wstring key;
        std::wstring text;
    } cases[] = {
        {L"\"IDS_A\"=\"Hello \\\"%@\\\"\"", L"IDS_A", L"Hello \"%s\""},
        {L"\"IDS_SPACED\" = \"with blanks\" ", L"IDS_SPACED", L"with blanks"},
        {L"\"IDS_EQ\"=\"a=b\"", L"IDS_EQ", L"a=b"},
        {L"\"IDS_TWO\"=\"%@ of %@\"", L"IDS_TWO", L"%s of %s"},
        {L"\"IDS_UNICODE\"=\"Gr\u00FC\u00DFe \U0001F600\"", L"IDS_UNICODE", L"Gr\u00FC\u00DFe \U0001F600"},
        {L"\"IDS_INNER\"=\"say \"hi\" now\"", L"IDS_INNER", L"say \"hi\" now"},
        // The text part fails to unquote: the whole line is the key, the raw part the text.
        {L"\"IDS_B\"=\"\"", L"\"IDS_B\"=\"\"", L"\"\""},
        {L"\"IDS_C\"=no quotes", L"\"IDS_C\"=no quotes", L"no quotes"},
        {L"\"IDS_D\"=\"lone", L"\"IDS_D\"=\"lone", L"\"lone"},
        {L"IDS_E=\"unquoted key\"", L"IDS_E=\"unquoted key\"", L"\"unquoted key\""},
        {L"\"IDS_F\"=", L"\"IDS_F\"=", L""},
        // No equals sign: the line is a key with an empty text.
        {L"\"IDS_G\" \"text\"", L"\"IDS_G\" \"text\"", L""},
        {L"=", L"=", L""},
    };
    for (const Case& c : cases) {
        dictionary dict;
        Load(dict, c.line + L"\r\n");
        EXPECT_EQ(Lookup(dict, c.key.c_str()), c.text) << c.line;
    }
}

TEST(DictionaryTest, FailedUnquoteLeavesTheShortKeyUnknown) {
    dictionary dict;
    Load(dict, L"\"IDS_B\"=\"\"\r\n");
    const wchar_t* key = L"IDS_B";
    // Both sides are pointers, so this compares addresses: an unknown key comes back as the very
    // pointer passed in.
    EXPECT_EQ(dict.Lookup(key), key);
}

TEST(DictionaryTest, LineBreaksAndEscapes) {
    dictionary dict;
    // CR, LF and CRLF end a line in any mix, and blank lines add nothing. The doubled backslashes
    // put a backslash and a letter into the file, which the lookup returns as a real line break.
    Load(dict, L"\r\n\r\n\"IDS_1\"=\"one\\ntwo\"\n\n\r\r\"IDS_2\"=\"a\\r\\nb\"\r\"IDS_3\"=\"last, no line end\"");
    EXPECT_EQ(Lookup(dict, L"IDS_1"), L"one\ntwo");
    EXPECT_EQ(Lookup(dict, L"IDS_1"), L"one\ntwo");  // a second lookup gives the same
    EXPECT_EQ(Lookup(dict, L"IDS_2"), L"a\r\nb");
    EXPECT_EQ(Lookup(dict, L"IDS_3"), L"last, no line end");
}

TEST(DictionaryTest, MissingEmptyAndNullKeys) {
    dictionary dict;
    Load(dict, L"\"IDS_EMPTY\"=\"\"x\r\n\"IDS_BLANK\"=\" \"\r\n");
    const wchar_t* unknown = L"IDS_UNKNOWN";
    EXPECT_EQ(dict.Lookup(unknown), unknown);  // the very pointer passed
    // Empty and null keys give null, unlike an unknown key, which gives itself.
    EXPECT_EQ(dict.Lookup(L""), nullptr);
    EXPECT_EQ(dict.Lookup(nullptr), nullptr);
    const wchar_t* blank = dict.Lookup(L"IDS_BLANK");
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(blank, L" ");

    dictionary noText;
    Load(noText, L"IDS_NOTEXT\r\n");
    const wchar_t* empty = noText.Lookup(L"IDS_NOTEXT");
    ASSERT_NE(empty, nullptr);  // an empty text is an empty string, not null
    EXPECT_STREQ(empty, L"");
}

TEST(DictionaryTest, LaterFilesWin) {
    TempFolder dir;
    dir.WriteFile("en_core.dic", Utf16File(L"\"IDS_X\"=\"first\"\r\n\"IDS_ONLY_FIRST\"=\"kept\"\r\n"));
    dir.WriteFile("core.dic", Utf16File(L"\"IDS_X\"=\"second\"\r\n\"IDS_X\"=\"third\"\r\n"));
    dictionary dict;
    EXPECT_TRUE(dict.Load(dir.WidePath("en_core.dic").c_str()));
    // Loading adds to what is there. IDS_X goes from "first" to "second" to "third", as a later
    // line also wins within a file, while a key missing from the second file keeps its text.
    EXPECT_TRUE(dict.Load(dir.WidePath("core.dic").c_str()));
    EXPECT_EQ(Lookup(dict, L"IDS_X"), L"third");
    EXPECT_EQ(Lookup(dict, L"IDS_ONLY_FIRST"), L"kept");
}

TEST(DictionaryTest, FileResults) {
    TempFolder dir;
    dir.WriteFile("bom only.dic", "\xFF\xFE");
    dir.WriteFile("empty.dic", "");
    fs::create_directory(dir.Path("folder.dic"));
    // The result tells whether the path could be opened, not whether it gave any entries: an empty
    // file and even a folder count as loaded.
    struct Case {
        std::wstring path;
        bool result;
    } cases[] = {
        {dir.WidePath("bom only.dic"), true},
        {dir.WidePath("empty.dic"), true},
        {dir.WidePath("folder.dic"), true},  // readable, but nothing to read
        {dir.WidePath("missing.dic"), false},
        {L"", false},
    };
    for (const Case& c : cases) {
        dictionary dict;
        EXPECT_EQ(dict.Load(c.path.c_str()), c.result);
        const wchar_t* key = L"IDS_ANY";
        EXPECT_EQ(dict.Lookup(key), key);
    }
    dictionary dict;
    EXPECT_FALSE(dict.Load(nullptr));
}

// Hostile or broken files add odd keys at worst; they never crash.
TEST(DictionaryTest, MalformedFilesDoNotCrash) {
    std::string garbage;
    // The low byte of 7919 is 0xEF, which is odd, so the products run through all 256 byte values
    // before they repeat. The garbage is the same in every run.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    // The first two entries are used again by index below, so new ones belong after them. The
    // explicit length 4 is needed because that literal contains a zero byte, at which the string
    // would otherwise end.
    std::vector<std::string> files = {
        Utf16File(L"\"IDS_ODD\"=\"odd\"") + "X",                      // odd byte count
        Utf16File(L"\"IDS_NOBOM\"=\"x\"", ""),                         // no BOM: first character lost
        garbage,
        Utf16File(L"\"\r\n\"\"\r\n\"=\"\r\n\\\"\r\n%@\r\n\\n\\r\\"),  // lone quotes and escapes
        Utf16File(std::wstring(1, static_cast<wchar_t>(0xD800)) + L"\"IDS_S\"=\"" +
                  static_cast<wchar_t>(0xDC00) + L"\""),
        std::string("\xFF\xFE\x00\xD8", 4),                             // a lone surrogate at the end
        std::string("\xFF", 1),
        std::string(),
    };
    for (const std::string& bytes : files) {
        dictionary dict;
        dict.LoadFromBytes(bytes.data(), bytes.size());
        const wchar_t* key = L"IDS_NOT_THERE";
        EXPECT_EQ(dict.Lookup(key), key);
    }
    dictionary odd;
    odd.LoadFromBytes(files[0].data(), files[0].size());
    // The stray last byte is half a unit and must not spoil the entry before it.
    EXPECT_EQ(Lookup(odd, L"IDS_ODD"), L"odd");
    dictionary noBom;
    noBom.LoadFromBytes(files[1].data(), files[1].size());
    const wchar_t* key = L"IDS_NOBOM";
    EXPECT_EQ(noBom.Lookup(key), key);  // the skipped first quote spoilt the key
}

TEST(DictionaryTest, ConcurrentFirstLookups) {
    dictionary dict;
    std::wstring file;
    for (int i = 0; i < 200; ++i) file += L"\"IDS_" + std::to_wstring(i) + L"\"=\"line\\nbreak " + std::to_wstring(i) + L"\"\r\n";
    Load(dict, file);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // No lookup was made before the threads start, and all eight ask for the same 200 keys in
        // the same order, so several may be first at a key together.
        threads.emplace_back([&dict, &wrong] {
            for (int i = 0; i < 200; ++i) {
                const std::wstring key = L"IDS_" + std::to_wstring(i);
                if (Lookup(dict, key.c_str()) != L"line\nbreak " + std::to_wstring(i)) ++wrong;
            }
        });
    }
    // The threads use dict and wrong by reference, so they must end before the count is read and
    // the locals go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(DictionaryTest, GlobalInstance) {
    TempFolder dir;
    dir.WriteFile("app.dic", Utf16File(L"\"IDS_GLOBAL_TEST\"=\"Global %@\"\r\n"));
    EXPECT_TRUE(dictionary::LoadDictionaryFile(dir.WidePath("app.dic").c_str()));
    EXPECT_STREQ(dictionary::LookupText(L"IDS_GLOBAL_TEST"), L"Global %s");
    EXPECT_EQ(&dictionary::Global(), &dictionary::Global());
    EXPECT_EQ(dictionary::LookupFormat(L"IDS_GLOBAL_TEST", {L"text"}), L"Global text");
    // An unknown key comes back as its own text and is then filled like any format, so its %s
    // becomes x.
    EXPECT_EQ(dictionary::LookupFormat(L"IDS_NOT_THERE_%s", {L"x"}), L"IDS_NOT_THERE_x");
    EXPECT_EQ(dictionary::LookupFormat(nullptr, {L"x"}), L"");
}

// Translated texts are outside input: whatever they hold, only the conversions that match
// the passed arguments are filled, and nothing reads or writes past them.
TEST(TextFormatTest, FillsOnlyMatchingConversions) {
    using localization::FormatText;
    const std::wstring name = L"photo.jpg";
    // Unsupported conversions such as %n or %p are copied and use up no argument, so in "%n%s" the
    // name still reaches %s. Once the arguments run out, the rest is copied as well. A width is
    // honoured up to a limit: %12s puts three blanks before the nine characters of photo.jpg,
    // while %99999d is left as written.
    struct Case {
        std::wstring format;
        std::wstring expected;
    } texts[] = {
        // one text argument
        {L"Open %s?", L"Open photo.jpg?"},
        {L"%s%s%s", L"photo.jpg%s%s"},
        {L"[%12s][%-12s][%.5s]", L"[   photo.jpg][%-12s][%.5s]"},
        {L"%n%s", L"%nphoto.jpg"},  // never a write through %n
        {L"%p %s", L"%p photo.jpg"},
        {L"%*s|%s", L"%*s|photo.jpg"},
        {L"%1$s", L"%1$s"},
        {L"%d files", L"%d files"},  // the argument is a text: printed as written
        {L"100%% of %ls", L"100% of photo.jpg"},
        {L"no placeholder", L"no placeholder"},  // fewer conversions than arguments
        {L"trailing %", L"trailing %"},
        {L"%", L"%"},
        {L"%99999d %s", L"%99999d photo.jpg"},
        {L"%.999s", L"%.999s"},
    };
    for (const Case& c : texts) EXPECT_EQ(FormatText(c.format, {name}), c.expected) << c.format;

    // A supported conversion of the wrong kind is copied too, but it uses up its argument. In "%s
    // %s %s %s" the first two meet 3 and 12, the third gets the name and the fourth meets the
    // number 25.0.
    const Case mixed[] = {
        {L"%d of %d: %s (%.1f%%)", L"3 of 12: photo.jpg (25.0%)"},
        {L"%05d|%-4d|%+d|%x|%X|%o|%lld|%hhu", L"00003|12  |%+d|%x|%X|%o|%lld|%hhu"},
        {L"%s %s %s %s", L"%s %s photo.jpg %s"},
        {L"%f %e %g", L"%f %e %g"},
        {L"%99d", std::wstring(98, L' ') + L"3"},
    };
    for (const Case& c : mixed) EXPECT_EQ(FormatText(c.format, {3, 12, name, 0.25 * 100}), c.expected) << c.format;

    EXPECT_EQ(FormatText(L"%+d %x %X %o %c %i", {7, 255, 255, 8, L'\u00e9', -4}), L"+7 ff FF 10 \u00e9 -4");
    // With %d the unsigned argument keeps its value, where a signed reading would print -1; %u
    // turns -1 into 2 to the power of 64, less 1.
    EXPECT_EQ(FormatText(L"%d %u", {uint64_t{18446744073709551615u}, -1}), L"18446744073709551615 18446744073709551615");
    EXPECT_EQ(FormatText(L"%c|%c", {0, 0xD800}), L"%c|%c");  // no character for these
    EXPECT_EQ(FormatText(L"%.2f %8.3e %g %G %a", {3.14159, 1234.56, 1e-5, 1e20, 1.0}), L"3.14 1.235e+03 1e-05 1E+20 0x1p+0");
    // A minus sign, 309 digits, the point and 99 decimals make 410 characters.
    EXPECT_EQ(FormatText(L"%99.99f", {-1.7976931348623157e308}).size(), 410u);  // the largest field there is
    EXPECT_EQ(FormatText(L"%f %s", {std::nan(""), L"x"}), L"nan x");
}

TEST(TextFormatTest, ListsTheConversionsItFills) {
    using localization::FormatKind;
    // The list is in text order and leaves out what FormatText copies or reduces: the double
    // percent sign, %n, the oversized width and the lone percent sign at the end.
    EXPECT_EQ(localization::ListConversions(L"%d of %s, 50%% at %.1f%n %99999d %"),
              (std::vector<FormatKind>{FormatKind::kInteger, FormatKind::kText, FormatKind::kFloat}));
    EXPECT_TRUE(localization::ListConversions(L"no placeholders").empty());
}

}  // namespace
