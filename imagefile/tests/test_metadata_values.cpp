/*
 * Covers the rules that bring metadata values into one fixed form: the editable text items with
 * their line break, list and keyword rules, and the capture time, which is parsed, compared,
 * shifted and formatted. The capture time tests run in the Berlin time zone set by their fixture,
 * since a time without a zone is read as local time and its UTC value depends on that setting.
 * Expected moments are file times in UTC. Many cases put a marker value into the output first, to
 * see whether a failing call clears it or leaves it alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imagefile/capture_time.h"
#include "imagefile/image_file.h"
#include "imagefile/metadata_item.h"
#include "platform/base/file_time.h"
#include "utils/text_functions.h"
#include "zone_fixture.h"

using namespace ImageFile;

namespace {

using CaptureTimeTest = BerlinTimeZone;

// FormatCaptureTime writes into its argument. Starting from an empty string makes a time that
// cannot be formatted come back as "".
std::string Formatted(const METADATA_CAPTIME& capTime) {
    std::string text;
    FormatCaptureTime(text, capTime);
    return text;
}

// ---- text values ----

TEST(MetadataItemValueTest, LineBreakRules) {
    MetadataItemString multi(true);
    // A lone \n becomes \r\n, an existing \r\n is not doubled, and a lone \r stays as it is.
    multi.SetText(L"one\ntwo\r\nthree\rfour");
    EXPECT_EQ(multi.text, L"one\r\ntwo\r\nthree\rfour");
    MetadataItemString single(false);
    // Without line breaks allowed, \n and \r\n each turn into one blank; the pair does not give
    // two. The lone \r is left alone here too.
    single.SetText(std::wstring(L"one\ntwo\r\nthree\rfour"));
    EXPECT_EQ(single.text, L"one two three\rfour");
    // The replacement works on the characters alone; no text of the user's is special.
    multi.SetText(L"a<NEWLINE>b");
    EXPECT_EQ(multi.text, L"a<NEWLINE>b");
    // A null pointer empties the item instead of keeping its previous text.
    single.SetText(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(single.text, L"");
    EXPECT_STREQ(multi.GetText(), L"a<NEWLINE>b");
}

TEST(MetadataItemValueTest, CopyAndEquals) {
    MetadataItemString a(true), b(false);
    a.SetText(L"x");
    b.SetText(L"x");
    EXPECT_FALSE(a.Equals(b));  // multi-line differs
    // Copy takes over the multi-line flag along with the text, which is why the two items compare
    // equal only afterwards.
    b.Copy(a);
    EXPECT_TRUE(b.multiLine);
    EXPECT_TRUE(a.Equals(b));
    MetadataItemStringList list;
    list.SetText(L"x");
    EXPECT_FALSE(list.Equals(MetadataItemString(false)));
    MetadataItemStringList other;
    other.Copy(list);
    EXPECT_TRUE(other.Equals(list));
    // Clear empties the text but leaves the kind, so the item can still be used as a list.
    other.Clear();
    EXPECT_EQ(other.text, L"");
    EXPECT_EQ(other.kind, METADATA_VALUE_LIST);
    // The base class stores no text in SetText; only the derived items do.
    MetadataItemValue base(METADATA_VALUE_STRING);
    base.SetText(L"ignored");
    EXPECT_EQ(base.text, L"");
}

// Full-width comma and semicolon, ideographic comma and full stop are separators just like their
// ASCII forms, and each becomes ", ". Empty items are dropped at both ends but kept in the middle:
// "d,,e" becomes "d, , e". A tab is a blank, while a line break is a separator, with \r\n counting
// once. So ";\r\n" is two separators and leaves one empty item between b and c.
TEST(MetadataItemValueTest, NormalizeListText) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L";a\uFF1Bb\uFF0Cc\u3001 d,,e", L"a, b, c, d, , e"},
        {L"a\tb;\r\nc\nd", L"a b, , c, d"},
        {L"  a    b  ", L"a b"},
        {L", ,a, ,", L"a"},
        {L"x\u3002y", L"x, y"},
        // Blanks on either side of a separator go.
        {L"a , b", L"a, b"},
        {L"x ;y", L"x, y"},
        {L"a  ,  ,\t, b", L"a, , , b"},
        {L",,, ", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        // The function works in place, so each row is copied before the call.
        std::wstring text = c.in;
        NormalizeListText(text);
        // A narrow stream cannot print wide text, so only the address goes into the message; the
        // differing texts are shown by EXPECT_EQ itself.
        EXPECT_EQ(text, c.out) << static_cast<const void*>(c.in);
    }
}

TEST(MetadataItemValueTest, ListValueTurnsLineBreaksIntoBlanks) {
    MetadataItemStringList list;
    // NormalizeListText alone would split at the line break. The list item makes it a blank first,
    // so "Ann Smith Bob" stays one entry and only the semicolon separates.
    list.SetText(L"Ann Smith\nBob; Carl");
    EXPECT_EQ(list.text, L"Ann Smith Bob, Carl");
}

TEST(MetadataItemValueTest, KeywordsAreMergedAndSortedNaturally) {
    MetadataItemKeywords keywords;
    // Entries that differ only in case are merged, and the later spelling stays: "tree" replaces
    // "Tree". Natural order compares digits as numbers, so Apple2 comes before apple10, and case
    // does not affect the order.
    keywords.SetText(L"Tree, apple, tree, Apple2, apple10");
    EXPECT_EQ(keywords.text, L"apple, Apple2, apple10, tree");
    // A line break is a blank here, not a separator.
    keywords.SetText(L"b;A\nb 2, ,a");
    // Unlike in a plain list, the empty item between the commas disappears, and "A b 2" sorts
    // between "a" and "b".
    EXPECT_EQ(keywords.text, L"a, A b 2, b");
    keywords.SetText(L"");
    EXPECT_EQ(keywords.text, L"");
    // A blank before the separator does not make a second keyword.
    keywords.SetText(L"tree , Tree");
    EXPECT_EQ(keywords.text, L"Tree");
    keywords.SetText(L"sky ;tree ,Sky");
    EXPECT_EQ(keywords.text, L"Sky, tree");
}

// Random texts from the characters the rules treat specially: normalising again
// changes nothing, items are separated by exactly ", ", and keywords hold no two
// entries that differ only in case or blanks.
TEST(MetadataItemValueTest, NormalisingTwiceChangesNothing) {
    // The blank is listed twice, so it is drawn in 2 of 16 cases and runs of blanks next to
    // separators come up more often.
    const wchar_t alphabet[] = {L'a', L'B', L'b', L'1', L'0', L' ', L' ', L',', L';', L'\t', L'\r',
                                L'\n', 0xFF0C, 0xFF1B, 0x3001, 0x3002};
    // The fixed seed repeats the same inputs on every run with the same standard library, so the
    // round number in a failure message is enough to find the input again.
    std::mt19937 random(20240517);
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 5000; ++round) {
        std::wstring input;
        for (int n = length(random); n > 0; --n) input += alphabet[pick(random)];

        std::wstring once = input;
        NormalizeListText(once);
        std::wstring twice = once;
        NormalizeListText(twice);
        ASSERT_EQ(twice, once) << round;
        ASSERT_EQ(once.find(L"  "), std::wstring::npos) << round;
        // Items between the ", " separators: no blank at either end, no comma inside; an
        // empty one (", , ") only between two others.
        std::vector<std::wstring> items;
        // In the last pass the separator is npos, and substr then takes everything to the end
        // before the loop stops. "a, , b" gives "a", "" and "b"; an empty text gives one empty
        // item.
        for (size_t start = 0;;) {
            const size_t separator = once.find(L", ", start);
            items.push_back(once.substr(start, separator - start));
            if (separator == std::wstring::npos) break;
            start = separator + 2;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const std::wstring& item = items[i];
            ASSERT_EQ(item.find(L','), std::wstring::npos) << round;
            if (item.empty()) {
                // The exception for an empty text is needed because the split above still returns
                // one empty item for it.
                ASSERT_TRUE(once.empty() || (i > 0 && i + 1 < items.size())) << round;
            } else {
                ASSERT_NE(item.front(), L' ') << round;
                ASSERT_NE(item.back(), L' ') << round;
            }
        }

        MetadataItemKeywords keywords;
        // The keywords get the raw input and not the normalised text, so their own handling of
        // line breaks is tested as well.
        keywords.SetText(input);
        // This has to be a copy, because the next SetText overwrites keywords.text.
        const std::wstring first = keywords.text;
        keywords.SetText(first);
        ASSERT_EQ(keywords.text, first) << round;
        std::vector<std::wstring> entries;
        SplitString(entries, first.c_str(), L", ");
        // Entries have no blank at either end, so two that look the same would share
        // their lower-case form.
        std::set<std::wstring> keys;
        // Taken by value, since the loop lowers the characters for the comparison and the split
        // entries should stay as they are.
        for (std::wstring entry : entries) {
            ASSERT_FALSE(entry.empty()) << round;
            ASSERT_NE(entry.front(), L' ') << round;
            ASSERT_NE(entry.back(), L' ') << round;
            for (wchar_t& c : entry) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
            keys.insert(entry);
        }
        // The set drops equal keys, so a smaller size means that two keywords differed only in
        // case.
        ASSERT_EQ(keys.size(), entries.size()) << round;
    }
}

// ---- capture time ----

TEST_F(CaptureTimeTest, ParseForms) {
    // The zone is in minutes, so +05:30 is 330. Without a zone the Berlin offset of that date
    // applies: 14:03:09 is 12:03:09 UTC in May but 13:03:09 in January, and midnight on 17 May is
    // 22:00 on the 16th. Missing time groups count as zero. An offset beyond the limits, such as
    // +14:30 or +15:00, is ignored and the time is then read as local, while -12:00 is still
    // accepted.
    struct Case {
        const char* text;
        const char* formatted;
        bool hasZone;
        int zone;
        uint64_t utc;
    } cases[] = {
        {"2024:05:17 14:03:09", "2024-05-17 14:03:09", false, 0, UtcFileTime(2024, 5, 17, 12, 3, 9)},
        {"2024:01:17 14:03:09", "2024-01-17 14:03:09", false, 0, UtcFileTime(2024, 1, 17, 13, 3, 9)},
        {"2024:05:17 14:03:09.25+05:30", "2024-05-17 14:03:09.250+05:30", true, 330,
         UtcFileTime(2024, 5, 17, 8, 33, 9, 250)},
        {"20240517 140309+0200", "2024-05-17 14:03:09+02:00", true, 120, UtcFileTime(2024, 5, 17, 12, 3, 9)},
        {"2024-05-17T14:03:09-05:00", "2024-05-17 14:03:09-05:00", true, -300,
         UtcFileTime(2024, 5, 17, 19, 3, 9)},
        {"2024-05-17", "2024-05-17 00:00:00", false, 0, UtcFileTime(2024, 5, 16, 22, 0, 0)},
        {"2024-05-17 14", "2024-05-17 14:00:00", false, 0, UtcFileTime(2024, 5, 17, 12, 0, 0)},
        {"2024:05:17 14:03:09+15:00", "2024-05-17 14:03:09", false, 0, UtcFileTime(2024, 5, 17, 12, 3, 9)},
        {"2024:05:17 14:03:09+14:30", "2024-05-17 14:03:09", false, 0, UtcFileTime(2024, 5, 17, 12, 3, 9)},
        {"2024:05:17 14:03:09-12:00", "2024-05-17 14:03:09-12:00", true, -720,
         UtcFileTime(2024, 5, 18, 2, 3, 9)},
        {"2024:05:17 14:03:09+02", "2024-05-17 14:03:09+02:00", true, 120, UtcFileTime(2024, 5, 17, 12, 3, 9)},
        // Without seconds (XMP allows it): the sign starts the zone, it holds no seconds.
        {"2019-03-08T12:30-05:00", "2019-03-08 12:30:00-05:00", true, -300, UtcFileTime(2019, 3, 8, 17, 30)},
        {"2019:03:08 12:30+01:00", "2019-03-08 12:30:00+01:00", true, 60, UtcFileTime(2019, 3, 8, 11, 30)},
        {"2019-03-08T12-0500", "2019-03-08 12:00:00-05:00", true, -300, UtcFileTime(2019, 3, 8, 17, 0)},
        {"2019-03-08T12:30", "2019-03-08 12:30:00", false, 0, UtcFileTime(2019, 3, 8, 11, 30)},
    };
    for (const Case& c : cases) {
        METADATA_CAPTIME capTime{};
        ASSERT_TRUE(ParseCaptureTime(capTime, c.text)) << c.text;
        EXPECT_EQ(capTime.hasZone, c.hasZone) << c.text;
        // Without hasZone the zone field has no meaning, so its content is not checked.
        if (c.hasZone) {
            EXPECT_EQ(capTime.zone, c.zone) << c.text;
        }
        EXPECT_EQ(capTime.utc, c.utc) << c.text;
        EXPECT_EQ(Formatted(capTime), c.formatted) << c.text;
    }
}

TEST_F(CaptureTimeTest, ParseFailures) {
    // Out of the calendar are month 13, 30 February and 40 May. The groups need their full width,
    // so "24:05:17" and "2024:5:17" fail as well. The year 1600 lies before 1601, where file times
    // begin.
    for (const char* text : {"2024:13:01 10:00:00", "2024:02:30", "2024:05:40", "24:05:17", "2024:5:17",
                             "", "no date", "1600:01:01"}) {
        METADATA_CAPTIME capTime{};
        // The marker shows that a failed parse resets the moment to 0, so a caller does not keep
        // an older one by accident.
        capTime.utc = 1;
        EXPECT_FALSE(ParseCaptureTime(capTime, text)) << text;
        EXPECT_EQ(capTime.utc, 0u) << text;
    }
    METADATA_CAPTIME capTime{};
    EXPECT_FALSE(ParseCaptureTime(capTime, nullptr));
    // A time group with a non-digit stops the parse where it is.
    ASSERT_TRUE(ParseCaptureTime(capTime, "2024:05:17 1x:00:00"));
    // The date before it was complete, so the parse still succeeds; the broken hour counts as
    // missing and not as 1.
    EXPECT_EQ(capTime.local.wHour, 0);
}

TEST_F(CaptureTimeTest, FractionsRoundHalfToEven) {
    struct Case {
        const char* fraction;
        int ms;
    } cases[] = {
        {"0005", 0}, {"0015", 2}, {"5", 500}, {"25", 250}, {"1235", 124}, {"1245", 124},
        {"123456789", 123}, {"1234567891234", 123}, {"9996", 999},
    };
    for (const Case& c : cases) {
        METADATA_CAPTIME capTime{};
        // The zone after the digits shows that the whole fraction is consumed, even when it has
        // more digits than are used. "9996" would round to 1000 ms and stays at 999, so the second
        // is not carried over.
        const std::string text = std::string("2024:05:17 10:00:00.") + c.fraction + "+00:00";
        ASSERT_TRUE(ParseCaptureTime(capTime, text.c_str())) << c.fraction;
        EXPECT_EQ(capTime.local.wMilliseconds, c.ms) << c.fraction;
        EXPECT_EQ(capTime.zone, 0) << c.fraction;
        // An offset of zero is still a zone, which is why the flag exists next to the number.
        EXPECT_TRUE(capTime.hasZone) << c.fraction;
    }
    METADATA_CAPTIME capTime{};
    ASSERT_TRUE(ParseCaptureTime(capTime, "2024:05:17 10:00:00.x"));
    EXPECT_EQ(capTime.local.wMilliseconds, 0);
}

TEST_F(CaptureTimeTest, ParseParts) {
    METADATA_CAPTIME capTime{};
    // The three arguments are date with time, fraction without its dot, and zone, as three
    // separate texts. Null and "" both mean that a part is absent; without the first one there is
    // no time, whatever the others hold.
    ASSERT_TRUE(ParseCaptureTimeParts(capTime, "2024:05:17 14:03:09", "25", "+02:00"));
    EXPECT_EQ(Formatted(capTime), "2024-05-17 14:03:09.250+02:00");
    ASSERT_TRUE(ParseCaptureTimeParts(capTime, "2024:05:17 14:03:09", nullptr, "-03:00"));
    EXPECT_EQ(Formatted(capTime), "2024-05-17 14:03:09-03:00");
    ASSERT_TRUE(ParseCaptureTimeParts(capTime, "2024:05:17 14:03:09", "", nullptr));
    EXPECT_FALSE(capTime.hasZone);
    EXPECT_FALSE(ParseCaptureTimeParts(capTime, "", "25", "+02:00"));
    EXPECT_FALSE(ParseCaptureTimeParts(capTime, nullptr, nullptr, nullptr));
}

TEST_F(CaptureTimeTest, FromFileTimeUsesTheOffsetOfThatMoment) {
    // Summer and winter instants must get their own offsets, whatever today's is.
    METADATA_CAPTIME summer{};
    ASSERT_TRUE(CaptureTimeFromFileTime(summer, UtcFileTime(2023, 7, 1, 10, 0, 0)));
    EXPECT_TRUE(summer.hasZone);
    EXPECT_EQ(summer.zone, 120);
    EXPECT_EQ(Formatted(summer), "2023-07-01 12:00:00+02:00");
    // Days count from Sunday as 0.
    EXPECT_EQ(summer.local.wDayOfWeek, 6);  // a Saturday

    METADATA_CAPTIME winter{};
    ASSERT_TRUE(CaptureTimeFromFileTime(winter, UtcFileTime(2023, 12, 24, 10, 0, 0, 500)));
    EXPECT_EQ(winter.zone, 60);
    EXPECT_EQ(Formatted(winter), "2023-12-24 11:00:00.500+01:00");

    METADATA_CAPTIME none{};
    // A file time of 0 means that there is none, and is not taken for the first moment of 1601.
    EXPECT_FALSE(CaptureTimeFromFileTime(none, 0));
    EXPECT_EQ(none.utc, 0u);
}

// A photo without a zone is proposed the offset its own moment had where it was taken,
// not the one in force today.
TEST_F(CaptureTimeTest, DefaultZoneIsTheOffsetOfTheCaptureMoment) {
    METADATA_CAPTIME july{};
    ASSERT_TRUE(ParseCaptureTime(july, "2023:07:14 12:00:00"));
    ASSERT_FALSE(july.hasZone);
    EXPECT_EQ(GetDefaultTimeZone(july), 120);
    METADATA_CAPTIME january{};
    ASSERT_TRUE(ParseCaptureTime(january, "2023:01:14 12:00:00"));
    EXPECT_EQ(GetDefaultTimeZone(january), 60);
    METADATA_CAPTIME zoned{};
    ASSERT_TRUE(ParseCaptureTime(zoned, "2023:07:14 12:00:00-05:00"));
    // A zone that came with the time goes before the Berlin offset, which would be 120 on that
    // day.
    EXPECT_EQ(GetDefaultTimeZone(zoned), -300);
    // No capture time at all: the offset in force now.
    int now = 0;
    // Seconds since 1970 are moved to the epoch of file times and then turned into ticks, because
    // ZoneOffsetAt expects a file time.
    const uint64_t today = (static_cast<uint64_t>(time(nullptr)) + platform::kFileTimeEpochSeconds) *
                           platform::kFileTimeTicksPerSecond;
    ASSERT_TRUE(platform::ZoneOffsetAt(today, now));
    EXPECT_EQ(GetDefaultTimeZone(METADATA_CAPTIME{}), now);
}

// Two capture times are the same when their fields are, whatever lies in the bytes
// between the fields; the zone counts only where there is one.
TEST_F(CaptureTimeTest, EqualityComparesTheFields) {
    const auto parsed = [](const char* text, unsigned char fill) {
        METADATA_CAPTIME capTime;
        // The pattern also fills the padding between the fields. They are then set one at a time,
        // since assigning the whole structure could overwrite the padding and with it the
        // difference under test.
        std::memset(&capTime, fill, sizeof(capTime));
        METADATA_CAPTIME read{};
        EXPECT_TRUE(ParseCaptureTime(read, text));
        capTime.local = read.local;
        capTime.hasZone = read.hasZone;
        capTime.zone = read.zone;
        capTime.utc = read.utc;
        return capTime;
    };
    const METADATA_CAPTIME a = parsed("2023:07:14 12:00:00.250+02:00", 0x00);
    EXPECT_TRUE(a == parsed("2023:07:14 12:00:00.250+02:00", 0xA5));
    EXPECT_FALSE(a != parsed("2023:07:14 12:00:00.250+02:00", 0x5A));
    METADATA_CAPTIME zoneless = parsed("2023:07:14 12:00:00", 0x00), other = zoneless;
    // The zone differs but hasZone is false on both sides, so the two must still be equal.
    other.zone = 777;  // not in force without a zone
    EXPECT_TRUE(zoneless == other);
    struct Case {
        const char* what;
        const char* text;
    } differing[] = {
        {"another millisecond", "2023:07:14 12:00:00.251+02:00"},
        {"another second", "2023:07:14 12:00:01.250+02:00"},
        {"another zone, same moment", "2023:07:14 13:00:00.250+03:00"},
        {"no zone", "2023:07:14 12:00:00.250"},
        {"another day", "2023:07:15 12:00:00.250+02:00"},
    };
    for (const Case& c : differing) EXPECT_FALSE(a == parsed(c.text, 0x00)) << c.what;
    EXPECT_FALSE(a == METADATA_CAPTIME{});
}

// Moves in time stop at both ends of what a capture time can hold, whatever their size.
TEST(CaptureTimeRangeTest, AddMinutesStaysInRange) {
    const uint64_t kMax = kMaxCaptureFileTime;
    const uint64_t minute = platform::kFileTimeTicksPerMinute;
    struct Case {
        uint64_t fileTime;
        int64_t minutes;
        bool ok;
        uint64_t result;
    } const cases[] = {
        {kMax, 0, true, kMax},
        {kMax - minute, 1, true, kMax},
        {kMax, 1, false, 0},
        {kMax, -1, true, kMax - minute},
        {minute, -1, true, 0},
        {0, -1, false, 0},
        {kMax + 1, 0, false, 0},
        {UINT64_MAX, -1, false, 0},
        {kMax, INT32_MAX, false, 0},
        {kMax, INT64_MAX, false, 0},
        {1, INT64_MIN, false, 0},
        {kMax, INT64_MIN / static_cast<int64_t>(minute), false, 0},
    };
    for (const Case& c : cases) {
        // On failure the output must stay untouched, so the marker 7 is expected back.
        uint64_t result = 7;
        EXPECT_EQ(AddMinutesToFileTime(c.fileTime, c.minutes, result), c.ok) << c.fileTime << " " << c.minutes;
        EXPECT_EQ(result, c.ok ? c.result : 7u) << c.fileTime << " " << c.minutes;
    }
    // The last moment is still a valid date; one tick later is not.
    SYSTEMTIME last{};
    ASSERT_TRUE(platform::FileTimeToSystemTime(kMax, last));
    EXPECT_EQ(last.wYear, 30827);
    EXPECT_EQ(last.wMonth, 12);
    EXPECT_EQ(last.wDay, 31);
    EXPECT_FALSE(platform::FileTimeToSystemTime(kMax + 1, last));
}

TEST_F(CaptureTimeTest, FileTimesAtTheEndOfTheRange) {
    const uint64_t kMax = kMaxCaptureFileTime;
    // Besides the values just past the end, these are all bits set and the top bit alone, which
    // would be negative if read as signed.
    for (uint64_t utc : {kMax, kMax + 1, UINT64_MAX, uint64_t{1} << 63}) {
        METADATA_CAPTIME capTime{};
        capTime.utc = 5;
        // Berlin is ahead of UTC: none of these has a local time that can be held.
        EXPECT_FALSE(CaptureTimeFromFileTime(capTime, utc)) << utc;
        EXPECT_EQ(capTime.utc, 0u) << utc;
    }
    METADATA_CAPTIME capTime{};
    // Berlin is one hour ahead in December, so a moment 60 minutes before the end is the latest
    // one whose local time still fits. It lands exactly on the last millisecond of the range.
    ASSERT_TRUE(CaptureTimeFromFileTime(capTime, kMax - 60 * platform::kFileTimeTicksPerMinute));
    EXPECT_EQ(Formatted(capTime), "30827-12-31 23:59:59.999+01:00");
}

TEST(CaptureTimeFormatTest, ZonesAndEmptyTime) {
    struct Case {
        int zone;
        const char* text;
    } cases[] = {
        {0, "+00:00"}, {120, "+02:00"}, {-330, "-05:30"}, {900, "+14:00"}, {-800, "-12:00"}, {45, "+00:45"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatTimeZone(text, c.zone);
        EXPECT_EQ(text, c.text) << c.zone;
    }
    METADATA_CAPTIME empty{};
    // A year alone does not make a time; with the rest at zero the formatted text stays empty.
    empty.local.wYear = 2024;
    EXPECT_EQ(Formatted(empty), "");
}

TEST_F(CaptureTimeTest, CaptureTimeOfARecordBySource) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; a row that needs
        // a capture would require std::function.
        void (*fill)(IMAGE_FILE_DATA&);
        const char* expected;
    } cases[] = {
        {"exif original first",
         [](IMAGE_FILE_DATA& r) {
             // Lower sources are filled in as well, with other dates, so the expected text shows
             // which one won. The fraction "5" and the offset come from separate tags and are
             // joined to the date: .500 and +03:00.
             r.displayTexts.tags[36867] = L"2021:03:04 05:06:07";
             r.displayTexts.tags[37521] = L"5";
             r.displayTexts.tags[36881] = L"+03:00";
             r.displayTexts.xmp["XMP-photoshop:DateCreated"] = L"2020-01-01T00:00:00";
             r.displayTexts.tags[306] = L"2019/01/01 00:00:00";
         },
         "2021-03-04 05:06:07.500+03:00"},
        {"xmp",
         [](IMAGE_FILE_DATA& r) {
             // A date made of blanks and colons counts as absent, so the search goes on to XMP,
             // which in turn goes before IPTC.
             r.displayTexts.tags[36867] = L"    :  :     :  :  ";
             r.displayTexts.xmp["XMP-photoshop:DateCreated"] = L"2020-02-03T04:05:06+01:00";
             r.displayTexts.iptc["Date Created"] = L"20190101";
         },
         "2020-02-03 04:05:06+01:00"},
        {"iptc with time",
         [](IMAGE_FILE_DATA& r) {
             r.displayTexts.iptc["Date Created"] = L"20190102";
             // The IPTC time has no colons and carries its own offset; date and time are joined
             // before they are parsed.
             r.displayTexts.iptc["Time Created"] = L"030405-0400";
             r.displayTexts.tags[36868] = L"2018:01:01 00:00:00";
         },
         "2019-01-02 03:04:05-04:00"},
        {"iptc date needs eight characters",
         [](IMAGE_FILE_DATA& r) {
             // This date has ten characters, so IPTC is passed over and tag 36868 is used, with
             // its offset from tag 36882.
             r.displayTexts.iptc["Date Created"] = L"2019-01-02";
             r.displayTexts.tags[36868] = L"2018:02:03 04:05:06";
             r.displayTexts.tags[36882] = L"+00:00";
         },
         "2018-02-03 04:05:06+00:00"},
        {"exif datetime",
         [](IMAGE_FILE_DATA& r) {
             // The date is in the display form with slashes, as BuildMetadataDisplayTexts writes
             // it for this tag, and is understood all the same. Its fraction "1" means 100 ms.
             r.displayTexts.tags[306] = L"2017/04/05 06:07:08";
             r.displayTexts.tags[37520] = L"1";
             r.displayTexts.tags[36880] = L"-01:00";
         },
         "2017-04-05 06:07:08.100-01:00"},
        {"file time last",
         [](IMAGE_FILE_DATA& r) {
             // The file time is in UTC and gets the Berlin summer offset, so 12:00 becomes
             // 14:00+02:00.
             r.lastWriteTime = platform::UInt64ToFileTime(UtcFileTime(2016, 8, 1, 12, 0, 0));
         },
         "2016-08-01 14:00:00+02:00"},
    };
    for (const Case& c : cases) {
        IMAGE_FILE_DATA record;
        c.fill(record);
        METADATA_CAPTIME capTime{};
        ASSERT_TRUE(GetCaptureTime(capTime, record)) << c.name;
        EXPECT_EQ(Formatted(capTime), c.expected) << c.name;
    }
    // With no texts and no file time set, there is no source left and the call reports failure.
    IMAGE_FILE_DATA empty;
    METADATA_CAPTIME capTime{};
    EXPECT_FALSE(GetCaptureTime(capTime, empty));
}

}  // namespace
