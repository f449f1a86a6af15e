// AVX-512 line filter of the Gaussian blur's main path for 16-bit samples:
// thirty-two lanes of doubles in four registers, so that four independent
// recursions hide each other's latency. The lines of a group are turned into
// lanes eight positions at a time with in-register transposes (a sample at a
// time would cost an insert per lane and step); 8-bit and float images keep the
// AVX filters.
// GCC 12 warns about the intrinsics' own deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <stdint.h>
#include <stdlib.h>

#include "imageprocess/blur.h"
#include "imageprocess/blur_pack.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#include "imageprocess/blur_kernels.inl"

namespace ImageProcess {
namespace {

// One line per lane for one channel; for three or four channels the four lanes
// of a line hold its channels, a missing fourth one as zero. Either way a
// position of the group is 32 samples, one 64-byte vector.
struct Avx512Lanes : VectorLanes<32, 8> {
    using Base = VectorLanes<32, 8>;
    template <class Sample, int Channels>
    static constexpr bool kStages = sizeof(Sample) == 2 && !kIsFloat<Sample>;
    static constexpr int kStagedPositions = 8;
    static constexpr int kPrefetchBytes = 256;

    // Positions k .. k + count - 1 (count 1..8) of the group's lines into
    // chunk[position][lane]; nothing past the lines' ends is read.
    template <int Channels>
    [[gnu::always_inline]] static void StageLines(const uint16_t* const* lines, int64_t k,
                                                  int count, uint16_t* chunk) {
        // The group reads many lines side by side, more than the hardware
        // prefetcher follows. One line of one channel fills a cache line in
        // four chunks: one request in four chunks covers it.
        if (Channels != 1 || (k & 31) < kStagedPositions) {
#pragma GCC unroll 8
            for (int j = 0; j < kCount / (Channels == 1 ? 1 : 4); ++j)
                _mm_prefetch(reinterpret_cast<const char*>(lines[j] + k * Channels) + kPrefetchBytes,
                             _MM_HINT_T0);
        }
        __m512i p[8];
        if constexpr (Channels == 1) {
            // Register q holds lines q, q + 8, q + 16, q + 24, one per 128-bit
            // lane; an 8 x 8 transpose within the lanes then leaves position i
            // of lines 0..31, in order, in p[i].
            __m512i r[8];
            const auto gather = [&](auto load) __attribute__((always_inline)) {
#pragma GCC unroll 8
                for (int q = 0; q < 8; ++q) {
                    __m512i v = _mm512_castsi128_si512(load(lines[q] + k));
                    v = _mm512_inserti32x4(v, load(lines[q + 8] + k), 1);
                    v = _mm512_inserti32x4(v, load(lines[q + 16] + k), 2);
                    r[q] = _mm512_inserti32x4(v, load(lines[q + 24] + k), 3);
                }
            };
            if (count == kStagedPositions) {
                gather([](const uint16_t* at) __attribute__((always_inline)) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                });
            } else {
                const __mmask8 mask = __mmask8((1u << count) - 1);
                gather([mask](const uint16_t* at) __attribute__((always_inline)) {
                    return _mm_maskz_loadu_epi16(mask, at);
                });
            }
            __m512i t[8], u[8];
#pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                t[2 * i] = _mm512_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
                t[2 * i + 1] = _mm512_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
            }
#pragma GCC unroll 8
            for (int h = 0; h < 2; ++h) {
                const __m512i* a = t + 4 * h;
                u[4 * h + 0] = _mm512_unpacklo_epi32(a[0], a[2]);
                u[4 * h + 1] = _mm512_unpackhi_epi32(a[0], a[2]);
                u[4 * h + 2] = _mm512_unpacklo_epi32(a[1], a[3]);
                u[4 * h + 3] = _mm512_unpackhi_epi32(a[1], a[3]);
            }
#pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                p[2 * i] = _mm512_unpacklo_epi64(u[i], u[i + 4]);
                p[2 * i + 1] = _mm512_unpackhi_epi64(u[i], u[i + 4]);
            }
        } else {
            // x[j]: one 64-bit quarter per position of line j, its channels
            // and a zero; then an 8 x 8 transpose of those quarters.
            const __mmask32 mask = __mmask32((uint64_t(1) << (Channels * count)) - 1);
            __m512i x[8];
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) {
                const __m512i v = _mm512_maskz_loadu_epi16(mask, lines[j] + k * Channels);
                if constexpr (Channels == 3) {
                    const __m512i spread = _mm512_set_epi16(
                        0, 23, 22, 21, 0, 20, 19, 18, 0, 17, 16, 15, 0, 14, 13, 12, 0, 11, 10, 9, 0,
                        8, 7, 6, 0, 5, 4, 3, 0, 2, 1, 0);
                    x[j] = _mm512_maskz_permutexvar_epi16(0x77777777u, spread, v);
                } else {
                    x[j] = v;
                }
            }
            __m512i a[8];
#pragma GCC unroll 8
            for (int i = 0; i < 4; ++i) {
                a[2 * i] = _mm512_unpacklo_epi64(x[2 * i], x[2 * i + 1]);
                a[2 * i + 1] = _mm512_unpackhi_epi64(x[2 * i], x[2 * i + 1]);
            }
            // a[0 + o], a[2 + o], a[4 + o], a[6 + o] hold positions o, o + 2,
            // o + 4, o + 6 in their 128-bit lanes 0..3.
#pragma GCC unroll 8
            for (int o = 0; o < 2; ++o) {
                const __m512i b0 = _mm512_shuffle_i64x2(a[o], a[2 + o], 0x88);
                const __m512i b1 = _mm512_shuffle_i64x2(a[4 + o], a[6 + o], 0x88);
                const __m512i c0 = _mm512_shuffle_i64x2(a[o], a[2 + o], 0xDD);
                const __m512i c1 = _mm512_shuffle_i64x2(a[4 + o], a[6 + o], 0xDD);
                p[o] = _mm512_shuffle_i64x2(b0, b1, 0x88);
                p[o + 4] = _mm512_shuffle_i64x2(b0, b1, 0xDD);
                p[o + 2] = _mm512_shuffle_i64x2(c0, c1, 0x88);
                p[o + 6] = _mm512_shuffle_i64x2(c0, c1, 0xDD);
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) _mm512_store_si512(chunk + 32 * i, p[i]);
    }

    [[gnu::always_inline]] static V LoadStaged(const uint16_t* at) {
        const __m512i s = _mm512_load_si512(at);
        const __m512i low = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(s));
        const __m512i high = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(s, 1));
        V v;
        v.r[0] = R(_mm512_cvtepi32_pd(_mm512_castsi512_si256(low)));
        v.r[1] = R(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(low, 1)));
        v.r[2] = R(_mm512_cvtepi32_pd(_mm512_castsi512_si256(high)));
        v.r[3] = R(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(high, 1)));
        return v;
    }

    // As the plain lanes clamp: max and min differ from the comparisons only
    // for NaN, which a blur of samples never makes, and for -0, which rounds
    // to the same zero.
    [[gnu::always_inline]] static V ClampRound(const V& v, double high) {
        const __m512d top = _mm512_set1_pd(high), magic = _mm512_set1_pd(kRoundMagic);
        V out;
#pragma GCC unroll 4
        for (int g = 0; g < kRegisters; ++g) {
            const __m512d x = _mm512_min_pd(_mm512_max_pd(__m512d(v.r[g]), _mm512_setzero_pd()), top);
            out.r[g] = R(_mm512_sub_pd(_mm512_add_pd(x, magic), magic));
        }
        return out;
    }

    // Rounded values back to samples, packed as LoadLines lays them out. A
    // whole number below 2^16 plus 1.5 x 2^52 holds itself in the low 16 bits
    // of the sum, so the samples are picked out with two-register permutes.
    template <int Channels, class Sample>
    [[gnu::always_inline]] static void StoreSamples(Sample* out, const V& v) {
        if constexpr (kStages<Sample, Channels>) {
            const __m512d magic = _mm512_set1_pd(kRoundMagic);
            __m512i q[kRegisters];
#pragma GCC unroll 4
            for (int g = 0; g < kRegisters; ++g)
                q[g] = _mm512_castpd_si512(_mm512_add_pd(__m512d(v.r[g]), magic));
            if constexpr (Channels == 3) {
                // Sample 3 j + c of a register pair is lane 4 j + c; the
                // pairs' twelve samples are then put side by side.
                const __m512i pick = _mm512_set_epi16(
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 56, 52, 48, 40, 36,
                    32, 24, 20, 16, 8, 4, 0);
                const __m512i join = _mm512_set_epi16(
                    0, 0, 0, 0, 0, 0, 0, 0, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 11, 10,
                    9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
                const __m512i low = _mm512_permutex2var_epi16(q[0], pick, q[1]);
                const __m512i high = _mm512_permutex2var_epi16(q[2], pick, q[3]);
                _mm512_mask_storeu_epi16(out, 0x00FFFFFFu, _mm512_permutex2var_epi16(low, join, high));
            } else {
                // One or four channels fill every lane: lane i < 16 of a
                // register pair is its word 4 i.
                const __m512i pick = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      60, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20,
                                                      16, 12, 8, 4, 0);
                const __m512i low = _mm512_permutex2var_epi16(q[0], pick, q[1]);
                const __m512i high = _mm512_permutex2var_epi16(q[2], pick, q[3]);
                _mm512_storeu_si512(out, _mm512_inserti64x4(low, _mm512_castsi512_si256(high), 1));
            }
        } else {
            Base::StoreSamples<Channels>(out, v);
        }
    }
};

}  // namespace

LV_GAUSSIAN_LINES(GaussianLines16Avx512, uint16_t, Avx512Lanes)

}  // namespace ImageProcess
