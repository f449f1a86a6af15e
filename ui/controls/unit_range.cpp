/*
 * Converts real ranges to integer units and repairs them so that the fields describe a usable
 * range. StoreRange scales and rounds, then hands over to StoreUnits, which writes the fields that
 * Clamp and StepAcrossZero work with.
 */
#include "ui/controls/unit_range.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace LVCTRL {

namespace {

// Keeps room for maximum = minimum + 1 and for range arithmetic in 64 bits.
constexpr long long kLowest = INT_MIN, kHighest = INT_MAX;

// The clamp happens while the number is still a double, because casting one beyond the integer
// range is undefined. A tie goes to the even neighbour: 12.5 becomes 12.
long long Units(double value, double scale) {
    const double v = std::nearbyint(value * scale);
    if (std::isnan(v)) return 0;
    return static_cast<long long>(std::clamp(v, double(kLowest), double(kHighest)));
}

}  // namespace

int CUnitRange::Clamp(long long value) const { return static_cast<int>(std::clamp<long long>(value, minimum, maximum)); }

int CUnitRange::StepAcrossZero(int value, long long amount) const {
    // From 3, an amount of -5 stops at 0, and the next one reaches -5 if the range allows.
    const int moved = Clamp(value + amount);
    // The sign test of value x moved < 0, without the product's overflow.
    return (value < 0 && moved > 0) || (value > 0 && moved < 0) ? 0 : moved;
}

void CUnitRange::StoreUnits(long long new_minimum, long long new_maximum, unsigned new_step, unsigned new_decimals) {
    new_minimum = std::clamp(new_minimum, kLowest, kHighest - 1);
    new_maximum = std::clamp(std::max(new_maximum, new_minimum + 1), kLowest, kHighest);
    minimum = static_cast<int>(new_minimum);
    maximum = static_cast<int>(new_maximum);
    // The full int range spans more than INT_MAX, hence the third bound. A minimum of 10 with a
    // maximum of 5 becomes 10 to 11, and the step at most 1.
    step = static_cast<int>(std::min<long long>({new_step, new_maximum - new_minimum, INT_MAX}));
    decimals = static_cast<int>(std::min(new_decimals, 2u));
    scale = decimals == 0 ? 1.0 : (decimals == 1 ? 10.0 : 100.0);
}

void CUnitRange::StoreRange(double new_minimum, double new_maximum, double new_step, unsigned new_decimals) {
    const unsigned d = std::min(new_decimals, 2u);
    const double s = d == 0 ? 1.0 : (d == 1 ? 10.0 : 100.0);
    const long long units_step = Units(new_step, s);
    // With two decimals, a step of 0.1 becomes 10 units, while 0.001 rounds to 0 and is raised to
    // 1.
    StoreUnits(Units(new_minimum, s), Units(new_maximum, s), static_cast<unsigned>(std::clamp<long long>(units_step, 1, UINT_MAX)), d);
}

}  // namespace LVCTRL
