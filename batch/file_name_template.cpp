/*
 * Builds an output file name from a template and refuses one that cannot stand as a single path
 * component. The number goes in first, then date and time, and the input name last, so that a "#"
 * or "$Y" within the input name is kept as it is.
 */
#include "batch/file_name_template.h"

#include <algorithm>
#include <cstdio>

#include "utils/text_functions.h"

namespace LVCTRL {
namespace {

constexpr size_t kMaxFileNameBytes = 255;

void ReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
    // The search goes on behind the inserted text. An input name that contains "*" would otherwise
    // be expanded without end.
    for (size_t at = text.find(find); at != std::wstring::npos; at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
}

// The number's digits fill the "#"s from the right, "0" once they run out; digits left
// over go in at the first "#".
void FillNumber(std::wstring& text, int number) {
    // Filling swaps characters one for one, so this position still holds for the insert. "IMG_##"
    // with 7 gives "IMG_07"; with 1234 the "34" fills the places and "12" goes in before it.
    const size_t first = text.find(L'#');
    if (first == std::wstring::npos) return;
    std::wstring digits = std::to_wstring(number);
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] != L'#') continue;
        if (digits.empty()) {
            text[i] = L'0';
        } else {
            text[i] = digits.back();
            digits.pop_back();
        }
    }
    text.insert(first, digits);
}

std::wstring TwoDigits(int value, int width) {
    wchar_t buffer[16];
    swprintf(buffer, 16, L"%.*d", width, value);
    return buffer;
}

size_t Utf8Bytes(const std::wstring& text) {
    std::string bytes;
    WideToUtf8(text, bytes);
    return bytes.size();
}

}  // namespace

std::wstring ExpandFileNameTemplate(const std::wstring& filenameTemplate, const std::wstring& inputName,
                                    int number, int year, int month, int day, int hour, int minute,
                                    int second, const std::wstring& extension, bool& illegal) {
    illegal = false;
    std::wstring text = filenameTemplate;
    FillNumber(text, number);
    ReplaceAll(text, L"$Y", TwoDigits(year, 4));
    ReplaceAll(text, L"$M", TwoDigits(month, 2));
    ReplaceAll(text, L"$D", TwoDigits(day, 2));
    ReplaceAll(text, L"$h", TwoDigits(hour, 2));
    ReplaceAll(text, L"$m", TwoDigits(minute, 2));
    ReplaceAll(text, L"$s", TwoDigits(second, 2));
    ReplaceAll(text, L"*", inputName);
    // The explicit length 2 keeps the null character in the search set. The limit counts UTF-8
    // bytes: 130 times "é" is 260 bytes and is refused.
    const bool oneName = !text.empty() && text != L"." && text != L".." &&
                         text.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos &&
                         Utf8Bytes(text) + Utf8Bytes(extension) + kRenameSuffixRoom <= kMaxFileNameBytes;
    if (!oneName) {
        illegal = true;
        text.clear();
    }
    return text;
}

}  // namespace LVCTRL
