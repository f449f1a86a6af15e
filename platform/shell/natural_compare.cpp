/*
 * Walks both names in step, comparing digit runs as numbers and other characters by their folded
 * case. The first difference decides; if one name runs out first, it sorts earlier.
 */
#include "platform/shell/natural_compare.h"

#include <cwctype>

namespace platform {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t Fold(wchar_t c) {
    // ASCII is folded by hand, so its result does not depend on the locale that towlower follows.
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Compares the digit runs starting at a[i] and b[j] by value and advances past them.
int CompareNumbers(const std::wstring& a, size_t& i, const std::wstring& b, size_t& j) {
    while (i < a.size() && a[i] == L'0' && i + 1 < a.size() && IsDigit(a[i + 1])) ++i;
    while (j < b.size() && b[j] == L'0' && j + 1 < b.size() && IsDigit(b[j + 1])) ++j;
    size_t ei = i, ej = j;
    while (ei < a.size() && IsDigit(a[ei])) ++ei;
    while (ej < b.size() && IsDigit(b[ej])) ++ej;
    // Without leading zeros, the longer run is the larger number.
    int result = 0;
    // "007" has been cut to "7" by now, so it ties with "7", while "10" beats "9" by length
    // without being converted.
    if (ei - i != ej - j) {
        result = (ei - i < ej - j) ? -1 : 1;
    } else {
        for (size_t k = 0; k < ei - i && result == 0; ++k)
            if (a[i + k] != b[j + k]) result = a[i + k] < b[j + k] ? -1 : 1;
    }
    i = ei;
    j = ej;
    return result;
}

}  // namespace

int NaturalCompare(const std::wstring& a, const std::wstring& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            int r = CompareNumbers(a, i, b, j);
            if (r != 0) return r;
            continue;
        }
        wchar_t ca = Fold(a[i]), cb = Fold(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Reached when only case or leading zeros differ: "x007" precedes "x7" because '0' is below
    // '7'.
    int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

}  // namespace platform
