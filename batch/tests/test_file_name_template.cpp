/*
 * Each table row pairs a template, input name and number with the exact name that must come out,
 * or with an empty string when the input is refused. Expand adds the same date, time and .jpg
 * extension to every row. The returned text and the illegal flag are checked separately, so a
 * refusal must both return nothing and set the flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch/file_name_template.h"

using LVCTRL::ExpandFileNameTemplate;

namespace {

struct Row {
    const char* label;
    std::wstring tmpl;
    std::wstring input;
    int number;
    std::wstring expected;  // empty: refused
};

// Capture time of every row: 4 July 2023, 09:05:03.
std::wstring Expand(const Row& row, bool& illegal) {
    return ExpandFileNameTemplate(row.tmpl, row.input, row.number, 2023, 7, 4, 9, 5, 3, L".jpg", illegal);
}

TEST(FileNameTemplate, ExpandsPlaceholdersAndRefusesWhatIsNoFileName) {
    // With .jpg this name takes 254 bytes, which would fit in 255, so its refusal shows that the
    // room for "(n)" is counted too.
    const std::wstring name250(250, L'x');
    const std::wstring name239(239, L'x');  // 239 + ".jpg" + room for "(n)" = 255 bytes
    // All # signs share one number: 123 over the four in a##b## is padded to 0123 and dealt out as
    // 01 and 23. In the last row, 120 letters of two UTF-8 bytes make 240 bytes, one more than
    // fits.
    const Row rows[] = {
        {"four digits, short number", L"IMG-####", L"in", 7, L"IMG-0007"},
        {"four digits, long number", L"IMG-####", L"in", 12345, L"IMG-12345"},
        {"one digit, two-digit number", L"IMG-#", L"in", 12, L"IMG-12"},
        {"split placeholders", L"a##b##", L"in", 123, L"a01b23"},
        {"input name and number", L"*_#", L"name", 9, L"name_9"},
        {"next number", L"*_#", L"name", 10, L"name_10"},
        {"date and time tokens", L"$Y$M$D-$h$m$s", L"in", 1, L"20230704-090503"},
        {"month and minute differ", L"$M_$m", L"in", 1, L"07_05"},
        {"lower-case y is no token", L"$y", L"in", 1, L"$y"},
        {"# in the input name stays", L"*", L"shot#2", 5, L"shot#2"},
        {"$Y in the input name stays", L"*-#", L"$Y$m", 5, L"$Y$m-5"},
        {"backslash is a letter here", L"a\\b", L"in", 1, L"a\\b"},
        {"colon is a letter here", L"*:#", L"in", 3, L"in:3"},
        {"newline kept", L"a\nb", L"in", 1, L"a\nb"},
        {"leading dot kept", L".*", L"in", 1, L".in"},
        {"not UTF-8 input bytes kept", L"*", std::wstring(L"a\xDCFF\xDC80z"), 1, std::wstring(L"a\xDCFF\xDC80z")},
        {"longest name that fits", L"*", name239, 1, name239},
        {"slash in the template", L"a/b", L"in", 1, L""},
        {"slash in the input name", L"*", L"a/b", 1, L""},
        {"NUL in the input name", L"*", std::wstring(L"a\0b", 3), 1, L""},
        {"empty template", L"", L"in", 1, L""},
        {"empty input name", L"*", L"", 1, L""},
        {"dot", L"*", L".", 1, L""},
        {"dot dot", L"*", L"..", 1, L""},
        {"250 bytes with extension and (n)", L"*", name250, 1, L""},
        {"multi-byte letters counted in bytes", L"*", std::wstring(120, L'\u00E9'), 1, L""},
    };
    for (const Row& row : rows) {
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the row.
        bool illegal = !row.expected.empty();
        const std::wstring result = Expand(row, illegal);
        EXPECT_EQ(result, row.expected) << row.label;
        EXPECT_EQ(illegal, row.expected.empty()) << row.label;
    }
}

}  // namespace
