/*
 * Checks the order on single pairs, then through std::sort, which needs a consistent ordering to
 * work at all.
 */
#include "platform/shell/natural_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Reduces a result to -1, 0 or 1, because the interface promises only its sign.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(NaturalCompare, Pairs) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    } cases[] = {
        {L"img2.jpg", L"img10.jpg", -1},
        {L"img10.jpg", L"img2.jpg", 1},
        {L"IMG_5.jpg", L"img_5.jpg", -1},  // equal but for case: the exact text decides
        {L"abc", L"ABD", -1},              // letters compare case-insensitively
        {L"a", L"a", 0},
        {L"a", L"a1", -1},
        {L"x007", L"x7", -1},  // same number: tie broken on the exact text
        {L"x007b", L"x7a", 1},
        {L"99999999999999999999999", L"100000000000000000000000", -1},  // no overflow
        {L"file 1", L"file1", -1},
        {L"", L"a", -1},
        {L"\u00c9t\u00e9 3", L"\u00c9t\u00e9 12", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(platform::NaturalCompare(c.a, c.b)), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
        // Swapping the names must reverse the sign, or the order would depend on which name comes
        // first.
        EXPECT_EQ(Sign(platform::NaturalCompare(c.b, c.a)), -c.expected);
    }
}

TEST(NaturalCompare, SortsAsAPersonReads) {
    std::vector<std::wstring> names = {L"b.jpg", L"a10.jpg", L"A2.jpg", L"a1.jpg", L"a2.jpg", L"a02.jpg"};
    std::sort(names.begin(), names.end(),
              [](const std::wstring& x, const std::wstring& y) { return platform::NaturalCompare(x, y) < 0; });
    // The three names with number 2 tie until the exact text decides: 'A' is below 'a', so
    // "A2.jpg" leads, and '0' is below '2', so "a02.jpg" precedes "a2.jpg".
    const std::vector<std::wstring> expected = {L"a1.jpg", L"A2.jpg", L"a02.jpg", L"a2.jpg", L"a10.jpg", L"b.jpg"};
    EXPECT_EQ(names, expected);
}

}  // namespace
