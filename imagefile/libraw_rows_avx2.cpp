#include "imagefile/libraw_rows.h"

#pragma GCC target("avx2")
#include <immintrin.h>

namespace ImageFile {
namespace {

// Four pixels as two vectors of eight 32-bit samples (pixels 0-1, then 2-3).
inline void Widen(const uint16_t* pixels, __m256i& first, __m256i& second) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    first = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(raw));
    second = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(raw, 1));
}

// Two vectors of eight 32-bit samples in 0..65535 back to four pixels of 16-bit samples
// in order (the pack works within each half: pixels 0, 2 | 1, 3).
inline __m256i Narrow(__m256i first, __m256i second) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
}

}  // namespace

size_t ScaleColorsAvx2(uint16_t* pixels, size_t count, const uint32_t black[4], const float scale[4]) {
    const __m256i b = _mm256_setr_epi32(int(black[0]), int(black[1]), int(black[2]), int(black[3]), int(black[0]),
                                        int(black[1]), int(black[2]), int(black[3]));
    const __m256 s = _mm256_setr_ps(scale[0], scale[1], scale[2], scale[3], scale[0], scale[1], scale[2], scale[3]);
    const __m256 one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(65535.0f);
    const __m256i top = _mm256_set1_epi32(65535);
    auto step = [&](__m256i x) {
        // The difference is exact in 32 bits and as a float: both sides are 16-bit.
        const __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(x, b)), s);
        // Ordered comparisons: a product that is not a number gives 0, as the scalar step.
        const __m256 atLeastOne = _mm256_cmp_ps(v, one, _CMP_GE_OQ);
        const __m256i cut = _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_castps_si256(atLeastOne));
        return _mm256_blendv_epi8(cut, top, _mm256_castps_si256(_mm256_cmp_ps(v, full, _CMP_GE_OQ)));
    };
    size_t done = 0;
    for (; done + 4 <= count; done += 4) {
        uint16_t* p = pixels + done * 4;
        __m256i first, second;
        Widen(p, first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), Narrow(step(first), step(second)));
    }
    return done;
}

size_t CopyThreeWithFactorsAvx2(const uint16_t* pixels, size_t count, const float factor[3], uint16_t* out) {
    const __m256 f = _mm256_setr_ps(factor[0], factor[1], factor[2], 1.0f, factor[0], factor[1], factor[2], 1.0f);
    const __m256 full = _mm256_set1_ps(65535.0f);
    // The limit first as std::min takes it (a product that is not a number stays one and
    // ends as 0), then rounded to nearest, ties to even, as the scalar step's conversion.
    auto step = [&](__m256i x) {
        return _mm256_cvtps_epi32(_mm256_min_ps(full, _mm256_mul_ps(_mm256_cvtepi32_ps(x), f)));
    };
    // Within each half: the first three samples of its two pixels, then filler.
    const __m256i drop = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8,
                                          9, 10, 11, 12, 13, -1, -1, -1, -1);
    size_t done = 0;
    for (; done + 5 <= count; done += 4) {
        __m256i first, second;
        Widen(pixels + done * 4, first, second);
        const __m256i packed = _mm256_shuffle_epi8(Narrow(step(first), step(second)), drop);
        uint16_t* o = out + done * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 6), _mm256_extracti128_si256(packed, 1));
    }
    return done;
}

}  // namespace ImageFile
