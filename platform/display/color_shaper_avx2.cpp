// Matrix-shaper transform of float pixels, eight at a time in AVX2 with table
// reads by gather; the operations of the scalar path in the same order.
#include <immintrin.h>

#include "platform/display/color_shaper.h"

namespace platform::display {
namespace {

#define LV_AVX2 __attribute__((target("avx2")))

// Rows of four RGBA pixels in each 128-bit half to one channel per register,
// and back (the transposition is its own inverse).
LV_AVX2 inline void Transpose(__m256& r, __m256& g, __m256& b, __m256& a) {
    const __m256 t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpackhi_ps(r, g);
    const __m256 t2 = _mm256_unpacklo_ps(b, a), t3 = _mm256_unpackhi_ps(b, a);
    r = _mm256_shuffle_ps(t0, t2, 0x44);
    g = _mm256_shuffle_ps(t0, t2, 0xEE);
    b = _mm256_shuffle_ps(t1, t3, 0x44);
    a = _mm256_shuffle_ps(t1, t3, 0xEE);
}

LV_AVX2 inline __m256 Interpolate(const float* table, __m256i index, __m256 fraction) {
    const __m256 a = _mm256_i32gather_ps(table, index, 4);
    const __m256 b = _mm256_i32gather_ps(table + 1, index, 4);
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fraction));
}

}  // namespace

LV_AVX2 int ColorShaper::TransformFloatAvx2(const float* source, float* destination, int count) const {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 smallest = _mm256_castsi256_ps(_mm256_set1_epi32(int(kLowBits << kMantissaShift)));
    const __m256 fraction_scale = _mm256_set1_ps(1.0f / (1u << kMantissaShift));
    const __m256i high = _mm256_set1_epi32(65534);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const float* s = source + 4 * i;
        __m256 r = _mm256_loadu2_m128(s + 16, s), g = _mm256_loadu2_m128(s + 20, s + 4);
        __m256 b = _mm256_loadu2_m128(s + 24, s + 8), a = _mm256_loadu2_m128(s + 28, s + 12);
        Transpose(r, g, b, a);
        const __m256 channel[3] = {r, g, b};
        __m256 lin[3];
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_min_ps(_mm256_max_ps(channel[c], zero), one);
            const __m256 x = _mm256_mul_ps(v, _mm256_set1_ps(65535.0f));
            const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(x), high);
            lin[c] = Interpolate(decode16_[c].data(), k, _mm256_sub_ps(x, _mm256_cvtepi32_ps(k)));
        }
        __m256 out[3];
        for (int k = 0; k < 3; ++k) {
            const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(matrix_[k][0]), lin[0]),
                                                         _mm256_mul_ps(_mm256_set1_ps(matrix_[k][1]), lin[1])),
                                           _mm256_mul_ps(_mm256_set1_ps(matrix_[k][2]), lin[2]));
            const __m256i bits = _mm256_castps_si256(_mm256_max_ps(_mm256_min_ps(y, one), smallest));
            const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(bits, kMantissaShift), _mm256_set1_epi32(int(kLowBits)));
            const __m256 f = _mm256_mul_ps(
                _mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32((1 << kMantissaShift) - 1))),
                fraction_scale);
            out[k] = Interpolate(encode_[k].data(), index, f);
        }
        r = out[0], g = out[1], b = out[2];
        Transpose(r, g, b, a);
        float* d = destination + 4 * i;
        _mm256_storeu2_m128(d + 16, d, r);
        _mm256_storeu2_m128(d + 20, d + 4, g);
        _mm256_storeu2_m128(d + 24, d + 8, b);
        _mm256_storeu2_m128(d + 28, d + 12, a);
    }
    return i;
}

}  // namespace platform::display
