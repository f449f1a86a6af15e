// Natural cubic spline through the points of a tone curve, and the 257-entry
// fixed-point table that pixel code reads instead of evaluating the spline.
#pragma once

#include "utils/containers.h"

class CubicSpline {
public:
    int n = 0;                 // segments = points - 1; 0 when empty
    fast_array<double> x, y;   // n + 1 knots, x strictly increasing
    fast_array<double> a, b, c, d;  // segment i: a + b t + c t^2 + d t^3, t = x - x[i]
    fast_array<double> h;      // n segment widths
    fast_array<double> m;      // n + 1 second derivatives, 0 at both ends

    CubicSpline() = default;
    CubicSpline(const CubicSpline& other) { Assign(other); }
    CubicSpline& operator=(const CubicSpline& other) {
        Assign(other);
        return *this;
    }
    virtual ~CubicSpline() = default;

    // Rebuilds the spline through count points. False, with the spline unchanged,
    // for a null array, count < 2 or x values that do not increase strictly.
    bool Create(const double* xs, const double* ys, int count);
    // Value at px: the segment of the last knot at or below px (above the last
    // knot the last segment extrapolates). px must not lie below the first knot.
    // 0 for an empty spline.
    double Evaluate(double px) const;
    void Clear();
    void Assign(const CubicSpline& other);
    // Same segment count and bitwise equal arrays.
    bool IsEqual(const CubicSpline& other) const;
};

// Samples the spline at x = i / 256 (i = 0 .. 256) into 16.16 fixed point: the
// first knot's value up to the first knot, the last knot's value from the last
// knot on (neither clamped), the curve clamped to 0 .. 65536 between. The spline
// must hold at least two points; table has 257 entries.
void BuildCurveTable(int* table, const CubicSpline& spline);
