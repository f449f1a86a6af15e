/*
 * Fills printf-style wide formats from a list of typed arguments, and lists the argument kinds a
 * format asks for. FormatText and ListConversions walk the text in the same way and share
 * ParseConversion, so both agree on what counts as a conversion. FormatText passes each parsed
 * conversion to Substitute, which checks the argument's kind before anything is written. A format
 * that doesn't fit its arguments leaves its conversions visible in the result as written.
 */
#include "utils/text_format.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>

namespace localization {

namespace {

constexpr int kMaxDigits = 2;  // of a width or a precision: at most 99

// One parsed conversion. The length modifier is not kept, because Substitute picks one that
// matches the type it really passes.
struct Conversion {
    size_t end = 0;         // one past the conversion letter
    std::string flags;      // as written
    int width = -1;         // -1: none
    int precision = -1;     // -1: none
    wchar_t letter = 0;
    FormatKind kind = FormatKind::kText;
};

// Letters outside these lists, such as 'n' and 'p', are refused, so they never reach snprintf. On
// false, kind is left untouched.
bool KindOf(wchar_t letter, FormatKind& kind) {
    switch (letter) {
    case L's': case L'S': kind = FormatKind::kText; return true;
    case L'd': case L'i': case L'u': case L'o': case L'x': case L'X': case L'c': kind = FormatKind::kInteger; return true;
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
        kind = FormatKind::kFloat;
        return true;
    default: return false;
    }
}

// Up to kMaxDigits decimal digits at pos; false when more follow.
bool ReadDigits(std::wstring_view text, size_t& pos, int& value) {
    // Finding no digits still succeeds with 0, so "%.f" means precision 0, as in printf.
    value = 0;
    int count = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') {
        if (++count > kMaxDigits) return false;
        value = value * 10 + (text[pos++] - L'0');
    }
    return true;
}

// The conversion that starts with the '%' at pos; false when none does.
bool ParseConversion(std::wstring_view text, size_t pos, Conversion& c) {
    ++pos;
    while (pos < text.size() && std::wstring_view(L"-+ #0").find(text[pos]) != std::wstring_view::npos)
        c.flags += static_cast<char>(text[pos++]);
    // A leading zero was already taken as a flag: "%05d" gives flags "0" and width 5. A third
    // digit, as in "%100d", rejects the whole conversion.
    if (pos < text.size() && text[pos] >= L'1' && text[pos] <= L'9' && !ReadDigits(text, pos, c.width)) return false;
    if (pos < text.size() && text[pos] == L'.' && !ReadDigits(text, ++pos, c.precision)) return false;
    // The first match wins, so "hh" and "ll" must come before "h" and "l"; otherwise the second
    // letter would be read as the conversion letter.
    for (std::wstring_view length : {L"hh", L"ll", L"h", L"l", L"L", L"j", L"z", L"t"}) {
        if (text.substr(pos).starts_with(length)) {
            pos += length.size();
            break;
        }
    }
    if (pos >= text.size() || !KindOf(text[pos], c.kind)) return false;
    c.letter = text[pos];
    c.end = pos + 1;
    return true;
}

// A text padded to the width, cut to the precision.
void AppendText(std::wstring& out, const Conversion& c, std::wstring_view text) {
    // Cutting comes before padding, so "%5.2s" with "abc" gives three spaces and "ab".
    if (c.precision >= 0 && text.size() > static_cast<size_t>(c.precision)) text = text.substr(0, c.precision);
    const size_t pad = c.width > static_cast<int>(text.size()) ? c.width - text.size() : 0;
    const bool left = c.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, L' ');
    out += text;
    if (left) out.append(pad, L' ');
}

// printf itself for a number, with a format made only of the parsed pieces, under the
// "C" numeric locale of this thread.
template <class T>
void AppendNumber(std::wstring& out, const Conversion& c, const char* length, T value) {
    std::string conversion = "%" + c.flags;
    if (c.width >= 0) conversion += std::to_string(c.width);
    if (c.precision >= 0) conversion += "." + std::to_string(c.precision);
    conversion += length;
    conversion += static_cast<char>(c.letter);
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // uselocale returns the locale it replaces, which must be put back after printing because the
    // thread's other code depends on it.
    const locale_t previous = c_numeric ? uselocale(c_numeric) : static_cast<locale_t>(0);
    // Widths and precisions of two digits keep any double's "%f" (309 digits) in here.
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof(buffer), conversion.c_str(), value);
    if (previous) uselocale(previous);
    // snprintf returns the full length even if the buffer was too short, hence the cap; a negative
    // result appends nothing.
    if (n > 0) out.append(buffer, buffer + std::min<size_t>(static_cast<size_t>(n), sizeof(buffer) - 1));
}

bool Substitute(std::wstring& out, const Conversion& c, const FormatArg& arg) {
    // A mismatch must stop here, since snprintf would read the value as the wrong type.
    if (arg.Kind() != c.kind) return false;
    switch (c.kind) {
    case FormatKind::kText: AppendText(out, c, arg.Text()); return true;
    case FormatKind::kFloat: AppendNumber(out, c, "", arg.Float()); return true;
    case FormatKind::kInteger: break;
    }
    if (c.letter == L'c') {
        const uint64_t v = arg.Integer();
        // Refuses zero, surrogates and values past the last Unicode code point; a negative number
        // becomes huge as uint64_t and is refused too.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        const wchar_t ch = static_cast<wchar_t>(v);
        AppendText(out, c, std::wstring_view(&ch, 1));
    } else if (c.letter == L'd' || c.letter == L'i') {
        // Printed as signed, an unsigned value above the signed maximum would come out negative.
        if (arg.IsUnsigned()) {
            Conversion as_unsigned = c;
            as_unsigned.letter = L'u';
            AppendNumber(out, as_unsigned, "ll", static_cast<unsigned long long>(arg.Integer()));
        } else {
            AppendNumber(out, c, "ll", static_cast<long long>(arg.Integer()));
        }
    } else {
        // The value is always passed as 64 bits, whatever length the format names: -1 under "%hx"
        // prints sixteen f's.
        AppendNumber(out, c, "ll", static_cast<unsigned long long>(arg.Integer()));
    }
    return true;
}

}  // namespace

std::wstring FormatText(std::wstring_view format, std::initializer_list<FormatArg> args) {
    std::wstring out;
    out.reserve(format.size());
    auto next = args.begin();
    size_t pos = 0;
    while (pos < format.size()) {
        const size_t percent = format.find(L'%', pos);
        // With no '%' left, the count is larger than the remaining text and substr stops at its
        // end.
        out += format.substr(pos, percent - pos);
        if (percent == std::wstring_view::npos) break;
        if (format.substr(percent, 2) == L"%%") {
            out += L'%';
            pos = percent + 2;
            continue;
        }
        Conversion c;
        if (!ParseConversion(format, percent, c)) {
            out += L'%';
            pos = percent + 1;
            continue;
        }
        // A mismatched argument is still used up, so later ones keep their places. With the single
        // argument 3, "%d of %d" becomes "3 of %d".
        if (next == args.end() || !Substitute(out, c, *next)) out += format.substr(percent, c.end - percent);
        if (next != args.end()) ++next;
        pos = c.end;
    }
    return out;
}

// Kinds come in argument order: "%s: %d%%" gives kText, then kInteger.
std::vector<FormatKind> ListConversions(std::wstring_view format) {
    std::vector<FormatKind> kinds;
    for (size_t pos = format.find(L'%'); pos != std::wstring_view::npos; pos = format.find(L'%', pos)) {
        Conversion c;
        if (format.substr(pos, 2) == L"%%") {
            pos += 2;
        } else if (ParseConversion(format, pos, c)) {
            kinds.push_back(c.kind);
            pos = c.end;
        } else {
            ++pos;
        }
    }
    return kinds;
}

}  // namespace localization
