// Orientation and in-circle determinants after Shewchuk's adaptive-precision
// predicates ("Adaptive Precision Floating-Point Arithmetic and Fast Robust
// Geometric Predicates", 1997): a plain evaluation whose rounding error is
// bounded, and an exact evaluation in floating-point expansions (sums of
// non-overlapping doubles, smallest first) when the bound does not settle the
// sign. Needs IEEE double arithmetic with round-to-even and no fused
// multiply-add (the project builds with -ffp-contract=off).
#include "develop/triangulation/predicates.h"

#include <cmath>

namespace p2t {
namespace {

constexpr double kEpsilon = 0x1p-53;
constexpr double kSplitter = 134217729.0;  // 2^27 + 1
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// x + y = a + b exactly, x the rounded sum.
inline void TwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

// x + y = a - b exactly.
inline void TwoDiff(double a, double b, double& x, double& y) {
    x = a - b;
    const double bv = a - x;
    const double av = x + bv;
    y = (a - av) + (bv - b);
}

inline void Split(double a, double& hi, double& lo) {
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

// x + y = a x b exactly.
inline void TwoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    const double err1 = x - ahi * bhi;
    const double err2 = err1 - alo * bhi;
    const double err3 = err2 - ahi * blo;
    y = alo * blo - err3;
}

// An expansion of at most N components, smallest magnitude first, no zeros
// except a lone zero for the value 0.
template <int N>
struct Expansion {
    double c[N];
    int n = 0;

    double Sign() const { return c[n - 1]; }
};

// The exact difference a - b as an expansion of one or two components.
Expansion<2> Difference(double a, double b) {
    Expansion<2> e;
    double x, y;
    TwoDiff(a, b, x, y);
    if (y != 0.0) e.c[e.n++] = y;
    e.c[e.n++] = x;
    return e;
}

// h = e + f (h holds at least e.n + f.n components and is neither input).
int SumInto(const double* e, int en, const double* f, int fn, double* h) {
    int ei = 0, fi = 0, hn = 0;
    // Components are taken in increasing magnitude from both inputs.
    auto next = [&]() {
        if (fi >= fn || (ei < en && std::fabs(e[ei]) <= std::fabs(f[fi]))) return e[ei++];
        return f[fi++];
    };
    double q = next();
    while (ei < en || fi < fn) {
        double sum, tail;
        TwoSum(q, next(), sum, tail);
        if (tail != 0.0) h[hn++] = tail;
        q = sum;
    }
    if (q != 0.0 || hn == 0) h[hn++] = q;
    return hn;
}

// h = e x b (h holds at least 2 e.n components).
int ScaleInto(const double* e, int en, double b, double* h) {
    int hn = 0;
    double q, tail;
    TwoProduct(e[0], b, q, tail);
    if (tail != 0.0) h[hn++] = tail;
    for (int i = 1; i < en; ++i) {
        double high, low, sum;
        TwoProduct(e[i], b, high, low);
        TwoSum(q, low, sum, tail);
        if (tail != 0.0) h[hn++] = tail;
        TwoSum(high, sum, q, tail);
        if (tail != 0.0) h[hn++] = tail;
    }
    if (q != 0.0 || hn == 0) h[hn++] = q;
    return hn;
}

template <int A, int B>
Expansion<A + B> Sum(const Expansion<A>& e, const Expansion<B>& f) {
    Expansion<A + B> h;
    h.n = SumInto(e.c, e.n, f.c, f.n, h.c);
    return h;
}

template <int A>
Expansion<A> Negate(Expansion<A> e) {
    for (int i = 0; i < e.n; ++i) e.c[i] = -e.c[i];
    return e;
}

// The exact product, one scaled copy of e per component of f, summed.
template <int A, int B>
Expansion<2 * A * B> Product(const Expansion<A>& e, const Expansion<B>& f) {
    Expansion<2 * A * B> h;
    double scaled[2 * A];
    double buffer[2 * A * B];
    h.n = ScaleInto(e.c, e.n, f.c[0], h.c);
    for (int j = 1; j < f.n; ++j) {
        const int sn = ScaleInto(e.c, e.n, f.c[j], scaled);
        for (int i = 0; i < h.n; ++i) buffer[i] = h.c[i];
        h.n = SumInto(buffer, h.n, scaled, sn, h.c);
    }
    return h;
}

// a x d - b x c, exactly.
template <int A>
Expansion<4 * A * A> Determinant2(const Expansion<A>& a, const Expansion<A>& b,
                                  const Expansion<A>& c, const Expansion<A>& d) {
    return Sum(Product(a, d), Negate(Product(b, c)));
}

double Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
    return Determinant2(Difference(ax, cx), Difference(ay, cy), Difference(bx, cx),
                        Difference(by, cy))
        .Sign();
}

double InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                     double dy) {
    const Expansion<2> adx = Difference(ax, dx), ady = Difference(ay, dy);
    const Expansion<2> bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const Expansion<2> cdx = Difference(cx, dx), cdy = Difference(cy, dy);
    const auto alift = Sum(Product(adx, adx), Product(ady, ady));
    const auto blift = Sum(Product(bdx, bdx), Product(bdy, bdy));
    const auto clift = Sum(Product(cdx, cdx), Product(cdy, cdy));
    const auto bc = Determinant2(bdx, cdx, bdy, cdy);
    const auto ca = Determinant2(cdx, adx, cdy, ady);
    const auto ab = Determinant2(adx, bdx, ady, bdy);
    return Sum(Sum(Product(alift, bc), Product(blift, ca)), Product(clift, ab)).Sign();
}

}  // namespace

double Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    double sum;
    if (left > 0.0) {
        if (right <= 0.0) return det;
        sum = left + right;
    } else if (left < 0.0) {
        if (right >= 0.0) return det;
        sum = -left - right;
    } else {
        return det;
    }
    if (det >= kOrientBound * sum || -det >= kOrientBound * sum) return det;
    return Orient2dExact(ax, ay, bx, by, cx, cy);
}

double InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                double dy) {
    const double adx = ax - dx, ady = ay - dy;
    const double bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;
    const double det =
        alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double bound = kInCircleBound * permanent;
    if (det > bound || -det > bound) return det;
    return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace p2t
