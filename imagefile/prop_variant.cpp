/*
 * Turns a tagged metadata value into display text, choosing the conversion by its type tag.
 * Numbers and truth values are formatted and returned at once, while strings and joined string
 * lists pass through a final trim. Narrow strings are taken as UTF-8 and widened.
 */
#include "imagefile/prop_variant.h"

#include <cinttypes>
#include <cstdio>

#include "utils/text_functions.h"

namespace ImageFile {

namespace {

constexpr wchar_t kTrimmed[] = L" \n\r\t";

// Formats in narrow characters and widens each one by itself, which is enough for digits, signs
// and points.
template <typename... Args>
void FormatNumber(std::wstring& text, const char* format, Args... args) {
    char buffer[50];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    text.assign(buffer, buffer + std::char_traits<char>::length(buffer));
}

// The separator goes in only once something has been joined, so "a", "", "b" gives "a b" with no
// stray blanks.
template <typename S>
S JoinNonEmpty(const std::vector<S>& items) {
    S joined;
    for (const S& item : items) {
        if (item.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += item;
    }
    return joined;
}

}  // namespace

void TrimMetadataText(std::wstring& text) {
    const size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    // The tail goes first, because cutting the front would shift the positions. For " ab \n" the
    // text is cut from index 3, then one leading character is removed, leaving "ab".
    text.erase(text.find_last_not_of(kTrimmed) + 1);
    text.erase(0, first);
}

bool PropVariantToText(const PROPVARIANT& value, std::wstring& text) {
    text.clear();
    switch (value.vt) {
        case VT_NULL:
            text = L"null";
            return true;
        case VT_I1:
            FormatNumber(text, "%i", static_cast<int>(value.cVal));
            return true;
        case VT_I2:
            FormatNumber(text, "%i", static_cast<int>(value.iVal));
            return true;
        case VT_I4:
        case VT_INT:
            FormatNumber(text, "%i", static_cast<int>(value.lVal));
            return true;
        case VT_UI1:
            FormatNumber(text, "%u", static_cast<unsigned>(value.bVal));
            return true;
        case VT_UI2:
            FormatNumber(text, "%u", static_cast<unsigned>(value.uiVal));
            return true;
        case VT_UI4:
        case VT_UINT:
            FormatNumber(text, "%u", static_cast<unsigned>(value.ulVal));
            return true;
        case VT_I8:
            FormatNumber(text, "%" PRId64, value.hVal);
            return true;
        case VT_CY:  // currency: a 64-bit integer read as it is stored
            FormatNumber(text, "%" PRId64, value.cyVal);
            return true;
        case VT_UI8:
            FormatNumber(text, "%" PRIu64, value.uhVal);
            return true;
        case VT_R4:
            // "%f" prints six decimals, so 0.5 becomes "0.500000".
            FormatNumber(text, "%f", static_cast<double>(value.fltVal));
            return true;
        case VT_R8:
            FormatNumber(text, "%f", value.dblVal);
            return true;
        case VT_BOOL:
            text = value.boolVal != 0 ? L"true" : L"false";
            return true;
        case VT_BSTR:
        case VT_LPWSTR:
            // The string cases leave the switch with break, not return, to reach the trim below.
            text = value.pwszVal;
            break;
        case VT_LPSTR:
            Utf8ToWide(value.pszVal, text);
            break;
        case VT_VECTOR | VT_LPWSTR:
            text = JoinNonEmpty(value.calpwstr);
            break;
        case VT_VECTOR | VT_LPSTR:
            // The elements are joined as UTF-8 first, so one conversion serves the whole list.
            Utf8ToWide(JoinNonEmpty(value.calpstr), text);
            break;
        default:
            return false;
    }
    TrimMetadataText(text);
    return true;
}

}  // namespace ImageFile
