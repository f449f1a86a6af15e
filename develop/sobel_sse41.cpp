// SSE4.1 forms of the Sobel row combination: four gradients at a time, divided
// by 8 with truncation toward zero as the reference does.
#include <immintrin.h>

#include "develop/defringe.h"

namespace ImageProcess {
namespace {

// x / 8 truncating toward zero: negative values are biased by 7 before the shift.
__attribute__((target("sse4.1"))) inline __m128i DivideBy8(__m128i x) {
    // The arithmetic shift by 31 gives all ones for a negative lane and zero otherwise, so the
    // bias is 7 or 0. For -9: -9 + 7 = -2, and -2 >> 3 = -1, as -9 / 8 gives; unbiased, -9 >> 3
    // would be -2.
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(x, 31), _mm_set1_epi32(7));
    return _mm_srai_epi32(_mm_add_epi32(x, bias), 3);
}

// Four 32-bit lanes of each gradient, already divided by 8 but not yet narrowed to the output
// type.
struct Gradients {
    __m128i horizontal;
    __m128i vertical;
};

// Horizontal is (d0 + 2 * d1 + d2) / 8, vertical (s2 - s0) / 8: d values 8, 16, 8 give 48 / 8 = 6.
// The loads are unaligned, so the rows may start anywhere.
__attribute__((target("sse4.1"))) inline Gradients Combine4(const int32_t* d0, const int32_t* d1,
                                                            const int32_t* d2, const int32_t* s0,
                                                            const int32_t* s2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d0));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d2));
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s2));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(a, c), _mm_slli_epi32(b, 1));
    return {DivideBy8(sum), DivideBy8(_mm_sub_epi32(below, above))};
}

// Four gradients packed with saturation (the values always fit) and stored.
__attribute__((target("sse4.1"))) inline void Store4(int16_t* out, __m128i values) {
    // Stores only the low 8 bytes, so nothing past out[3] is written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(values, values));
}
__attribute__((target("sse4.1"))) inline void Store4(int8_t* out, __m128i values) {
    const __m128i words = _mm_packs_epi32(values, values);
    // After the second pack the low 32 bits hold the four results; memcpy writes them without
    // needing `out` aligned to 4.
    const int bytes = _mm_cvtsi128_si32(_mm_packs_epi16(words, words));
    __builtin_memcpy(out, &bytes, 4);
}

// `Out` also selects the Store4 overload.
template <typename Out, void (*Tail)(const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                                     const int32_t*, Out*, Out*, int)>
__attribute__((target("sse4.1"))) inline void CombineRows(const int32_t* d0, const int32_t* d1,
                                                          const int32_t* d2, const int32_t* s0,
                                                          const int32_t* s2, Out* horizontal,
                                                          Out* vertical, int count) {
    int i = 0;
    // Whole groups of four only, so no access passes `count`: with 10, groups start at 0 and 4 and
    // Tail gets 2.
    for (; i + 4 <= count; i += 4) {
        const Gradients g = Combine4(d0 + i, d1 + i, d2 + i, s0 + i, s2 + i);
        Store4(horizontal + i, g.horizontal);
        Store4(vertical + i, g.vertical);
    }
    Tail(d0 + i, d1 + i, d2 + i, s0 + i, s2 + i, horizontal + i, vertical + i, count - i);
}

}  // namespace

// Does not test the processor: call it only where SSE4.1 is available.
void SobelCombineRows16Sse41(const int32_t* d0, const int32_t* d1, const int32_t* d2, const int32_t* s0,
                             const int32_t* s2, int16_t* horizontal, int16_t* vertical, int count) {
    CombineRows<int16_t, SobelCombineRows16Reference>(d0, d1, d2, s0, s2, horizontal, vertical, count);
}

// Same precondition; a weighted sum of 4 * 255 = 1020 gives 127, the int8_t maximum.
void SobelCombineRows8Sse41(const int32_t* d0, const int32_t* d1, const int32_t* d2, const int32_t* s0,
                            const int32_t* s2, int8_t* horizontal, int8_t* vertical, int count) {
    CombineRows<int8_t, SobelCombineRows8Reference>(d0, d1, d2, s0, s2, horizontal, vertical, count);
}

}  // namespace ImageProcess
