// The middle channel of the pre-tone, gc x r3 ^ (log r2 / log r1), for lanes of
// N doubles, with our own logarithm and exponential. They are not the C
// library's: each lane also bounds how far its value can lie from the library's
// (both within a small relative error of the exact value), and gives its level
// only where no rounding boundary lies within that bound; elsewhere it asks for
// the library's evaluation. So every level given is the library path's level.
//
// Each file includes this after its headers, under its instruction-set pragma;
// everything here has internal linkage, so each file keeps its own copy.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstdint>
#include <cstring>

namespace ImageProcess {
namespace {

template <int N>
struct DoubleLanes {
    typedef double V __attribute__((vector_size(N * sizeof(double))));
    typedef int64_t I __attribute__((vector_size(N * sizeof(double))));

    [[gnu::always_inline]] static V Set(double x) { return V{} + x; }
    [[gnu::always_inline]] static I Bits(V v) {
        I i;
        std::memcpy(&i, &v, sizeof i);
        return i;
    }
    [[gnu::always_inline]] static V FromBits(I i) {
        V v;
        std::memcpy(&v, &i, sizeof v);
        return v;
    }

    // 1.5 x 2^52: adding it rounds to a whole number (ties to even) held in
    // the low bits; exact for |x| < 2^51.
    static constexpr double kMagic = 6755399441055744.0;
    // ln 2 in two parts; the first has 32 significant bits, so whole
    // multiples of it up to 2^20 are exact.
    static constexpr double kLn2High = 6.93147180369123816490e-01;
    static constexpr double kLn2Low = 1.90821492927058770002e-10;

    // Natural logarithm of normal positive finite x: x = m 2^k with m in
    // [sqrt(1/2), sqrt(2)), log m = 2 atanh s, s = (m - 1) / (m + 1). m - 1 is
    // exact, so the result keeps its relative precision next to 1.
    [[gnu::always_inline]] static V Log(V x) {
        const I bits = Bits(x);
        I k = ((bits >> 52) & 0x7ff) - 1023;
        V m = FromBits((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
        const I big = m > 1.4142135623730951;  // -1 in the lanes above sqrt(2)
        m = big ? m * 0.5 : m;
        k -= big;
        const V s = (m - 1.0) / (m + 1.0);
        const V s2 = s * s;
        // 1/3 + s2/5 + ... + s2^10/23; |s| < 0.1716, so the next term is
        // below 2^-56 of the sum.
        V p = Set(1.0 / 23);
        p = p * s2 + 1.0 / 21;
        p = p * s2 + 1.0 / 19;
        p = p * s2 + 1.0 / 17;
        p = p * s2 + 1.0 / 15;
        p = p * s2 + 1.0 / 13;
        p = p * s2 + 1.0 / 11;
        p = p * s2 + 1.0 / 9;
        p = p * s2 + 1.0 / 7;
        p = p * s2 + 1.0 / 5;
        p = p * s2 + 1.0 / 3;
        const V twice = s + s;
        const V log_m = twice + twice * (s2 * p);
        const V kd = FromBits(k + Bits(Set(kMagic))) - kMagic;
        return kd * kLn2High + (log_m + kd * kLn2Low);
    }

    // e^x for |x| <= 700: x = k ln 2 + r, |r| <= ln 2 / 2, e^r by its series.
    [[gnu::always_inline]] static V Exp(V x) {
        const V shifted = x * 1.4426950408889634 + kMagic;
        const V kd = shifted - kMagic;
        const V r = (x - kd * kLn2High) - kd * kLn2Low;
        // Terms up to r^13 / 13!; the next is below 2^-58.
        V p = Set(1.0 / 6227020800.0);
        p = p * r + 1.0 / 479001600.0;
        p = p * r + 1.0 / 39916800.0;
        p = p * r + 1.0 / 3628800.0;
        p = p * r + 1.0 / 362880.0;
        p = p * r + 1.0 / 40320.0;
        p = p * r + 1.0 / 5040.0;
        p = p * r + 1.0 / 720.0;
        p = p * r + 1.0 / 120.0;
        p = p * r + 1.0 / 24.0;
        p = p * r + 1.0 / 6.0;
        p = p * r + 0.5;
        p = p * r + 1.0;
        p = p * r + 1.0;
        const I k = Bits(shifted) - Bits(Set(kMagic));
        return p * FromBits((k + 1023) << 52);
    }

    // Levels of `count` pixels (a multiple of N); see PreToneMidFunction.
    static void Levels(const double* low, const double* mid, const double* high, const double* fc,
                       const double* gc, int64_t* level, int count) {
        // Our logarithm and exponential were measured within 2^-51 of the
        // library's, which lies within 2^-52 of the exact value. The bound
        // allows 2^-40 for every such error: e = log r2 / log r1 and
        // t = e log r3 lie within 8 of them relative, e^t within 8 |t| + 4.
        const double allowance = 1.0 / 1099511627776.0;  // 2^-40
        for (int i = 0; i < count; i += N) {
            V lo, md, hi, f, g;
            std::memcpy(&lo, low + i, sizeof lo);
            std::memcpy(&md, mid + i, sizeof md);
            std::memcpy(&hi, high + i, sizeof hi);
            std::memcpy(&f, fc + i, sizeof f);
            std::memcpy(&g, gc + i, sizeof g);
            // The library path's ratios r1, r2, r3, bit for bit.
            V a = lo / hi, b = f / g, c = md / hi;
            // Ratios must be normal and finite, r1 not 1 (the exponent is then
            // 0 by rule), gc finite: otherwise the library's path.
            const double least = 1e-300, most = 1e300;
            const I usable = (a >= least) & (a <= most) & (b >= least) & (b <= most) & (c >= least) &
                             (c <= most) & (a != 1.0) & (g <= most);
            const V one = Set(1.0);
            a = usable ? a : one * 0.5;
            b = usable ? b : one;
            c = usable ? c : one;
            const V t = Log(b) / Log(a) * Log(c);
            const I small = (t >= -700.0) & (t <= 700.0);
            const V scaled = g * Exp(small ? t : Set(0.0)) * 65535.0;
            // Distance to the nearest whole number; the clamp keeps the
            // magic rounding exact (levels beyond 65535 are 65535 anyway).
            const V limited = scaled < 70000.0 ? scaled : Set(70000.0);
            const V nearest = (limited + kMagic) - kMagic;
            const V off = limited > nearest ? limited - nearest : nearest - limited;
            const V magnitude = t < 0.0 ? -t : t;
            const V slack = limited * (magnitude * 8.0 + 4.0) * allowance + allowance;
            const I sure = usable & small & (limited >= 0.0) & (off < 0.5 - slack);
            I value = Bits(nearest + kMagic) - Bits(Set(kMagic));
            value = value > 65535 ? I{} + 65535 : value;
            value = sure ? value : I{} - 1;
            std::memcpy(level + i, &value, sizeof value);
        }
    }
};

}  // namespace
}  // namespace ImageProcess
