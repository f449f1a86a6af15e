// The one reader of numbers written as text: in documents, settings and the value edits.
// It ignores the C and C++ locales (a number always has a '.'), matches the whole text
// and checks the range, so a damaged or foreign file never yields a half-read, infinite
// or not-a-number value. The writer of floating-point attributes is SetDoubleAttribute.
#pragma once

#include <cfloat>
#include <climits>
#include <string_view>

// A decimal floating-point number: an optional sign, digits with an optional '.', an
// optional exponent ("-1.5", "+2", ".5", "1e-05"); nothing before or after it. False,
// value untouched, for anything else, for NaN and infinity in any spelling, for a value
// beyond double's range and for one outside min..max.
bool ReadDouble(std::string_view text, double& value, double min = -DBL_MAX, double max = DBL_MAX);

// A decimal integer: an optional sign and digits, nothing before or after them. False,
// value untouched, for anything else and for a value outside min..max.
bool ReadInteger(std::string_view text, long long& value, long long min = LLONG_MIN, long long max = LLONG_MAX);
