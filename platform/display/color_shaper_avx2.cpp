// Matrix-shaper transform of float pixels, eight at a time in AVX2 with table
// reads by gather; the operations of the scalar path in the same order.
#include <immintrin.h>

#include "platform/display/avx2_transpose.h"
#include "platform/display/color_shaper.h"

namespace platform::display {
namespace {

#define LV_AVX2 __attribute__((target("avx2")))

// table[index] + (table[index + 1] - table[index]) fraction, each pair of
// neighbouring entries read as one 64-bit element: half as many gathered
// elements as two reads of eight, and a gather costs by its elements.
LV_AVX2 inline __m256 Interpolate(const float* table, __m256i index, __m256 fraction) {
    // Pixels 0, 1, 4, 5 to the first gather and 2, 3, 6, 7 to the second, so that
    // the shuffles below give the entries back in pixel order.
    const __m256i order = _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const auto* pairs = reinterpret_cast<const long long*>(table);
    const __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(order), 4));
    const __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(order, 1), 4));
    const __m256 a = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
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
        __m256 r, g, b, a;
        LoadPixels8(source + 4 * i, r, g, b, a);
        const __m256 channel[3] = {r, g, b};
        __m256 lin[3];
        for (int c = 0; c < 3; ++c) {
            const __m256 v = _mm256_min_ps(_mm256_max_ps(channel[c], zero), one);
            const __m256 x = _mm256_mul_ps(v, _mm256_set1_ps(65535.0f));
            const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(x), high);
            const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(k));
            // Samples of a 16-bit image fall on the entries: a + (b - a) 0 is a.
            lin[c] = _mm256_movemask_ps(_mm256_cmp_ps(f, zero, _CMP_NEQ_UQ))
                         ? Interpolate(decode16_[c], k, f)
                         : _mm256_i32gather_ps(decode16_[c], k, 4);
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
            out[k] = Interpolate(encode_[k], index, f);
        }
        StorePixels8(destination + 4 * i, out[0], out[1], out[2], a);
    }
    return i;
}

}  // namespace platform::display
