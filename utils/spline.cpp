/*
 * Turns curve points into per-segment cubic coefficients and samples them into an integer table.
 * Create checks the points, solves a tridiagonal system for the second derivatives and derives a,
 * b, c and d from them; Evaluate reads only n, x and those coefficients. BuildCurveTable calls
 * Evaluate strictly between the end knots and writes the end values itself.
 */
#include "utils/spline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An empty array has a null data pointer, which must not reach memcpy even with a length of zero.
void CopyArray(fast_array<double>& to, const fast_array<double>& from) {
    to.Resize(from.count);
    if (from.count) std::memcpy(to.data, from.data, from.count * sizeof(double));
}

// Comparing bytes makes 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits.
bool SameArray(const fast_array<double>& p, const fast_array<double>& q) {
    return p.count == q.count && (p.count == 0 || std::memcmp(p.data, q.data, p.count * sizeof(double)) == 0);
}

// Thomas algorithm over the interior knots 1 .. n-1 for the natural end conditions.
void SolveSecondDerivatives(const double* y, const double* h, double* m, int n) {
    // Row r solves for m[r + 1]. With knots (0,0), (1,1), (2,0) there is one row: diag is 4 and
    // right is 6 * (-1 - 1) = -12, so m[1] is -3.
    const int rows = n - 1;
    std::vector<double> super(rows), rhs(rows);
    double prev_super = 0.0, prev_rhs = 0.0;
    for (int r = 0; r < rows; ++r) {
        const int k = r + 1;
        const double sub = (r == 0) ? 0.0 : h[k - 1];
        const double diag = 2.0 * (h[k - 1] + h[k]);
        const double right = 6.0 * ((y[k + 1] - y[k]) / h[k] - (y[k] - y[k - 1]) / h[k - 1]);
        // The widths are positive, which keeps each super value below one half and the pivot above
        // zero, so no row exchange is needed.
        const double pivot = diag - sub * prev_super;
        super[r] = (r == rows - 1) ? 0.0 : h[k] / pivot;
        rhs[r] = (right - sub * prev_rhs) / pivot;
        prev_super = super[r];
        prev_rhs = rhs[r];
    }
    // m[n] is 0 and the last row has no super-diagonal, so r + 2 stays in range.
    for (int r = rows - 1; r >= 0; --r) m[r + 1] = rhs[r] - super[r] * m[r + 2];
}

}  // namespace

bool CubicSpline::Create(const double* xs, const double* ys, int count) {
    if (xs == nullptr || ys == nullptr || count < 2) return false;
    // The negated comparison also rejects a NaN among the x values, since every ordering test with
    // a NaN is false.
    for (int i = 1; i < count; ++i)
        if (!(xs[i - 1] < xs[i])) return false;

    const int segments = count - 1;
    // Resizing to another count frees the old storage, so xs and ys must not point into this
    // spline's own arrays.
    x.Resize(count);
    y.Resize(count);
    m.Resize(count);
    h.Resize(segments);
    a.Resize(segments);
    b.Resize(segments);
    c.Resize(segments);
    d.Resize(segments);
    n = segments;
    std::copy(xs, xs + count, x.data);
    std::copy(ys, ys + count, y.data);
    // The zeros are the natural end conditions. With two points the solver is skipped, and the
    // all-zero m makes the segment a straight line.
    std::fill(m.data, m.data + count, 0.0);
    for (int i = 0; i < segments; ++i) h[i] = x[i + 1] - x[i];
    if (count >= 3) SolveSecondDerivatives(y.data, h.data, m.data, segments);
    for (int i = 0; i < segments; ++i) {
        a[i] = y[i];
        // For the points (0,0), (1,1), (2,0), m is 0, -3, 0, so segment 0 gets b = 1 + 3 / 6 =
        // 1.5, c = 0 and d = -0.5; at t = 1 that gives 1.5 - 0.5 = 1, the next knot's y.
        b[i] = (y[i + 1] - y[i]) / h[i] - (2.0 * m[i] + m[i + 1]) * h[i] / 6.0;
        c[i] = m[i] / 2.0;
        d[i] = (m[i + 1] - m[i]) / (6.0 * h[i]);
    }
    return true;
}

double CubicSpline::Evaluate(double px) const {
    if (n <= 0) return 0.0;
    int i = n - 1;
    while (i > 0 && x[i] > px) --i;
    const double t = px - x[i];
    return a[i] + t * (b[i] + t * (c[i] + t * d[i]));
}

void CubicSpline::Clear() {
    n = 0;
    for (fast_array<double>* array : {&x, &y, &a, &b, &c, &d, &h, &m}) array->Resize(0);
}

// fast_array cannot be copied, so the copy constructor and operator= both come here. A new array
// member has to be added here and in Clear and IsEqual too.
void CubicSpline::Assign(const CubicSpline& other) {
    if (this == &other) return;
    n = other.n;
    CopyArray(x, other.x);
    CopyArray(y, other.y);
    CopyArray(a, other.a);
    CopyArray(b, other.b);
    CopyArray(c, other.c);
    CopyArray(d, other.d);
    CopyArray(h, other.h);
    CopyArray(m, other.m);
}

bool CubicSpline::IsEqual(const CubicSpline& other) const {
    return n == other.n && SameArray(x, other.x) && SameArray(y, other.y) && SameArray(a, other.a) &&
           SameArray(b, other.b) && SameArray(c, other.c) && SameArray(d, other.d) &&
           SameArray(h, other.h) && SameArray(m, other.m);
}

void BuildCurveTable(int* table, const CubicSpline& spline) {
    const int n = spline.n;
    // A first knot at x = 0.25 gives 64, so entries 0 to 64 hold its value; y = 0.5 becomes 32768.
    const long i_first = std::lrint(spline.x[0] * 256.0);
    const long i_last = std::lrint(spline.x[n] * 256.0);
    const int v_first = static_cast<int>(std::lrint(spline.y[0] * 65536.0));
    const int v_last = static_cast<int>(std::lrint(spline.y[n] * 65536.0));
    for (int i = 0; i <= 256; ++i) {
        if (i <= i_first) {
            table[i] = v_first;
        } else if (i >= i_last) {
            table[i] = v_last;
        } else {
            // Here i exceeds the rounded first index, so i / 256 lies above the first knot, as
            // Evaluate requires.
            const double v = std::nearbyint(spline.Evaluate(i / 256.0) * 65536.0);
            // A cubic can overshoot between knots even when all the points lie within 0 to 1.
            table[i] = static_cast<int>(std::clamp(v, 0.0, 65536.0));
        }
    }
}
