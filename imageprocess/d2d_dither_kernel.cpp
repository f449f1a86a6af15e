// Dither pixel function: the scalar reference and four pixels at a time in
// SSE2 (part of every x86-64 processor), with the same operations in the same
// order.
#include "imageprocess/d2d_dither_kernel.h"

#include "imageprocess/cpu_features.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>

namespace ImageProcess::D2D {
namespace {

constexpr float kInvTwoPi = 0.159154943f;
// 2 pi in two parts: the first exact in a few bits, so n x kTwoPiHigh is exact.
constexpr float kTwoPiHigh = 6.28125f;
// Added to the high part this gives 2 pi. Subtracting the parts one after the other in Sine loses
// less precision than subtracting n times a single rounded 2 pi.
constexpr float kTwoPiLow = 0.00193530717958647692f;
// Shifts the noise input per channel, so that red, green and blue of a pixel get different noise.
constexpr float kChannel[3] = {0.0f / 3.0f, 1.0f / 3.0f, 2.0f / 3.0f};

// Takes away the nearest whole number of turns, leaving r within about -pi to pi, then sums the
// Taylor series up to the 15th power. For x = 10, x / 2 pi is 1.59, n is 2 and r is about -2.566,
// whose sine is -0.544. The conversion rounds by the current SSE rounding mode, to nearest by
// default.
inline float Sine(float x) {
    const float n = float(_mm_cvt_ss2si(_mm_set_ss(x * kInvTwoPi)));
    const float r = (x - n * kTwoPiHigh) - n * kTwoPiLow;
    const float r2 = r * r;
    float p = -1.0f / 1307674368000.0f;
    p = p * r2 + 1.0f / 6227020800.0f;
    p = p * r2 - 1.0f / 39916800.0f;
    p = p * r2 + 1.0f / 362880.0f;
    p = p * r2 - 1.0f / 5040.0f;
    p = p * r2 + 1.0f / 120.0f;
    p = p * r2 - 1.0f / 6.0f;
    p = p * r2 + 1.0f;
    return r * p;
}

// Truncation goes toward zero, so negative fractions need one less: -1.25 truncates to -1, which
// is greater than v, and becomes -2. The value must fit a 32-bit integer.
inline float Floor(float v) {
    const float t = float(_mm_cvtt_ss2si(_mm_set_ss(v)));
    return t - (t > v ? 1.0f : 0.0f);
}

// Multiplies and adds stay separate steps as in Sine; fusing them would round once instead of
// twice and could part from the scalar result.
inline __m128 SineSse2(__m128 x) {
    const __m128 n = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(kInvTwoPi))));
    const __m128 r = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(kTwoPiHigh))),
                                _mm_mul_ps(n, _mm_set1_ps(kTwoPiLow)));
    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 p = _mm_set1_ps(-1.0f / 1307674368000.0f);
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 6227020800.0f));
    p = _mm_sub_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 39916800.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 362880.0f));
    p = _mm_sub_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 5040.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 120.0f));
    p = _mm_sub_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f / 6.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r2), _mm_set1_ps(1.0f));
    return _mm_mul_ps(r, p);
}

inline __m128 FloorSse2(__m128 v) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    // The comparison yields all-ones or all-zero lanes; masking the bits of 1.0 with them gives
    // the 1 or 0 to subtract.
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
}

// The fraction of the scaled sine serves as repeatable noise, t in -1 to 1. The square root
// reshapes it so that small offsets d are likelier than ones near a full step. For c = 0.5 and t =
// 0.25, d is -0.5, the level is floor(127.5) = 127, q is 0.498 and the result about 0.4985.
inline float DitherValue(float c, float dot) {
    const float s = Sine(dot) * 43758.5453f;
    const float fraction = s - Floor(s);
    const float t = fraction * 2.0f - 1.0f;
    const float sign = (t > 0.0f ? 1.0f : 0.0f) - (t < 0.0f ? 1.0f : 0.0f);
    const float d = sign * (std::sqrt(std::fabs(t)) - 1.0f);
    // Rounded, not floored: with zero-mean noise a floor draws every level half a step dark.
    float q = Floor((255.0f * c + d) + 0.5f) / 255.0f;
    // Noise can push the level past the ends: c = 1 with d = 0.9 gives 256 / 255, which is brought
    // back to 1.
    q = q > 0.0f ? q : 0.0f;
    q = q < 1.0f ? q : 1.0f;
    return c + 0.75f * (q - c);
}

inline __m128 DitherValueSse2(__m128 c, __m128 dot) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 s = _mm_mul_ps(SineSse2(dot), _mm_set1_ps(43758.5453f));
    const __m128 fraction = _mm_sub_ps(s, FloorSse2(s));
    const __m128 t = _mm_sub_ps(_mm_mul_ps(fraction, _mm_set1_ps(2.0f)), one);
    const __m128 sign = _mm_sub_ps(_mm_and_ps(_mm_cmpgt_ps(t, zero), one), _mm_and_ps(_mm_cmplt_ps(t, zero), one));
    // -0.0 has only the sign bit set, so and-not clears the sign and leaves the absolute value.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), t);
    const __m128 d = _mm_mul_ps(sign, _mm_sub_ps(_mm_sqrt_ps(magnitude), one));
    const __m128 level = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(255.0f), c), d), _mm_set1_ps(0.5f));
    __m128 q = _mm_div_ps(FloorSse2(level), _mm_set1_ps(255.0f));
    // The operand order matters: max and min return their second operand for a NaN, just as the
    // scalar comparisons pick the constant.
    q = _mm_max_ps(q, zero);
    q = _mm_min_ps(q, one);
    return _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(0.75f), _mm_sub_ps(q, c)));
}

}  // namespace

// The 0.5 takes the pixel's centre. The expression must stay equal to the one in
// DitherPixelsScalar, or the paths would draw different noise.
float DitherRowTerm(const DitherRow& row, int y) {
    const float py = ((float(y) + 0.5f) + row.offset_y) / row.size_y;
    return py * 78.233f;
}

void DitherColumnTerms(const DitherRow& row, const int* xs, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        const float px = ((float(xs[i]) + 0.5f) + row.offset_x) / row.size_x;
        const float third = px / 3.0f;
        // One run of count values per channel, so out needs 3 x count floats. With count 8, the
        // green term of pixel 2 lands at index 10.
        for (int k = 0; k < 3; ++k) out[k * count + i] = (third + kChannel[k]) * 12.9898f;
    }
}

void DitherPixelsScalar(const DitherRow& row, float* rgba, const int* xs, int count, int y) {
    const float py = ((float(y) + 0.5f) + row.offset_y) / row.size_y;
    const float row_term = py * 78.233f;
    for (int i = 0; i < count; ++i) {
        float* c = rgba + 4 * i;
        // Pure black and pure white stay exact. Without this, black with d = 0.6 would reach
        // floor(1.1) = 1 and show as a speck. The test covers the three channels together: a zero
        // beside a non-zero channel is still dithered.
        if ((c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) || (c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f))
            continue;
        const float px = ((float(xs[i]) + 0.5f) + row.offset_x) / row.size_x;
        const float third = px / 3.0f;
        for (int k = 0; k < 3; ++k) c[k] = DitherValue(c[k], (third + kChannel[k]) * 12.9898f + row_term);
    }
}

namespace {

// Pixels the wide paths leave over, from ready terms.
void DitherTail(float row_term, const DitherColumns& columns, float* rgba, int from, int count) {
    for (int i = from; i < count; ++i) {
        float* c = rgba + 4 * i;
        if ((c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f) || (c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f))
            continue;
        for (int k = 0; k < 3; ++k) c[k] = DitherValue(c[k], columns.term[k][i] + row_term);
    }
}

}  // namespace

void DitherPixelsSse2(float row_term_value, const DitherColumns& columns, float* rgba, int count) {
    const __m128 row_term = _mm_set1_ps(row_term_value);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    int i = 0;
    // For 10 pixels this handles 0 to 3 and 4 to 7; DitherTail takes 8 and 9, or everything when
    // count is below 4.
    for (; i + 4 <= count; i += 4) {
        float* p = rgba + 4 * i;
        __m128 r = _mm_loadu_ps(p), g = _mm_loadu_ps(p + 4), b = _mm_loadu_ps(p + 8), a = _mm_loadu_ps(p + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);  // now r, g, b, a hold one channel of four pixels
        // The wide form of the black-or-white skip: all four lanes are computed, and the mask then
        // picks the old value where the pixel must stay.
        const __m128 keep = _mm_or_ps(
            _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(r, zero), _mm_cmpeq_ps(g, zero)), _mm_cmpeq_ps(b, zero)),
            _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(r, one), _mm_cmpeq_ps(g, one)), _mm_cmpeq_ps(b, one)));
        __m128* channels[3] = {&r, &g, &b};
        for (int k = 0; k < 3; ++k) {
            const __m128 dot = _mm_add_ps(_mm_loadu_ps(columns.term[k] + i), row_term);
            const __m128 v = DitherValueSse2(*channels[k], dot);
            *channels[k] = _mm_or_ps(_mm_and_ps(keep, *channels[k]), _mm_andnot_ps(keep, v));
        }
        // The same transpose undoes itself, and alpha returns to its place unchanged.
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(p, r);
        _mm_storeu_ps(p + 4, g);
        _mm_storeu_ps(p + 8, b);
        _mm_storeu_ps(p + 12, a);
    }
    DitherTail(row_term_value, columns, rgba, i, count);
}

void DitherPixels(float row_term, const DitherColumns& columns, float* rgba, int count) {
    // Asked on each call, so a test override of the features takes effect at the next row.
    if (HasCpuFeature(CPU_FEATURE_AVX2)) DitherPixelsAvx2(row_term, columns, rgba, count);
    else DitherPixelsSse2(row_term, columns, rgba, count);
}

}  // namespace ImageProcess::D2D
