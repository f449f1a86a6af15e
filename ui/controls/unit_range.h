// The value model the slider and the value edit share: an integer in units of
// 10^-decimals (at most two decimals), so -5.00 .. 5.00 runs as -500 .. 500, with a range
// that is repaired, never refused.
#pragma once

namespace LVCTRL {

class CUnitRange {
public:
    int minimum = -100;
    int maximum = 100;  // always >= minimum + 1
    int step = 1;       // wheel step; never more than maximum - minimum
    int decimals = 0;   // 0, 1 or 2
    double scale = 1.0;  // 10^decimals

    // A value in the range.
    int Clamp(long long value) const;
    // value moved by amount (either sign), clamped; 0 where the move would cross zero.
    int StepAcrossZero(int value, long long amount) const;

protected:
    // maximum raised to minimum + 1, step at most the range, decimals at most 2.
    void StoreUnits(long long minimum, long long maximum, unsigned step, unsigned decimals);
    // minimum, maximum and step times 10^decimals rounded to the nearest integer (ties to
    // even; not-a-number as 0, beyond the int range at its end), a step of at least 1,
    // then StoreUnits.
    void StoreRange(double minimum, double maximum, double step, unsigned decimals);
};

}  // namespace LVCTRL
