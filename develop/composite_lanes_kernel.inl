// The lane kernel of the common composite pixel, written once over a lane
// count (8: AVX2, 16: AVX-512). Each file includes this under its instruction-
// set pragma; everything has internal linkage.
//
// Integer steps keep the per-pixel path's arithmetic: products of two 16-bit
// values fit 32 unsigned bits here, division by 65535 is exact through
// Div65535, and divisions by a per-pixel divisor through DivFloor (a float
// quotient put right by its remainder). The sharpening factor repeats the float
// operations of its scalar table in the same order, and the build forbids fused
// multiply-adds.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "develop/composite_lanes.h"
#include "develop/vibrance_grids.h"

namespace ImageProcess {
namespace {

template <int N>
struct LaneTypes;

template <>
struct LaneTypes<8> {
    typedef int32_t I __attribute__((vector_size(32)));
    typedef uint32_t U __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t H __attribute__((vector_size(16)));  // half of the lanes
    static H Low(I v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
    static H High(I v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
    static I Round(F v) { return I(_mm256_cvtps_epi32(__m256(v))); }
    // table[index] and table[index + 1] of every lane, as one 64-bit load each.
    static void GatherPair(const uint32_t* table, I index, U& first, U& second) {
        const long long* base = reinterpret_cast<const long long*>(table);
        const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256i low =
            _mm256_permutevar8x32_epi32(_mm256_i32gather_epi64(base, __m128i(Low(index)), 4), order);
        const __m256i high =
            _mm256_permutevar8x32_epi32(_mm256_i32gather_epi64(base, __m128i(High(index)), 4), order);
        first = U(_mm256_permute2x128_si256(low, high, 0x20));
        second = U(_mm256_permute2x128_si256(low, high, 0x31));
    }
    static bool Any(I mask) { return !_mm256_testz_si256(__m256i(mask), __m256i(mask)); }
    // The even and the odd values of 2 N interleaved floats.
    static void Deinterleave(F low, F high, F& even, F& odd) {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
    }
};

template <>
struct LaneTypes<16> {
    typedef int32_t I __attribute__((vector_size(64)));
    typedef uint32_t U __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(64)));
    typedef int32_t H __attribute__((vector_size(32)));
    static H Low(I v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
    static H High(I v) { return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15); }
    // The full-mask forms: the plain ones start from an undefined register,
    // which the compiler reports as uninitialised.
    static I Round(F v) { return I(_mm512_maskz_cvtps_epi32(0xFFFF, __m512(v))); }
    static void GatherPair(const uint32_t* table, I index, U& first, U& second) {
        const __m512i low =
            _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, __m256i(Low(index)), table, 4);
        const __m512i high =
            _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, __m256i(High(index)), table, 4);
        const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        first = U(_mm512_permutex2var_epi32(low, even, high));
        second = U(_mm512_permutex2var_epi32(low, odd, high));
    }
    static bool Any(I mask) { return _mm512_test_epi32_mask(__m512i(mask), __m512i(mask)) != 0; }
    static void Deinterleave(F low, F high, F& even, F& odd) {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    }
};

// Channels and blur luminance of a run into lane arrays, and results back into
// samples: plain loops the compiler vectorises for the instruction set.
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")
template <class Sample, int kChannels>
void UnpackRun(const Sample* __restrict in, const Sample* __restrict blurred, int n, int32_t* __restrict r,
               int32_t* __restrict g, int32_t* __restrict b, int32_t* __restrict luma) {
    for (int i = 0; i < n; ++i) {
        r[i] = in[i * kChannels + 2];
        g[i] = in[i * kChannels + 1];
        b[i] = in[i * kChannels];
    }
    if (blurred)
        for (int i = 0; i < n; ++i)
            luma[i] = (9798 * blurred[i * kChannels + 2] + 19235 * blurred[i * kChannels + 1] +
                       3735 * blurred[i * kChannels] + 16384) >>
                      15;
}

template <class Sample, int kChannels>
void PackRun(const int32_t* __restrict r, const int32_t* __restrict g, const int32_t* __restrict b,
             const Sample* __restrict in, Sample* __restrict out, int n) {
    for (int i = 0; i < n; ++i) {
        out[i * kChannels] = static_cast<Sample>(b[i]);
        out[i * kChannels + 1] = static_cast<Sample>(g[i]);
        out[i * kChannels + 2] = static_cast<Sample>(r[i]);
        if (kChannels == 4) out[i * kChannels + 3] = in[i * kChannels + 3];
    }
}
#pragma GCC pop_options

template <int N>
struct CompositeLaneKernel {
    using L = LaneTypes<N>;
    using I = typename L::I;
    using U = typename L::U;
    using F = typename L::F;
    // Doubles four lanes at a time: a wider vector than the instruction set's
    // is split by the compiler, and its comparisons one lane at a time.
    typedef double D __attribute__((vector_size(4 * sizeof(double))));
    typedef int32_t I4 __attribute__((vector_size(4 * sizeof(int32_t))));
    typedef float F4 __attribute__((vector_size(4 * sizeof(float))));

    static I Load(const int32_t* p) {
        I v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(int32_t* p, I v) { std::memcpy(p, &v, sizeof v); }
    static I Max(I a, I b) { return a > b ? a : b; }
    static I Min(I a, I b) { return a < b ? a : b; }
    static I Clamp(I v, int low, int high) { return Min(Max(v, I{} + low), I{} + high); }

    // floor(x / 65535) for x <= 65535^2 + 98303 (x = 65536 a + b: the quotient
    // is a + floor((a + b) / 65535), and a + b stays below 131070).
    static U Div65535(U x) { return (x + (x >> 16) + 1) >> 16; }

    // floor(n / b) for 0 <= n < 2^32 (given modulo 2^32 in `n`, as a float in
    // `nf`), b > 0 and a quotient below 2^16: the float quotient is within 0.02
    // of the true one, so its truncation is off by one at most, which the
    // remainder (exact modulo 2^32, and small) puts right.
    static I DivFloor(U n, F nf, I b) { return FloorFrom(n, __builtin_convertvector(nf / Float(b), I), b); }
    // floor(n / b) from q, a guess off by one at most: the remainder (exact
    // modulo 2^32, and small) puts it right.
    static I FloorFrom(U n, I q, I b) {
        const I rest = I(n - U(q) * U(b));
        return q - (rest >= b) + (rest < 0);
    }
    static F Float(I v) { return __builtin_convertvector(v, F); }
    // Lanes 4 k .. 4 k + 3.
    template <int k, class V>
    static auto Quarter(V v) {
        return __builtin_shufflevector(v, v, 4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
    }
    // `step` of lanes 4 k .. 4 k + 3 of each argument, for every k, joined.
    template <class Step>
    static I ByQuarters(Step step, I a, F b, F c) {
        const I4 q0 = step(Quarter<0>(a), Quarter<0>(b), Quarter<0>(c));
        const I4 q1 = step(Quarter<1>(a), Quarter<1>(b), Quarter<1>(c));
        if constexpr (N == 8) {
            return __builtin_shufflevector(q0, q1, 0, 1, 2, 3, 4, 5, 6, 7);
        } else {
            const I4 q2 = step(Quarter<2>(a), Quarter<2>(b), Quarter<2>(c));
            const I4 q3 = step(Quarter<3>(a), Quarter<3>(b), Quarter<3>(c));
            typedef int32_t I8 __attribute__((vector_size(8 * sizeof(int32_t))));
            const I8 low = __builtin_shufflevector(q0, q1, 0, 1, 2, 3, 4, 5, 6, 7);
            const I8 high = __builtin_shufflevector(q2, q3, 0, 1, 2, 3, 4, 5, 6, 7);
            return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        }
    }
    // floor(n / d) for 0 <= n < 2^31, a whole constant d > 0 and a quotient
    // below 2^20: n times the float reciprocal is within 0.2 of the quotient.
    static I DivSmall(I n, int d) {
        return FloorFrom(U(n), __builtin_convertvector(Float(n) * (1.0f / float(d)), I), I{} + d);
    }

    // Bilinear lookup of a packed grid: saturation and value of the target.
    struct Corners {
        I index;               // upper left corner's cell within a grid
        U w00, w01, w10, w11;  // weights in 1/65536
    };
    static Corners GridCorners(U s, U v) {
        // s x 16 x 65536 / 65535 = 16 s + floor(16 s / 65535)
        const U xs = 16 * s + Div65535(16 * s), xv = 16 * v + Div65535(16 * v);
        const U fx = xs & 0xFFFF, fy = xv & 0xFFFF;
        const U gx = 65536 - fx, gy = 65536 - fy;
        Corners k;
        k.index = I((xv >> 16) * kPackedVibranceSide + (xs >> 16));
        // gx x gy overflows only at 65536 x 65536, where the weight is gy.
        k.w00 = gx == 65536 ? gy : (gx * gy) >> 16;
        k.w01 = (fx * gy) >> 16;
        k.w10 = (gx * fy) >> 16;
        k.w11 = (fx * fy) >> 16;
        return k;
    }
    // `index`: the upper left corner's cell in the packed grids.
    static void Lookup(const uint32_t* grids, I index, const Corners& k, U& saturation, U& value) {
        U a, b, c, d;
        L::GatherPair(grids, index, a, b);
        L::GatherPair(grids, index + kPackedVibranceSide, c, d);
        const U sat =
            k.w00 * (a & 0xFFFF) + k.w01 * (b & 0xFFFF) + k.w10 * (c & 0xFFFF) + k.w11 * (d & 0xFFFF);
        const U val = k.w00 * (a >> 16) + k.w01 * (b >> 16) + k.w10 * (c >> 16) + k.w11 * (d >> 16);
        saturation = (sat + 32768) >> 16;
        value = (val + 32768) >> 16;
    }

    // To HSV, vibrance, back to RGB, on the lanes whose amount is non-zero;
    // channels on the 16-bit scale.
    static void Vibrance(I& r, I& g, I& b, I amount, const uint32_t* grids) {
        const I max = Max(r, Max(g, b)), min = Min(r, Min(g, b)), d = max - min;
        const I grey = d == 0;
        const I on_r = max == r, on_g = ~on_r & (max == g);
        const I x = on_r ? g : on_g ? b : r, y = on_r ? b : on_g ? r : g;
        const I base = on_r ? I{} : on_g ? I{} + 21845 : I{} + 43691;
        const I up = x >= y;
        const I dd = grey ? I{} + 1 : d;
        const I diff = up ? x - y : y - x;
        const I q = DivFloor(U(diff) * 65535 + U(3 * dd), Float(diff) * 65535.0f + Float(3 * dd), 6 * dd);
        const I hue = grey ? I{} : ((up ? base + q : (on_r ? I{} + 65536 : base) - q) & 0xFFFF);
        const I sq =
            DivFloor(U(d) * 65535 + U(max >> 1), Float(d) * 65535.0f + Float(max >> 1), grey ? I{} + 1 : max);
        U s = U(grey ? I{} : sq);
        U v = U(max);

        // Negative amounts take grid C, positive ones grid B, blended with
        // grid A by hue: B's share is 0 up to hue 5461, rises to the whole at
        // 9102 and falls again above 54613.
        const Corners k = GridCorners(s, v);
        const I negative = amount < 0;
        U ts, tv;
        const I grid = negative ? I{} + 2 * kPackedVibranceCells : I{} + kPackedVibranceCells;
        Lookup(grids, k.index + grid, k, ts, tv);
        const I share = hue <= 5461 ? I{} : hue <= 9102 ? hue - 5462 : hue <= 54613 ? I{} + 1 : 65536 - hue;
        const I span =
            hue <= 5461 ? I{} + 1 : hue <= 9102 ? I{} + 3640 : hue <= 54613 ? I{} + 1 : I{} + 10922;
        const I mixed = ~negative & (share != span);
        if (L::Any(mixed)) {
            U as, av;
            Lookup(grids, k.index, k, as, av);
            const I rest = span - share;
            const I ms = DivFloor(U(I(as) * rest + I(ts) * share),
                                  Float(I(as)) * Float(rest) + Float(I(ts)) * Float(share), span);
            const I mv = DivFloor(U(I(av) * rest + I(tv) * share),
                                  Float(I(av)) * Float(rest) + Float(I(tv)) * Float(share), span);
            ts = mixed ? U(ms) : ts;
            tv = mixed ? U(mv) : tv;
        }
        const U a = U(Min(negative ? -amount : amount, I{} + 65535));
        const I apply = (s != 0) & (v != 0);
        const U s2 = Div65535(a * ts + s * (65535 - a)), v2 = Div65535(v * (65535 - a) + a * tv);
        s = apply ? s2 : s;
        v = apply ? v2 : v;

        const I c = I(Div65535(s * v + 32767));
        const I three_h = 3 * hue;
        const I sector = (three_h * 2) >> 16;
        const I t = (sector & 1) != 0 ? 32768 * (sector + 1) - three_h : three_h - 32768 * sector;
        const I xc = (c * t + 16384) >> 15;
        const I m = I(v) - c;
        const I on = amount != 0;
        r = on ? m + ((sector == 0) | (sector == 5) ? c : (sector == 1) | (sector == 4) ? xc : I{}) : r;
        g = on ? m + ((sector == 1) | (sector == 2) ? c : (sector == 0) | (sector == 3) ? xc : I{}) : g;
        b = on ? m + ((sector == 3) | (sector == 4) ? c : (sector == 2) | (sector == 5) ? xc : I{}) : b;
    }

    // Dehaze on the lanes whose amount t is non-zero, channels on the 16-bit
    // scale; e and f are the pixel's factor and offset from the maps. The
    // transmission is formed in double as the per-pixel path forms it; the
    // divisions are float guesses put right by their remainders.
    static void Dehaze(I& r, I& g, I& b, I t, F e, F f, const int light[3]) {
        const I luma = (9798 * r + 19235 * g + 3735 * b + 16384) >> 15;
        I u = ByQuarters(
            [](I4 y, F4 e4, F4 f4) {
                const D x = __builtin_convertvector(y, D) * __builtin_convertvector(e4, D) +
                            __builtin_convertvector(f4, D) * 65535.0;
                // Rounded to a 64-bit integer and clamped to 16 bits: a value past
                // the 64-bit range (or NaN) rounds to the smallest integer, so
                // clamps to 0. Rounding ties to even: whole numbers below 2^52
                // added to 2^52.
                const D zero = D{};
                const D clamped = ((x > 0.0) & (x < 0x1p63)) ? (x < 65535.0 ? x : zero + 65535.0) : zero;
                return __builtin_convertvector((clamped + 0x1p52) - 0x1p52, I4);
            },
            luma, e, f);
        u = t < -500 ? DivSmall(u * (t + 5500), 5000) : u;
        const U um = U(u);
        const I w = DivSmall(65535000 + t * (u - 65535), 1000);
        const I wd = Max(w, I{} + 1);
        const F inverse = 1.0f / Float(wd);
        I* const channels[3] = {&r, &g, &b};
        for (int i = 0; i < 3; ++i) {
            const I c = *channels[i], level = I{} + light[i];
            // Adding haze: towards the light by the transmission.
            const I l = I(Div65535(um * U(c) + U(level) * (65535 - um)));
            const I added = DivSmall((t + 1000) * c - t * l, 1000);
            // Removing it: channels below the light pushed away from it, to
            // black where the transmission is 0.
            // min(floor(gap x 65535 / wd), level): the float quotient is within
            // 0.2 of the true one below 2^20, and past that beyond any level.
            const I gap = Max(level - c, I{});
            const F qf = Float(gap) * 65535.0f * inverse;
            const I guess = __builtin_convertvector(qf < 0x1p20f ? qf : F{} + 0x1p20f, I);
            const I q = FloorFrom(U(gap) * 65535, guess, wd);
            const I pushed = w > 0 ? level - (qf < 0x1p20f ? Min(q, level) : level) : I{};
            const I removed = c < level ? pushed : c;
            *channels[i] = t == 0 ? c : t < 1 ? added : removed;
        }
    }

    static void Run(const COMPOSITE_LANES& k, int count, const COMPOSITE_LANE_PIXELS& p) {
        const int limit = k.sharpen_limit;
        const uint32_t* grids = GetPackedVibranceGrids();
        for (int i = 0; i < count; i += N) {
            I r = Load(p.r + i), g = Load(p.g + i), b = Load(p.b + i);
            if (limit) {
                F gain;
                std::memcpy(&gain, p.sharpen_gain + i, sizeof gain);
                const I y = (9798 * r + 19235 * g + 3735 * b + 16384) >> 15;
                const I d = Clamp(y - Load(p.blurred_luma + i), -limit, limit);
                const F t = __builtin_convertvector(d < 0 ? -d : d, F) / float(limit);
                const F s = (3.0f - 2.0f * t) * t * t;
                const F factor = s * k.sharpen_threshold + k.sharpen_base;
                const I step = L::Round(__builtin_convertvector(d, F) * factor * gain);
                r = Clamp(r + step, 0, k.full);
                g = Clamp(g + step, 0, k.full);
                b = Clamp(b + step, 0, k.full);
            }
            const I amount = Load(p.vibrance + i);
            const I dehaze = p.dehaze ? Load(p.dehaze + i) : I{};
            const bool dehazes = L::Any(dehaze);
            if (dehazes || L::Any(amount)) {
                if (k.eight) {
                    r *= 257;
                    g *= 257;
                    b *= 257;
                }
                if (dehazes) {
                    F low, high, e, f;
                    std::memcpy(&low, p.haze + 2 * i, sizeof low);
                    std::memcpy(&high, p.haze + 2 * i + N, sizeof high);
                    L::Deinterleave(low, high, e, f);
                    Dehaze(r, g, b, dehaze, e, f, k.haze_light);
                }
                Vibrance(r, g, b, amount, grids);
                if (k.eight) {
                    r = I(Div65535(U(r * 255 + 32767)));
                    g = I(Div65535(U(g * 255 + 32767)));
                    b = I(Div65535(U(b * 255 + 32767)));
                }
            }
            Store(p.r + i, r);
            Store(p.g + i, g);
            Store(p.b + i, b);
        }
    }

    template <class Sample, int kChannels>
    static void RunSamples(const COMPOSITE_LANES& k, const COMPOSITE_LANE_RUN& run) {
        constexpr int kChunk = 256;
        alignas(64) int32_t r[kChunk], g[kChunk], b[kChunk], luma[kChunk], vibrance[kChunk], dehaze[kChunk];
        alignas(64) float gain[kChunk], haze[2 * kChunk];
        const Sample* blurred = k.sharpen_limit ? static_cast<const Sample*>(run.blurred) : nullptr;
        std::fill_n(gain, kChunk, blurred ? run.sharpen_gain : 0.0f);
        std::fill_n(vibrance, kChunk, run.vibrance);
        std::fill_n(dehaze, kChunk, run.haze ? run.dehaze : 0);
        std::fill_n(luma, kChunk, 0);
        std::fill_n(haze, 2 * kChunk, 0.0f);
        const COMPOSITE_LANE_PIXELS arrays{r, g, b, luma, gain, vibrance, dehaze, haze};
        const Sample* in = static_cast<const Sample*>(run.input);
        Sample* out = static_cast<Sample*>(run.output);
        for (int start = 0; start < run.count; start += kChunk) {
            const int n = std::min(kChunk, run.count - start);
            const int64_t at = int64_t(start) * kChannels;
            UnpackRun<Sample, kChannels>(in + at, blurred ? blurred + at : nullptr, n, r, g, b, luma);
            for (int i = n; i % N; ++i) r[i] = g[i] = b[i] = luma[i] = 0;
            if (run.haze) std::copy_n(run.haze + 2 * int64_t(start), 2 * n, haze);
            Run(k, n, arrays);
            PackRun<Sample, kChannels>(r, g, b, in + at, out + at, n);
        }
    }
    static void RunRow(const COMPOSITE_LANES& k, const COMPOSITE_LANE_RUN& run) {
        if (k.eight)
            (run.channels == 4 ? RunSamples<uint8_t, 4> : RunSamples<uint8_t, 3>)(k, run);
        else
            (run.channels == 4 ? RunSamples<uint16_t, 4> : RunSamples<uint16_t, 3>)(k, run);
    }
};

}  // namespace
}  // namespace ImageProcess
