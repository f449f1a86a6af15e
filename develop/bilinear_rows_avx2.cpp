// The bilinear row sampler's positions eight at a time, AVX2: the weights, their
// truncation and the sums in the scalar row's own order, so every output keeps its bits.
#include "develop/develop_math.h"

#pragma GCC target("avx2")
#include <immintrin.h>

// Returns how many positions were written, the largest multiple of 8 not above n (16 for n = 19);
// output for the rest is untouched and left to the caller. `rows` are byte offsets into a table,
// while `left` and `right` count floats.
int BilinearRowAvx2(int n, const float* fraction, const int* left, const int* right, float fy,
                    const float* const* tables, int count, const int64_t rows[2], float* output) {
    const __m256 one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(65536.0f);
    const __m256 up = _mm256_set1_ps(1.0f - fy), down = _mm256_set1_ps(fy);
    const __m256 back = _mm256_set1_ps(1.0f / 65536.0f);
    const auto weight = [&](__m256 a, __m256 b) {
        // Products become whole 65536ths, cut towards zero: 0.3 * 0.7 * 65536 = 13762.56 gives
        // 13762. Rounding to nearest instead would change output bits.
        return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(a, b), scale)));
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 fx = _mm256_loadu_ps(fraction + i), gx = _mm256_sub_ps(one, fx);
        const __m256 w0 = weight(gx, up), w1 = weight(fx, up), w2 = weight(gx, down), w3 = weight(fx, down);
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        for (int t = 0; t < count; ++t) {
            const unsigned char* base = reinterpret_cast<const unsigned char*>(tables[t]);
            const float* top = reinterpret_cast<const float*>(base + rows[0]);
            const float* bottom = reinterpret_cast<const float*>(base + rows[1]);
            const __m256 c0 = _mm256_i32gather_ps(top, l, 4), c1 = _mm256_i32gather_ps(top, r, 4);
            const __m256 c2 = _mm256_i32gather_ps(bottom, l, 4), c3 = _mm256_i32gather_ps(bottom, r, 4);
            const __m256 sum = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, c0), _mm256_mul_ps(w1, c1)), _mm256_mul_ps(w2, c2)),
                _mm256_mul_ps(w3, c3));
            alignas(32) float values[8];
            _mm256_store_ps(values, _mm256_mul_ps(sum, back));
            // Output is interleaved by table: with count = 3, position 2 of table 1 lands in
            // output[7].
            for (int k = 0; k < 8; ++k) output[(i + k) * count + t] = values[k];
        }
    }
    return i;
}

