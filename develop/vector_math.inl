// Single-precision lane arithmetic for the develop kernels, written once over a
// lane type V: `float` (one lane, the scalar reference) or a GCC vector of 4,
// 8 or 16 floats (SSE4.1, AVX and AVX-512 files). Every helper performs the same IEEE
// operations in the same order whatever the lane count, and the build forbids
// contraction into fused multiply-adds, so all paths give the same bits.
// Literals are floats throughout: a double would widen the scalar path only.
//
// Each file includes this after its headers, under its instruction-set pragma;
// everything here has internal linkage, so each file keeps its own copy.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstdint>
#include <cstring>
#include <utility>

namespace ImageProcess {
namespace {

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

template <class V>
struct LaneTraits;
template <>
struct LaneTraits<float> {
    using I = int32_t;  // integers of the same width
    using M = bool;     // comparison result
    static constexpr int kCount = 1;
};
template <>
struct LaneTraits<F4> {
    using I = I4;
    using M = I4;
    static constexpr int kCount = 4;
};
template <>
struct LaneTraits<F8> {
    using I = I8;
    using M = I8;
    static constexpr int kCount = 8;
};
template <>
struct LaneTraits<F16> {
    using I = I16;
    using M = I16;
    static constexpr int kCount = 16;
};
template <class V>
using MaskOf = typename LaneTraits<V>::M;
template <class V>
using IntOf = typename LaneTraits<V>::I;
template <class V>
constexpr int kLanes = LaneTraits<V>::kCount;

template <class V>
[[gnu::always_inline]] inline V Set(float x) {
    if constexpr (kLanes<V> == 1) {
        return x;
    } else {
        return V{} + x;
    }
}
template <class V>
[[gnu::always_inline]] inline IntOf<V> SetInt(int32_t x) {
    if constexpr (kLanes<V> == 1) {
        return x;
    } else {
        return IntOf<V>{} + x;
    }
}

// Lane k of a lane value (scalar: the value).
template <class V>
[[gnu::always_inline]] inline float Lane(const V& v, int k) {
    if constexpr (kLanes<V> == 1) {
        (void)k;
        return v;
    } else {
        return v[k];
    }
}
// A lane value of value(k) for each lane k, made in registers: a vector read back
// from separate stores of its lanes waits for them.
template <class V, class F, size_t... K>
[[gnu::always_inline]] inline V MakeLanes(F&& value, std::index_sequence<K...>) {
    if constexpr (kLanes<V> == 1) {
        return value(0);
    } else {
        return V{value(K)...};
    }
}
template <class V, class F>
[[gnu::always_inline]] inline V MakeLanes(F&& value) {
    return MakeLanes<V>(value, std::make_index_sequence<kLanes<V>>());
}
template <class I>
[[gnu::always_inline]] inline int32_t IntLane(const I& v, int k) {
    if constexpr (sizeof(I) == sizeof(int32_t)) {
        (void)k;
        return v;
    } else {
        return v[k];
    }
}

template <class M, class V>
[[gnu::always_inline]] inline V Select(M mask, V a, V b) {
    return mask ? a : b;
}
// True when any lane of the mask is set.
template <class M>
[[gnu::always_inline]] inline bool Any(M mask) {
    if constexpr (sizeof(M) == sizeof(bool)) {
        return mask;
    } else {
        for (int k = 0; k < int(sizeof(M) / sizeof(int32_t)); ++k)
            if (mask[k]) return true;
        return false;
    }
}
template <class M>
[[gnu::always_inline]] inline M Not(M mask) {
    if constexpr (sizeof(M) == sizeof(bool)) {
        return !mask;
    } else {
        return ~mask;
    }
}
template <class M>
[[gnu::always_inline]] inline M And(M a, M b) {
    if constexpr (sizeof(M) == sizeof(bool)) {
        return a && b;
    } else {
        return a & b;
    }
}
template <class M>
[[gnu::always_inline]] inline M Or(M a, M b) {
    if constexpr (sizeof(M) == sizeof(bool)) {
        return a || b;
    } else {
        return a | b;
    }
}

template <class V>
[[gnu::always_inline]] inline V Min(V a, V b) {
    return Select(a < b, a, b);
}
template <class V>
[[gnu::always_inline]] inline V Max(V a, V b) {
    return Select(a > b, a, b);
}
template <class V>
[[gnu::always_inline]] inline V Clamp(V x, float low, float high) {
    return Min(Max(x, Set<V>(low)), Set<V>(high));
}
template <class V>
[[gnu::always_inline]] inline V Abs(V x) {
    return Select(x < Set<V>(0.0f), -x, x);
}

template <class V>
[[gnu::always_inline]] inline IntOf<V> BitsOf(V v) {
    if constexpr (kLanes<V> == 1) {
        int32_t i;
        std::memcpy(&i, &v, sizeof(i));
        return i;
    } else {
        return (IntOf<V>)v;
    }
}
template <class V>
[[gnu::always_inline]] inline V FromBits(IntOf<V> i) {
    if constexpr (kLanes<V> == 1) {
        float f;
        std::memcpy(&f, &i, sizeof(f));
        return f;
    } else {
        return (V)i;
    }
}
// Truncation toward zero (|v| < 2^31).
template <class V>
[[gnu::always_inline]] inline IntOf<V> ToInt(V v) {
    if constexpr (kLanes<V> == 1) {
        return static_cast<int32_t>(v);
    } else {
        return __builtin_convertvector(v, IntOf<V>);
    }
}
template <class V>
[[gnu::always_inline]] inline V ToFloat(IntOf<V> i) {
    if constexpr (kLanes<V> == 1) {
        return static_cast<float>(i);
    } else {
        return __builtin_convertvector(i, V);
    }
}

// Nearest integer, ties to even, for |v| < 2^22: the sum drops exactly the
// fraction in the default rounding mode.
template <class V>
[[gnu::always_inline]] inline V RoundEven(V v) {
    const V magic = Set<V>(12582912.0f);  // 1.5 x 2^23
    const V sign_magic = Select(v < Set<V>(0.0f), -magic, magic);
    return (v + sign_magic) - sign_magic;
}
template <class V>
[[gnu::always_inline]] inline V Floor(V v) {
    const V t = ToFloat<V>(ToInt(v));
    return Select(t > v, t - Set<V>(1.0f), t);
}

// 2^x, relative error below 3e-7 over -126..126 (x is clamped to that range).
template <class V>
[[gnu::always_inline]] inline V Exp2(V x) {
    x = Clamp(x, -126.0f, 126.0f);
    const V n = RoundEven(x);
    const V f = x - n;  // -0.5..0.5, exact
    // Taylor series of e^(f ln 2) to the seventh power.
    V p = Set<V>(1.5252733804059841e-5f);
    p = p * f + Set<V>(1.5403530393381609e-4f);
    p = p * f + Set<V>(1.3333558146428443e-3f);
    p = p * f + Set<V>(9.6181291076284772e-3f);
    p = p * f + Set<V>(5.5504108664821580e-2f);
    p = p * f + Set<V>(2.4022650695910071e-1f);
    p = p * f + Set<V>(6.9314718055994531e-1f);
    p = p * f + Set<V>(1.0f);
    const IntOf<V> exponent = (ToInt(n) + SetInt<V>(127)) << 23;
    return p * FromBits<V>(exponent);
}

// log2(x) for x > 0 (values below 1e-30 count as 1e-30), absolute error below
// 2e-7 near 1 and relative error below 1e-7 elsewhere.
template <class V>
[[gnu::always_inline]] inline V Log2(V x) {
    x = Max(x, Set<V>(1e-30f));
    const IntOf<V> bits = BitsOf(x);
    IntOf<V> exponent = ((bits >> 23) & SetInt<V>(0xff)) - SetInt<V>(127);
    V m = FromBits<V>((bits & SetInt<V>(0x7fffff)) | SetInt<V>(0x3f800000));  // 1..2
    // Centre the mantissa on 1: sqrt(0.5)..sqrt(2).
    const MaskOf<V> high = m > Set<V>(1.41421356f);
    m = Select(high, m * Set<V>(0.5f), m);
    exponent = exponent + Select(high, SetInt<V>(1), SetInt<V>(0));
    const V t = (m - Set<V>(1.0f)) / (m + Set<V>(1.0f));
    const V t2 = t * t;
    // 2/ln 2 x atanh(t) = log2((1 + t)/(1 - t)), odd series to t^9.
    V p = Set<V>(0.32059890f);
    p = p * t2 + Set<V>(0.41219858f);
    p = p * t2 + Set<V>(0.57707802f);
    p = p * t2 + Set<V>(0.96179669f);
    p = p * t2 + Set<V>(2.88539008f);
    return ToFloat<V>(exponent) + p * t;
}

// a^b for a > 0.
template <class V>
[[gnu::always_inline]] inline V Pow(V a, V b) {
    return Exp2(b * Log2(a));
}
template <class V>
[[gnu::always_inline]] inline V Exp10(V x) {
    return Exp2(x * Set<V>(3.32192809f));
}
template <class V>
[[gnu::always_inline]] inline V Log10(V x) {
    return Log2(x) * Set<V>(0.30103000f);
}
template <class V>
[[gnu::always_inline]] inline V Ln(V x) {
    return Log2(x) * Set<V>(0.69314718f);
}
template <class V>
[[gnu::always_inline]] inline V Exp(V x) {
    return Exp2(x * Set<V>(1.44269504f));
}

// The sRGB transfer curve of a linear value (0..1).
template <class V>
[[gnu::always_inline]] inline V SrgbEncode(V y) {
    const V curve = Set<V>(1.055f) * Pow(y, Set<V>(0.41666666f)) - Set<V>(0.055f);
    return Select(y < Set<V>(0.0031308f), Set<V>(12.92f) * y, curve);
}

// Table lookups, lane by lane.
template <class V, class T>
[[gnu::always_inline]] inline V Gather(const T* table, IntOf<V> index) {
    return MakeLanes<V>([&](size_t k) { return static_cast<float>(table[IntLane(index, int(k))]); });
}

}  // namespace
}  // namespace ImageProcess
