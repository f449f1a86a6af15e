/*
 * Turns numbers into edit text and edit text into numbers. Both readers first narrow the text to
 * ASCII, refusing any other character, and leave the parsing to ReadDouble and ReadInteger.
 */
#include "ui/controls/number_fields.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cwctype>

#include "utils/number_text.h"

namespace {

// The text as ASCII; false when it holds anything else (no number does).
bool Ascii(const std::wstring& text, std::string& out) {
    out.clear();
    for (wchar_t c : text) {
        if (c < 0 || c > 0x7F) return false;
        out += static_cast<char>(c);
    }
    return true;
}

}  // namespace

std::wstring FormatFixed(double value, int decimals) {
    // The largest double has 309 digits before the point; with a sign, the point and 9 decimals
    // that makes 320 characters, so to_chars has room for every value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 9));
    return std::wstring(buffer, result.ptr);
}

std::wstring TrimBlanks(const std::wstring& text) {
    const auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For text of blanks alone, first is the end and last the beginning, so the test fails and an
    // empty string is returned instead of an invalid range.
    return first < last ? std::wstring(first, last) : std::wstring();
}

std::wstring WithDecimalPoint(std::wstring text) {
    std::replace(text.begin(), text.end(), L',', L'.');
    return text;
}

bool ReadNumberText(const std::wstring& text, double& value) {
    std::string ascii;
    return Ascii(WithDecimalPoint(text), ascii) && ReadDouble(ascii, value);
}

bool ReadIntegerText(const std::wstring& text, int& value) {
    std::string ascii;
    long long read = 0;
    if (!Ascii(text, ascii) || !ReadInteger(ascii, read, INT_MIN, INT_MAX)) return false;
    value = static_cast<int>(read);
    return true;
}
