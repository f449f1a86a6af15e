// The file browser's "logical" name order.
#pragma once

#include <string>

namespace platform {

// Compares two names as a person reads them: runs of decimal digits compare by
// their numeric value (any length, no overflow), other characters compare
// case-insensitively; names equal by that rule are ordered by their exact text, so
// the order is total and stable. Returns <0, 0 (identical texts only) or >0.
int NaturalCompare(const std::wstring& a, const std::wstring& b);

}  // namespace platform
