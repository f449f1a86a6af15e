// Matrix-shaper transforms eight pixels at a time in AVX2, one channel per
// register; the operations of the scalar path in the same order, so the same
// bits.
#include "platform/display/avx2_transpose.h"
#include "platform/display/color_shaper.h"

#include <cstddef>
#include <cstdint>

#pragma GCC target("avx2")
#include <immintrin.h>

namespace platform::display {
namespace {

// table[index] + (table[index + 1] - table[index]) fraction, each pair of
// neighbouring entries read as one 64-bit load, one pixel after another: AMD's
// processors run gathers in microcode, and there (measured on Zen 3) these
// reads cost less.
inline __m256 Interpolate(const float* table, __m256i index, __m256 fraction) {
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    // Read back from memory: taking each lane out of the register costs more.
    asm("" : "+m"(at));
    const auto pairs = [&](int j) {
        const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + at[j])));
        return _mm_loadh_pi(first, reinterpret_cast<const __m64*>(table + at[j + 1]));
    };
    // Pixels 0, 1, 4, 5 to `low` and 2, 3, 6, 7 to `high`, so that the shuffles
    // below give the entries back in pixel order.
    const __m256 low = _mm256_set_m128(pairs(4), pairs(0)), high = _mm256_set_m128(pairs(6), pairs(2));
    const __m256 a = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fraction));
}

// Eight pixels' levels, one 32-bit lane per pixel and one register per channel.
struct Lanes {
    __m256i b, g, r, a;
};

// The alpha samples of eight B, G, R, A pixels as lanes.
inline __m256i Alpha(const uint8_t* p) {
    return _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 24);
}

inline __m256i Alpha(const uint16_t* p) {
    // Pixels 0-3 give lanes 0, 2, 4, 6 and pixels 4-7 lanes 1, 3, 5, 7; then in order.
    const __m256i first = _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), 48);
    const __m256i second = _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16)), 48);
    return _mm256_permutevar8x32_epi32(_mm256_or_si256(first, _mm256_slli_epi64(second, 32)),
                                       _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// Eight pixels' levels (0..255) as B, G, R(, A) bytes.
template <int Channels>
inline void Store(uint8_t* p, const Lanes& level) {
    // Per half: B of four pixels, then G, R and A.
    const __m256i planes = _mm256_packus_epi16(_mm256_packus_epi32(level.b, level.g),
                                               _mm256_packus_epi32(level.r, level.a));
    if constexpr (Channels == 4) {
        const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                                    0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_shuffle_epi8(planes, interleave));
    } else {
        // Per half twelve bytes of four pixels, then both halves' together.
        const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,
                                                    0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(planes, interleave),
                                                          _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(bytes, 1));
    }
}

// Eight pixels' levels (0..65535) as B, G, R(, A) 16-bit samples.
template <int Channels>
inline void Store(uint16_t* p, const Lanes& level) {
    // Per half: B, G, R, A of two pixels, then of the next two; pixels 0, 1, 4,
    // 5 in `front` and 2, 3, 6, 7 in `back`.
    const __m256i bg = _mm256_packus_epi32(level.b, level.g), ra = _mm256_packus_epi32(level.r, level.a);
    const __m256i br = _mm256_unpacklo_epi16(bg, ra), ga = _mm256_unpackhi_epi16(bg, ra);
    const __m256i front = _mm256_unpacklo_epi16(br, ga), back = _mm256_unpackhi_epi16(br, ga);
    if constexpr (Channels == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(front, back, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_permute2x128_si256(front, back, 0x31));
    } else {
        // Per half two pixels' six samples (three 32-bit words), then the
        // twelve words in pixel order: eight, and the last four.
        const __m256i drop_alpha = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,
                                                    0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
        const __m256i f = _mm256_shuffle_epi8(front, drop_alpha), b = _mm256_shuffle_epi8(back, drop_alpha);
        const __m256i first =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(f, _mm256_setr_epi32(0, 1, 2, 0, 0, 0, 4, 5)),
                               _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 0, 0)), 0x38);
        const __m256i last =
            _mm256_blend_epi32(_mm256_permutevar8x32_epi32(f, _mm256_setr_epi32(6, 0, 0, 0, 0, 0, 0, 0)),
                               _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 5, 6, 0, 0, 0, 0)), 0x0E);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_castsi256_si128(last));
    }
}

// A source channel's matrix products for pixels q and h, in the low and the
// high half, in destination order B, G, R, then 0: from the 8-bit tables of
// products, or the decoded 16-bit sample times the matrix column.
inline __m256 Products(const float* weighted, const float*, __m256, uint8_t q, uint8_t h) {
    return _mm256_loadu2_m128(weighted + 4 * size_t(h), weighted + 4 * size_t(q));
}

inline __m256 Products(const float*, const float* decode, __m256 column, uint16_t q, uint16_t h) {
    return _mm256_mul_ps(column, _mm256_set_m128(_mm_broadcast_ss(decode + h), _mm_broadcast_ss(decode + q)));
}

// Eight pixels at a time: each pixel's matrix products summed in the scalar
// path's order (pixels j and j + 4 in one register), turned to one register
// per channel, then the encode table.
// kTop8: 16-bit levels cut to their top eight bits, stored as 8-bit samples.
template <int Channels, bool kTop8 = false, typename S, typename D>
int Pixels(const float* const* weighted, const float* const* decode, const float (&columns)[3][4],
           const float* const* encode, const S* source, D* destination, int count) {
    const __m256 one = _mm256_set1_ps(1.0f),
                 full = _mm256_set1_ps(sizeof(D) == 2 || kTop8 ? 65535.0f : 255.0f);
    const __m256 smallest =
        _mm256_castsi256_ps(_mm256_set1_epi32(int(ColorShaper::kLowBits << ColorShaper::kMantissaShift)));
    const __m256i low_bits = _mm256_set1_epi32(int(ColorShaper::kLowBits));
    const __m256i mantissa = _mm256_set1_epi32((1 << ColorShaper::kMantissaShift) - 1);
    const __m256 fraction_scale = _mm256_set1_ps(1.0f / (1u << ColorShaper::kMantissaShift));
    const __m256 column[3] = {_mm256_broadcast_ps(reinterpret_cast<const __m128*>(columns[0])),
                              _mm256_broadcast_ps(reinterpret_cast<const __m128*>(columns[1])),
                              _mm256_broadcast_ps(reinterpret_cast<const __m128*>(columns[2]))};
    int i = 0;
    // Eight pixels are read before any of them is written: source and
    // destination may be one buffer.
    for (; i + 8 <= count; i += 8) {
        const S* p = source + Channels * i;
        const auto sum = [&](int j) {
            const S* q = p + Channels * j;
            const S* h = q + 4 * Channels;
            // B, G, R samples; the matrix works in R, G, B.
            return _mm256_add_ps(
                _mm256_add_ps(Products(weighted[0], decode[0], column[0], q[2], h[2]),
                              Products(weighted[1], decode[1], column[1], q[1], h[1])),
                Products(weighted[2], decode[2], column[2], q[0], h[0]));
        };
        // Pixels 0 and 4, 1 and 5, 2 and 6, 3 and 7; turned, the eight
        // pixels' B, G, R and the unused lane.
        __m256 b = sum(0), g = sum(1), r = sum(2), unused = sum(3);
        TransposeHalves(b, g, r, unused);
        __m256i alpha = Channels == 4 ? Alpha(p) : _mm256_setzero_si256();
        // 8-bit alpha into 16 bits as the colour samples are widened (x 257).
        if (sizeof(D) > sizeof(S)) alpha = _mm256_or_si256(_mm256_slli_epi32(alpha, 8), alpha);
        if (kTop8) alpha = _mm256_srli_epi32(alpha, 8);
        const __m256 linear[3] = {r, g, b};
        __m256i level[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            // EncodeFrom in each lane (minps gives its second operand for NaN).
            const __m256i bits = _mm256_castps_si256(_mm256_max_ps(_mm256_min_ps(linear[k], one), smallest));
            const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(bits, ColorShaper::kMantissaShift), low_bits);
            const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, mantissa)), fraction_scale);
            level[k] = _mm256_cvtps_epi32(_mm256_mul_ps(Interpolate(encode[k], index, f), full));
            if (kTop8) level[k] = _mm256_srli_epi32(level[k], 8);
        }
        Store<Channels>(destination + Channels * i, Lanes{level[2], level[1], level[0], alpha});
    }
    return i;
}

}  // namespace

int ColorShaper::TransformFloatAvx2(const float* source, float* destination, int count) const {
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

int ColorShaper::Transform8Avx2(const uint8_t* source, uint8_t* destination, int count, int channels) const {
    return channels == 4 ? Pixels<4>(weighted8_, decode8_, columns_, encode_, source, destination, count)
                         : Pixels<3>(weighted8_, decode8_, columns_, encode_, source, destination, count);
}

int ColorShaper::Transform16To8Avx2(const uint16_t* source, uint8_t* destination, int count, int channels) const {
    return channels == 4 ? Pixels<4, true>(weighted8_, decode16_, columns_, encode_, source, destination, count)
                         : Pixels<3, true>(weighted8_, decode16_, columns_, encode_, source, destination, count);
}

int ColorShaper::Transform16Avx2(const uint16_t* source, uint16_t* destination, int count, int channels) const {
    return channels == 4 ? Pixels<4>(weighted8_, decode16_, columns_, encode_, source, destination, count)
                         : Pixels<3>(weighted8_, decode16_, columns_, encode_, source, destination, count);
}

int ColorShaper::Transform8To16Avx2(const uint8_t* source, uint16_t* destination, int count, int channels) const {
    return channels == 4 ? Pixels<4>(weighted8_, decode8_, columns_, encode_, source, destination, count)
                         : Pixels<3>(weighted8_, decode8_, columns_, encode_, source, destination, count);
}

}  // namespace platform::display
