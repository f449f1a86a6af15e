// Eight interleaved R, G, B, A pixels to one channel per AVX2 register and
// back: registers loaded with pixels 0-3 in their low halves and 4-7 in their
// high halves are transposed half by half (the transposition is its own
// inverse). For functions compiled for AVX2 only.
#pragma once

#include <immintrin.h>

namespace platform::display {

__attribute__((target("avx2"))) inline void TransposeHalves(__m256& r, __m256& g, __m256& b, __m256& a) {
    const __m256 t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpackhi_ps(r, g);
    const __m256 t2 = _mm256_unpacklo_ps(b, a), t3 = _mm256_unpackhi_ps(b, a);
    r = _mm256_shuffle_ps(t0, t2, 0x44);
    g = _mm256_shuffle_ps(t0, t2, 0xEE);
    b = _mm256_shuffle_ps(t1, t3, 0x44);
    a = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Loads and stores of eight pixels in that arrangement.
__attribute__((target("avx2"))) inline void LoadPixels8(const float* p, __m256& r, __m256& g, __m256& b, __m256& a) {
    r = _mm256_loadu2_m128(p + 16, p);
    g = _mm256_loadu2_m128(p + 20, p + 4);
    b = _mm256_loadu2_m128(p + 24, p + 8);
    a = _mm256_loadu2_m128(p + 28, p + 12);
    TransposeHalves(r, g, b, a);
}

__attribute__((target("avx2"))) inline void StorePixels8(float* p, __m256 r, __m256 g, __m256 b, __m256 a) {
    TransposeHalves(r, g, b, a);
    _mm256_storeu2_m128(p + 16, p, r);
    _mm256_storeu2_m128(p + 20, p + 4, g);
    _mm256_storeu2_m128(p + 24, p + 8, b);
    _mm256_storeu2_m128(p + 28, p + 12, a);
}

}  // namespace platform::display
