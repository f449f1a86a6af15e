#include "utils/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Drops a leading '+', which from_chars does not take; false for an empty text and for a
// '+' that nothing or another sign follows.
bool DropPlus(std::string_view& text) {
    if (text.empty() || text[0] != '+') return !text.empty();
    text.remove_prefix(1);
    return !text.empty() && text[0] != '-' && text[0] != '+';
}

template <class T>
bool ReadWhole(std::string_view text, T& value) {
    if (!DropPlus(text)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ReadDouble(std::string_view text, double& value, double min, double max) {
    double parsed = 0;
    // from_chars also takes "inf", "infinity" and "nan".
    if (!ReadWhole(text, parsed) || !std::isfinite(parsed) || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

bool ReadInteger(std::string_view text, long long& value, long long min, long long max) {
    long long parsed = 0;
    if (!ReadWhole(text, parsed) || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}
