// Dither pixel function, eight pixels at a time in AVX2, with the operations
// of the scalar path in the same order (so the same bits).
#include <immintrin.h>

#include "imageprocess/d2d_dither_kernel.h"
#include "platform/display/avx2_transpose.h"

namespace ImageProcess::D2D {
namespace {

// Applied to each function that uses these instructions, so the rest of the file still compiles
// for the baseline processor. The attribute does not ask for FMA: a fused multiply-add rounds once
// instead of twice and would break bit equality with the scalar path.
#define LV_AVX2 __attribute__((target("avx2")))

// n is the nearest whole number of turns. 2 pi is subtracted in two parts: 6.28125 has few
// significant bits, so n * 6.28125 is exact for moderate n, and the second product adds the small
// rest. For x = 10, n = 2 and r = 10 - 12.5625 - 0.00387 = -2.56637.
LV_AVX2 inline __m256 Sine(__m256 x) {
    const __m256 n = _mm256_cvtepi32_ps(_mm256_cvtps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(0.159154943f))));
    const __m256 r = _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(n, _mm256_set1_ps(6.28125f))),
                                   _mm256_mul_ps(n, _mm256_set1_ps(0.00193530717958647692f)));
    const __m256 r2 = _mm256_mul_ps(r, r);
    // Taylor coefficients from 1/15! down to 1, nested in r2; the alternating signs sit in the add
    // and sub steps.
    __m256 p = _mm256_set1_ps(-1.0f / 1307674368000.0f);
    p = _mm256_add_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 6227020800.0f));
    p = _mm256_sub_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 39916800.0f));
    p = _mm256_add_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 362880.0f));
    p = _mm256_sub_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 5040.0f));
    p = _mm256_add_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 120.0f));
    p = _mm256_sub_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f / 6.0f));
    p = _mm256_add_ps(_mm256_mul_ps(p, r2), _mm256_set1_ps(1.0f));
    return _mm256_mul_ps(r, p);
}

LV_AVX2 inline __m256 Floor(__m256 v) {
    const __m256 t = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(v));
    return _mm256_sub_ps(t, _mm256_and_ps(_mm256_cmp_ps(t, v, _CMP_GT_OQ), _mm256_set1_ps(1.0f)));
}

// For c = 0.5 and a fraction of 0.75: t = 0.5, d = -0.293, level = 127.707, q = 127/255, and the
// result 0.49853 rounds to 127.
LV_AVX2 inline __m256 DitherValue(__m256 c, __m256 dot) {
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 s = _mm256_mul_ps(Sine(dot), _mm256_set1_ps(43758.5453f));
    const __m256 fraction = _mm256_sub_ps(s, Floor(s));
    const __m256 t = _mm256_sub_ps(_mm256_mul_ps(fraction, _mm256_set1_ps(2.0f)), one);
    const __m256 sign = _mm256_sub_ps(_mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GT_OQ), one),
                                      _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_LT_OQ), one));
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
    const __m256 d = _mm256_mul_ps(sign, _mm256_sub_ps(_mm256_sqrt_ps(magnitude), one));
    const __m256 level =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(255.0f), c), d), _mm256_set1_ps(0.5f));
    __m256 q = _mm256_div_ps(Floor(level), _mm256_set1_ps(255.0f));
    // Noise can carry a channel of 0 to level -1 and a channel of 1 to level 256.
    q = _mm256_max_ps(q, zero);
    q = _mm256_min_ps(q, one);
    return _mm256_add_ps(c, _mm256_mul_ps(_mm256_set1_ps(0.75f), _mm256_sub_ps(q, c)));
}

}  // namespace

LV_AVX2 void DitherPixelsAvx2(float row_term_value, const DitherColumns& columns, float* rgba, int count) {
    const __m256 row_term = _mm256_set1_ps(row_term_value);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // Pixels 0-3 in the low halves, 4-7 in the high halves.
        __m256 r, g, b, a;
        platform::display::LoadPixels8(rgba + 4 * i, r, g, b, a);
        const __m256 black = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(r, zero, _CMP_EQ_OQ), _mm256_cmp_ps(g, zero, _CMP_EQ_OQ)),
                                           _mm256_cmp_ps(b, zero, _CMP_EQ_OQ));
        const __m256 white = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(r, one, _CMP_EQ_OQ), _mm256_cmp_ps(g, one, _CMP_EQ_OQ)),
                                           _mm256_cmp_ps(b, one, _CMP_EQ_OQ));
        // Decided from all three channels before the loop overwrites any of them.
        const __m256 keep = _mm256_or_ps(black, white);
        __m256* channels[3] = {&r, &g, &b};
        for (int k = 0; k < 3; ++k) {
            // The terms in the lanes' order: pixels 0-3 low, 4-7 high.
            const __m256 dot = _mm256_add_ps(_mm256_loadu_ps(columns.term[k] + i), row_term);
            *channels[k] = _mm256_blendv_ps(DitherValue(*channels[k], dot), *channels[k], keep);
        }
        platform::display::StorePixels8(rgba + 4 * i, r, g, b, a);
    }
    // The last one to seven pixels: term planes advance one float per pixel, rgba four.
    if (i < count) DitherPixelsSse2(row_term_value, {{columns.term[0] + i, columns.term[1] + i, columns.term[2] + i}},
                                    rgba + 4 * i, count - i);
}

}  // namespace ImageProcess::D2D
