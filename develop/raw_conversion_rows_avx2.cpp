// The raw conversion's row kernel, AVX2: four pixels at a time in doubles, the
// reference's operations in its order (no fused multiply-add), so the same bits. Four
// pixels near clipping whose map cells differ go through the reference pixel.
#include "develop/raw_conversion_rows.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "develop/develop_math.h"

#pragma GCC target("avx2")
#include <immintrin.h>

namespace ImageProcess {
namespace {

// Converts a stretch of one row of 3- or 4-channel 16-bit samples to 16-bit B, G, R.
// ConvertRawRowAvx2 drives it: LoadChannels splits four pixels into channel lanes, which are
// scaled to 0..1, rebuilt near clipping by RebuildHighlights when maps exist, multiplied per
// channel, pulled towards a neutral value when bright, and taken through the colour matrix to
// Quantize and StoreBgr. MapRows holds the map rows and vertical weight shared by the whole row.
// The lowest and highest output levels gather in vector lanes and are folded into the caller's
// range after the loop; leftover pixels go through ConvertRawPixel.
constexpr char Z = char(0x80);  // a shuffle lane that comes out zero

// Four pixels of C 16-bit channels into four 32-bit lanes per channel.
template <int C>
[[gnu::always_inline]] inline void LoadChannels(const uint16_t* v, __m128i ch[C]) {
    if constexpr (C == 3) {
        // r0 g0 b0 r1 g1 b1 r2 g2 | b2 r3 g3 b3
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        // Only eight bytes are loaded here: samples 8 to 11 complete the four pixels, and a full
        // load would read past the twelfth sample, possibly past the row.
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 8));
        ch[0] = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, Z, Z, 6, 7, Z, Z, 12, 13, Z, Z, Z, Z, Z, Z)),
                             _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 2, 3, Z, Z)));
        ch[1] = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(2, 3, Z, Z, 8, 9, Z, Z, 14, 15, Z, Z, Z, Z, Z, Z)),
                             _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 4, 5, Z, Z)));
        // Blue takes two lanes from each half, since b2 is sample 8 and so already lies in the
        // second load; red and green need that load for the fourth pixel alone.
        ch[2] = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(4, 5, Z, Z, 10, 11, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
                             _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, Z, 6, 7, Z, Z)));
    } else {
        // r0 g0 b0 e0 r1 g1 b1 e1 | r2 g2 b2 e2 r3 g3 b3 e3
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8));
        for (int k = 0; k < 4; ++k) {
            const char l = char(2 * k), h = char(2 * k + 1), l2 = char(2 * k + 8), h2 = char(2 * k + 9);
            ch[k] = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(l, h, Z, Z, l2, h2, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
                                 _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, l, h, Z, Z, l2, h2, Z, Z)));
        }
    }
}

// Four red, green and blue levels (0..65535 in 32-bit lanes) stored as B, G, R pixels.
[[gnu::always_inline]] inline void StoreBgr(uint16_t* o, __m128i r, __m128i g, __m128i b) {
    // The pack saturates to 0..65535, so levels already in that range pass unchanged.
    const __m128i rg = _mm_packus_epi32(r, g);  // r0 r1 r2 r3 g0 g1 g2 g3
    const __m128i bb = _mm_packus_epi32(b, b);  // b0 b1 b2 b3 ...
    // Yields b0 g0 r0 b1 g1 r1 b2 g2; the masks of the two shuffles never fill the same lane, so
    // the OR merges them.
    const __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(Z, Z, 8, 9, 0, 1, Z, Z, 10, 11, 2, 3, Z, Z, 12, 13)),
                     _mm_shuffle_epi8(bb, _mm_setr_epi8(0, 1, Z, Z, Z, Z, 2, 3, Z, Z, Z, Z, 4, 5, Z, Z)));
    const __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(4, 5, Z, Z, 14, 15, 6, 7, Z, Z, Z, Z, Z, Z, Z, Z)),
                     _mm_shuffle_epi8(bb, _mm_setr_epi8(Z, Z, 6, 7, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), first);
    // Storing the low half alone keeps the write to twelve samples, so the pixel after the fourth
    // is not touched.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8), second);
}

// Quantize16 of four values: not above 0 (or not a number) gives 0, from 65535 up
// 65535, else the nearest integer, ties to even.
[[gnu::always_inline]] inline __m128i Quantize(__m256d v) {
    // The operand order matters: the maximum returns its second operand when either is not a
    // number, which is how such a value becomes 0.
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(65535.0));
    // Rounding comes first, so the truncating conversion only ever sees whole numbers: 2.5 gives 2
    // and 3.5 gives 4, whatever rounding mode the thread has set.
    return _mm256_cvttpd_epi32(_mm256_round_pd(clamped, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// The ratio maps' rows at one y of a raw row, for RebuildHighlights four pixels at a
// time: SampleTablesBilinear's weights and sums in its order, whose cells are the same
// for all four when they lie in one map column (else the caller takes the reference).
struct MapRows {
    // These point into the maps' own pixels, so the maps must outlive this object.
    const float* rows[3][2];  // map k's rows above and below
    float fy = 0;
    int width = 0;

    MapRows(const RAW_CONVERSION& p, double my) {
        const CImageDataInfo& shape = p.maps[0];
        // The position is narrowed to float before the floor, so that row and fraction come from
        // the same value: -0.25 gives row -1 and fraction 0.75.
        const float fyp = static_cast<float>(my), y0 = std::floor(fyp);
        fy = fyp - y0;
        width = shape.width;
        const int cy[2] = {MirrorIndex(static_cast<int>(y0), shape.height),
                           MirrorIndex(static_cast<int>(y0) + 1, shape.height)};
        for (int k = 0; k < 3; ++k) {
            for (int r = 0; r < 2; ++r) {
                // The offset is computed in 64 bits because row times stride can exceed an int.
                // Each map uses its own stride, while the size is taken from the first map for all
                // three.
                rows[k][r] = reinterpret_cast<const float*>(p.maps[k].GetPixels() + int64_t(cy[r]) * p.maps[k].stride);
            }
        }
    }
};

// The highlight rebuild of four pixels (map x positions mx) with one map column; false,
// leaving xs alone, when they straddle two.
[[gnu::always_inline]] inline bool RebuildHighlights(const MapRows& maps, __m256d mx, __m256d xs[3]) {
    const __m128 fxp = _mm256_cvtpd_ps(mx), x0 = _mm_floor_ps(fxp);
    // Every lane is compared with lane 0. Positions 2.3, 2.6, 2.9 and 3.2 have floors 2, 2, 2 and
    // 3, so the group is refused before anything is written to xs.
    if (_mm_movemask_ps(_mm_cmpeq_ps(x0, _mm_shuffle_ps(x0, x0, 0))) != 0xF) return false;
    const __m128 fx = _mm_sub_ps(fxp, x0), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(65536.0f);
    const __m128 fy = _mm_set1_ps(maps.fy), gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    // Weights in the order upper left, upper right, lower left, lower right, cut to whole
    // 65536ths. With fx 0.25 and fy 0.5 they are 24576, 8192, 24576 and 8192.
    const __m128 weights[4] = {
        _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(gx, gy), scale))),
        _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(fx, gy), scale))),
        _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(gx, fy), scale))),
        _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(fx, fy), scale)))};
    const int left = static_cast<int>(_mm_cvtss_f32(x0));
    const int cx[2] = {MirrorIndex(left, maps.width) * 3, MirrorIndex(left + 1, maps.width) * 3};
    // Estimates read these copies, so a channel rebuilt in an earlier pass of the loop does not
    // feed into the next one.
    const __m256d before[3] = {xs[0], xs[1], xs[2]};
    const __m256d near = _mm256_set1_pd(0.8), none = _mm256_setzero_pd(), oneD = _mm256_set1_pd(1.0);
    for (int k = 0; k < 3; ++k) {
        const __m256d clipping = _mm256_cmp_pd(before[k], near, _CMP_NLT_UQ);  // !(before < 0.8)
        if (_mm256_movemask_pd(clipping) == 0) continue;
        const float* cells[4] = {maps.rows[k][0] + cx[0], maps.rows[k][0] + cx[1], maps.rows[k][1] + cx[0],
                                 maps.rows[k][1] + cx[1]};
        __m256d estimate = none, estimates = none;
        for (int o = 0; o < 3; ++o) {
            if (o == k) continue;
            // Channel o of map k's cell serves as the ratio of o to k: dividing the pixel's
            // channel o by it gives an estimate of channel k.
            __m128 sum = _mm_mul_ps(weights[0], _mm_set1_ps(cells[0][o]));
            for (int c = 1; c < 4; ++c) sum = _mm_add_ps(sum, _mm_mul_ps(weights[c], _mm_set1_ps(cells[c][o])));
            const __m128 ratio = _mm_mul_ps(sum, _mm_set1_ps(1.0f / 65536.0f));
            // The float comparison's 32-bit masks are sign-extended to 64 bits to select double
            // lanes. Zero, tiny and not-a-number ratios fail it, so their quotients are never
            // added.
            const __m256d usable = _mm256_castsi256_pd(
                _mm256_cvtepi32_epi64(_mm_castps_si128(_mm_cmpgt_ps(ratio, _mm_set1_ps(1e-6f)))));
            const __m256d term = _mm256_div_pd(before[o], _mm256_cvtps_pd(ratio));
            estimate = _mm256_blendv_pd(estimate, _mm256_add_pd(estimate, term), usable);
            estimates = _mm256_blendv_pd(estimates, _mm256_add_pd(estimates, oneD), usable);
        }
        // A lane without a usable estimate divides 0 by 0 below; this mask keeps that result out
        // of xs.
        const __m256d apply = _mm256_and_pd(clipping, _mm256_cmp_pd(estimates, none, _CMP_NEQ_UQ));
        if (_mm256_movemask_pd(apply) == 0) continue;
        const __m256d r = _mm256_div_pd(estimate, estimates);
        // The weight w = 1 - jj² rises from 0 at 0.8 through 0.75 at 0.9 to 1 at full level, so
        // the rebuild sets in without a step.
        const __m256d jj = _mm256_sub_pd(oneD, _mm256_div_pd(_mm256_sub_pd(before[k], near), _mm256_set1_pd(0.2)));
        const __m256d w = _mm256_sub_pd(oneD, _mm256_mul_pd(jj, jj));
        // Taking the larger value means an estimate can only raise the channel. With 0.9 before
        // and an estimate of 1.3, the result is 1.3 x 0.75 + 0.9 x 0.25 = 1.2.
        const __m256d larger = _mm256_blendv_pd(before[k], r, _mm256_cmp_pd(before[k], r, _CMP_LT_OQ));
        const __m256d rebuilt =
            _mm256_add_pd(_mm256_mul_pd(larger, w), _mm256_mul_pd(before[k], _mm256_sub_pd(oneD, w)));
        xs[k] = _mm256_blendv_pd(xs[k], rebuilt, apply);
    }
    return true;
}

}  // namespace

// `in` and `out` point at pixel 0 of the row, not at `left`, and `my` is already a map position.
// The processor must support AVX2.
template <int C>
void ConvertRawRowAvx2(const RAW_CONVERSION& p, const uint16_t* in, uint16_t* out, int left, int right,
                       double mapScaleX, double my, RAW_ROW_RANGE& range) {
    const bool maps = p.maps != nullptr;
    // Four-channel input skips the rebuild, but maps still switch on the neutral blend for it.
    const bool rebuild = maps && C == 3;
    __m256d m[C], cam[3][C];
    for (int k = 0; k < C; ++k) {
        m[k] = _mm256_set1_pd(p.m[k]);
        for (int i = 0; i < 3; ++i) cam[i][k] = _mm256_set1_pd(p.rgb_cam[i][k]);
    }
    const __m256d full = _mm256_set1_pd(65535.0), one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0),
                  half = _mm256_set1_pd(0.5), count = _mm256_set1_pd(double(C));
    // The integer form of the 0.8 test: 0.8 x 65535 is 52428, so a level above 52427 is exactly
    // one the rebuild would treat as near clipping.
    const __m128i nearClipping = _mm_set1_epi32(52427);
    __m128i lo = _mm_set1_epi32(range.lo), hi = _mm_set1_epi32(range.hi);
    const __m256d toMap = _mm256_set1_pd(mapScaleX), halfPixel = _mm256_set1_pd(0.5);
    const __m128i lanes0123 = _mm_setr_epi32(0, 1, 2, 3);
    std::optional<MapRows> rows;
    if (rebuild) rows.emplace(p, my);
    int x = left;
    for (; x + 4 <= right; x += 4) {
        __m128i ch[C];
        LoadChannels<C>(in + x * C, ch);
        __m256d xs[C], n[C];
        // A division, not a product with 1/65535, whose own rounding could change the last bit.
        for (int k = 0; k < C; ++k) xs[k] = _mm256_div_pd(_mm256_cvtepi32_pd(ch[k]), full);
        __m256d mean = _mm256_setzero_pd();
        // The mean is taken before the rebuild, so the neutral blend below depends on the recorded
        // levels, not the reconstructed ones.
        if (maps) {
            __m256d sum = xs[0];
            for (int k = 1; k < C; ++k) sum = _mm256_add_pd(sum, xs[k]);
            mean = _mm256_div_pd(sum, count);
        }
        if constexpr (C == 3) {
            if (rebuild) {
                const __m128i highest = _mm_max_epi32(_mm_max_epi32(ch[0], ch[1]), ch[2]);
                if (_mm_movemask_epi8(_mm_cmpgt_epi32(highest, nearClipping)) != 0) {
                    // Pixel centres map to map centres: with a scale of 0.125, pixels 10 to 13
                    // land on 0.8125, 0.9375, 1.0625 and 1.1875, which straddle two columns and
                    // take the fallback.
                    const __m256d mx = _mm256_sub_pd(
                        _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), lanes0123)),
                                                    halfPixel),
                                      toMap),
                        halfPixel);
                    if (!RebuildHighlights(*rows, mx, xs)) {
                        // The fallback gets the range itself rather than the lanes; the fold after
                        // the loop uses minimum and maximum, so neither side's extremes are lost.
                        for (int j = 0; j < 4; ++j) ConvertRawPixel<C>(p, in, out, x + j, mapScaleX, my, range);
                        continue;
                    }
                }
            }
        }
        // Rebuilt channels may exceed 1, and so may the products; the cap comes before the neutral
        // blend and the matrix.
        for (int k = 0; k < C; ++k) n[k] = _mm256_min_pd(_mm256_mul_pd(xs[k], m[k]), one);
        if (maps) {
            const __m256d bright = _mm256_cmp_pd(mean, half, _CMP_GT_OQ);
            if (_mm256_movemask_pd(bright) != 0) {
                __m128i lowest = ch[0];
                for (int k = 1; k < C; ++k) lowest = _mm_min_epi32(lowest, ch[k]);
                // The darkest channel's level is the index, unchecked by the gather, so `neutral`
                // needs a float for every level from 0 to 65535.
                const __m256d s = _mm256_cvtps_pd(_mm_i32gather_ps(p.neutral.data(), lowest, 4));
                // The blend weight is (2 mean - 1)²: a mean of 0.75 gives 0.25 neutral and 0.75
                // pixel, and a mean of 1 gives neutral alone. At 0.5 it is 0, so the blend starts
                // smoothly.
                const __m256d d = _mm256_sub_pd(_mm256_mul_pd(two, mean), one);
                const __m256d i = _mm256_mul_pd(d, d);
                const __m256d si = _mm256_mul_pd(s, i), rest = _mm256_sub_pd(one, i);
                for (int k = 0; k < C; ++k) {
                    n[k] = _mm256_blendv_pd(n[k], _mm256_add_pd(si, _mm256_mul_pd(n[k], rest)), bright);
                }
            }
        }
        __m128i q[3];
        for (int i = 0; i < 3; ++i) {
            // Matrix rows 0, 1 and 2 give red, green and blue; the sum is built from channel 0
            // upwards because floating-point addition depends on order.
            __m256d value = _mm256_mul_pd(cam[i][0], n[0]);
            for (int k = 1; k < C; ++k) value = _mm256_add_pd(value, _mm256_mul_pd(cam[i][k], n[k]));
            q[i] = Quantize(_mm256_mul_pd(value, full));
            lo = _mm_min_epi32(lo, q[i]);
            hi = _mm_max_epi32(hi, q[i]);
        }
        StoreBgr(out + x * 3, q[0], q[1], q[2]);
    }
    alignas(16) int lanes[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), hi);
    // Folds the lanes into the range. They started from the incoming range, so this changes
    // nothing when no group of four was processed.
    for (int j = 0; j < 4; ++j) {
        range.lo = std::min(range.lo, lanes[0][j]);
        range.hi = std::max(range.hi, lanes[1][j]);
    }
    // The last pixels, three at most: for 0 to 10 the loop covers 0 to 7 and this covers 8 and 9.
    for (; x < right; ++x) ConvertRawPixel<C>(p, in, out, x, mapScaleX, my, range);
}

// The template body is visible in this file alone, so both channel counts are instantiated here
// for callers to link against.
template void ConvertRawRowAvx2<3>(const RAW_CONVERSION&, const uint16_t*, uint16_t*, int, int, double, double,
                                   RAW_ROW_RANGE&);
template void ConvertRawRowAvx2<4>(const RAW_CONVERSION&, const uint16_t*, uint16_t*, int, int, double, double,
                                   RAW_ROW_RANGE&);

}  // namespace ImageProcess
