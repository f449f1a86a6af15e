// Resize. All weights are worked out once per pass; the pixel loops use integer
// arithmetic (16.16 bilinear weights, integer Lanczos weights), except the box
// average, which multiplies its integer sums by a single-precision reciprocal.
// Two-pass modes run the width first (row bands), then the height (column
// bands) over one intermediate buffer of target width x source height.
#include "imageprocess/resize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "imageprocess/bilinear_sample.h"
#include "imageprocess/box_value.h"
#include "imageprocess/page_advice.h"

namespace ImageProcess {
namespace {

// Slots per target sample in the Lanczos weights: the nearest source sample and three on either
// side. BuildLanczos and both passes index the table with this stride.
constexpr int kLanczosTaps = 7;
constexpr double kPi = 3.14159265358979323846;

// Mode of a shrinking pass in modes 5 and 6: bilinear up to 2:1, box beyond.
int ShrinkMode(double ratio) { return ratio <= 2.0 ? RESIZE_BILINEAR_SEPARABLE : RESIZE_BOX; }

// Positions go below 0 when enlarging, and a plain cast would round them toward zero: -0.25 must
// give -1, not 0, for the edge case in BuildBilinear to be met.
int Floor(double v) { return static_cast<int>(std::floor(v)); }

// Stores for each target position the two neighbouring source samples and their 16.16 weights.
// Ratio 0.5 at position 0.25 takes samples 0 and 1 with 49152 and 16384; ratio 1.5 at the same
// position takes 40960 and 24576, the weights being pulled towards one half.
void BuildBilinear(RESIZE_AXIS& a, const std::vector<double>& positions, double ratio, int size) {
    const size_t n = positions.size();
    a.first.resize(n);
    a.second.resize(n);
    a.weights.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double t = positions[i];
        const int u = Floor(t);
        // Shrinking keeps both weights between a quarter and three quarters.
        const int w = ratio <= 1.0 ? static_cast<int>(std::lrint((u + 1 - t) * 65536.0))
                                   : static_cast<int>(std::lrint((u + 1 - t) * 32768.0)) + 16384;
        // Beyond either end both indices name the edge sample. The weights still sum to 65536, so
        // the blend returns that sample unchanged and no read leaves the line.
        int i0 = u, i1 = u + 1;
        if (u < 0)
            i0 = i1 = 0;
        else if (u + 1 >= size)
            i0 = i1 = std::min(u, size - 1);
        a.first[i] = i0;
        a.second[i] = i1;
        a.weights[2 * i] = w;
        a.weights[2 * i + 1] = 65536 - w;
    }
}

void BuildBox(RESIZE_AXIS& a, const std::vector<double>& positions, double ratio, int size) {
    const size_t n = positions.size();
    a.first.resize(n);
    a.count.resize(n);
    a.reciprocal.resize(n);
    // The box is ratio wide and centred on the position. Ratio 3 at position 4 covers samples 3 to
    // 5. With ratio 2.5 the first two boxes are 0 to 2 and 2 to 4: sample 2 counts fully in both,
    // as there are no partial weights.
    const double h = ratio / 2.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = positions[i];
        // Halves go up here, not to even: with ties to even every other box of an
        // odd whole ratio (3:1) would start one sample early and overlap the box
        // before it. Boxes of a whole ratio thus tile the source exactly.
        const int first = std::clamp(Floor(t - h + 0.5), 0, size - 1);
        const int last = std::clamp(Floor(t + h), 0, size - 1);
        // At least one sample, so the reciprocal is finite even if rounding puts last before
        // first.
        const int count = std::max(last, first) - first + 1;
        a.first[i] = first;
        a.count[i] = count;
        a.reciprocal[i] = 1.0f / static_cast<float>(count);
    }
}

int LanczosWeight(double x) {
    if (x == 0.0) return 1000;
    if (x >= 3.0) return 0;
    const double px = kPi * x;
    return static_cast<int>(std::lrint(3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px) * 1000.0));
}

// ResizePixelsT picks this mode only for an axis that doesn't shrink, so the kernel isn't widened.
// The nearest sample lies at most half a step from the position, so samples more than three away
// from it would have weight 0 anyway.
void BuildLanczos(RESIZE_AXIS& a, const std::vector<double>& positions, int size) {
    const size_t n = positions.size();
    a.first.resize(n);
    a.count.resize(n);
    a.weights.assign(n * kLanczosTaps, 0);
    a.weight_sum.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = positions[i];
        const int c = static_cast<int>(std::lrint(t));
        // Near an end the window is cut short, not padded: position -0.25 keeps samples 0 to 3.
        // The cut start is stored, and the weights are packed from slot 0, so sample lo + k goes
        // with slot k.
        const int lo = std::max(0, c - 3), hi = std::min(size - 1, c + 3);
        a.first[i] = lo;
        a.count[i] = std::max(0, hi - lo + 1);
        int sum = 0;
        for (int k = 0; k < a.count[i]; ++k) {
            const int w = LanczosWeight(std::fabs(t - (lo + k)));
            a.weights[i * kLanczosTaps + k] = w;
            sum += w;
        }
        // The sum varies with the position's fraction and with cut windows; LanczosValue divides
        // by it, so a flat area keeps its value right up to the edge.
        a.weight_sum[i] = sum;
    }
}

// The 32768 rounds to nearest, halves up: 10 and 20 with weights 49152 and 16384 make 12.5 and
// return 13.
template <class Sample>
Sample Bilinear(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    // wa + wb = 65536 and samples <= 65535: the sum stays below 2^32.
    return static_cast<Sample>((a * wa + b * wb + 32768u) >> 16);
}

// Box sums stay below 2^31, a signed 32-bit lane, while no box holds more
// than this many samples.
template <class Sample>
constexpr int kNarrowBoxCount = int(INT32_MAX / kMaxSample<Sample>);

template <class Sample>
bool NarrowBoxSums(const RESIZE_AXIS& a) {
    // The whole axis is tested, not just a band's part, so all bands of a pass take the same
    // route. For 16-bit samples the limit is 32768 samples per box.
    return std::all_of(a.count.begin(), a.count.end(), [](int n) { return n <= kNarrowBoxCount<Sample>; });
}

// BoxValue of eight sums (below 2^31) at once: the float product rounds as
// lrint does, and the packs saturate at the sample's maximum as the min does.
template <class Sample>
void StoreEightBoxValues(__m128i sums_lo, __m128i sums_hi, __m128 reciprocal_lo, __m128 reciprocal_hi,
                         Sample* out) {
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums_lo), reciprocal_lo));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums_hi), reciprocal_hi));
    if constexpr (sizeof(Sample) == 2) {
        // Signed packs around 32768: 65536 saturates to 65535.
        const __m128i bias = _mm_set1_epi32(32768);
        // SSE2 has no unsigned 32-to-16-bit pack. After the shift 65535 is 32767 and fits the
        // signed pack; flipping the top bit adds the 32768 back.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
    } else {
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
}

template <class Sample>
Sample LanczosValue(int64_t sum, int weight_sum) {
    // Negative side lobes can push the quotient below 0 or above the maximum next to hard edges,
    // hence the clamp. A weight sum of 0 has no quotient and gives 0.
    const int64_t v = weight_sum != 0 ? sum / weight_sum : 0;  // truncates toward zero
    return static_cast<Sample>(std::clamp<int64_t>(v, 0, kMaxSample<Sample>));
}

// What one call of the row callback works on. The rectangle is held by reference, so a Band must
// not outlive that call. In the row pass of a two-pass resize, pixels is the intermediate buffer;
// in the column pass, source_pixels is.
struct Band {
    const IntRect& rect;
    int height, channels, stride;
    unsigned char* pixels;
    int source_width, source_height, source_stride;
    const unsigned char* source_pixels;
    ProgressCallback progress;

    template <class Sample>
    Sample* Row(int y) const {
        return reinterpret_cast<Sample*>(RowAddress(pixels, stride, height, y));
    }
    template <class Sample>
    const Sample* SourceRow(int y) const {
        return reinterpret_cast<const Sample*>(
            RowAddress(source_pixels, source_stride, source_height, y));
    }
    void Report(int y) const {
        // Counts rows within the band, not the image: a band of rows 40 to 49 reports 1 to 10 of
        // 10.
        if (progress) progress(y - rect.top + 1, rect.bottom - rect.top);
    }
};

// Modes 0, 1 and 2: one pass over target rows.
template <class Sample>
void OnePass(const Band& b, const RESIZE_WEIGHTS& w) {
    const int ch = b.channels;
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        Sample* out = b.Row<Sample>(y) + int64_t(b.rect.left) * ch;
        if (w.mode == RESIZE_NEAREST) {
            const Sample* in = b.SourceRow<Sample>(w.y_nearest[y]);
            for (int x = b.rect.left; x < b.rect.right; ++x, out += ch)
                std::memcpy(out, in + int64_t(w.x_nearest[x]) * ch, sizeof(Sample) * ch);
        } else if (w.mode == RESIZE_BILINEAR_SAMPLED) {
            for (int x = b.rect.left; x < b.rect.right; ++x, out += ch) {
                if constexpr (sizeof(Sample) == 2)
                    SampleBilinear16(b.source_width, b.source_height, ch, b.source_stride,
                                     b.source_pixels, w.x_positions[x], w.y_positions[y], out,
                                     nullptr);
                else
                    SampleBilinear8(b.source_width, b.source_height, ch, b.source_stride,
                                    b.source_pixels, w.x_positions[x], w.y_positions[y], out);
            }
        } else {
            const RESIZE_AXIS& xa = w.x_axis;
            const RESIZE_AXIS& ya = w.y_axis;
            const Sample* r0 = b.SourceRow<Sample>(ya.first[y]);
            const Sample* r1 = b.SourceRow<Sample>(ya.second[y]);
            const uint32_t wy0 = ya.weights[2 * y], wy1 = ya.weights[2 * y + 1];
            for (int x = b.rect.left; x < b.rect.right; ++x, out += ch) {
                const int64_t x0 = int64_t(xa.first[x]) * ch, x1 = int64_t(xa.second[x]) * ch;
                const uint32_t wx0 = xa.weights[2 * x], wx1 = xa.weights[2 * x + 1];
                for (int c = 0; c < ch; ++c) {
                    // Each blend is rounded to a whole sample before the next uses it, which keeps
                    // the sums within 32 bits.
                    const uint32_t top = Bilinear<Sample>(r0[x0 + c], r0[x1 + c], wx0, wx1);
                    const uint32_t bottom = Bilinear<Sample>(r1[x0 + c], r1[x1 + c], wx0, wx1);
                    out[c] = Bilinear<Sample>(top, bottom, wy0, wy1);
                }
            }
        }
        b.Report(y);
    }
}

// The sums of target sample x's box, channel by channel. Summed in locals: 8-bit
// samples may alias the caller's array, which would keep every sum in memory.
template <class Sample, int Channels, class Sum>
void BoxSums(const Sample* in, const RESIZE_AXIS& a, int x, Sum (&sum)[Channels]) {
    const Sample* p = in + int64_t(a.first[x]) * Channels;
    Sum local[Channels] = {};
    for (int k = 0; k < a.count[x]; ++k, p += Channels) {
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c) local[c] += p[c];
    }
    // Added to, not stored: callers pass a zeroed array.
    for (int c = 0; c < Channels; ++c) sum[c] += local[c];
}

// The narrow row pass: the sums of a row go to `sums`, and are divided eight
// at a time with `reciprocals` (each target's, once per channel).
template <class Sample, int Channels>
void NarrowBoxRow(const Sample* in, Sample* out, const RESIZE_AXIS& a, int left, int right,
                  std::vector<int32_t>& sums, const std::vector<float>& reciprocals) {
    int32_t* s = sums.data();
    for (int x = left; x < right; ++x, s += Channels) {
        int32_t sum[Channels] = {};
        BoxSums<Sample, Channels>(in, a, x, sum);
        for (int c = 0; c < Channels; ++c) s[c] = sum[c];
    }
    // Counts samples, not pixels. Groups of eight cut across pixels when there are three channels,
    // which is why reciprocals holds each target's factor once per channel.
    const int n = (right - left) * Channels;
    int i = 0;
    for (; i + 8 <= n; i += 8)
        StoreEightBoxValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.data() + i)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.data() + i + 4)),
                            _mm_loadu_ps(reciprocals.data() + i), _mm_loadu_ps(reciprocals.data() + i + 4),
                            out + i);
    // The remaining 0 to 7 samples one by one; BoxValue has to round as the SSE path does, or the
    // last columns of a band would differ from the rest.
    for (; i < n; ++i) out[i] = BoxValue<Sample>(sums[i], reciprocals[i]);
}

// The row pass of modes 3, 4 and 6: each target row from the same source row.
template <class Sample, int Channels>
void RowPass(const Band& b, const RESIZE_WEIGHTS& w) {
    const RESIZE_AXIS& a = w.x_axis;
    const bool narrow = w.mode == RESIZE_BOX && NarrowBoxSums<Sample>(a);
    std::vector<int32_t> sums(narrow ? size_t(b.rect.right - b.rect.left) * Channels : 0);
    std::vector<float> reciprocals(sums.size());
    // With three channels and left 10, entries 0 to 2 get the reciprocal of target 10 and entries
    // 3 to 5 that of target 11. Both vectors are empty when the pass isn't a narrow box.
    for (size_t i = 0; i < reciprocals.size(); ++i) reciprocals[i] = a.reciprocal[b.rect.left + i / Channels];
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        const Sample* in = b.SourceRow<Sample>(y);
        Sample* out = b.Row<Sample>(y) + int64_t(b.rect.left) * Channels;
        if (w.mode == RESIZE_BILINEAR_SEPARABLE) {
            for (int x = b.rect.left; x < b.rect.right; ++x, out += Channels) {
                const Sample* p0 = in + int64_t(a.first[x]) * Channels;
                const Sample* p1 = in + int64_t(a.second[x]) * Channels;
                const uint32_t w0 = a.weights[2 * x], w1 = a.weights[2 * x + 1];
                for (int c = 0; c < Channels; ++c) out[c] = Bilinear<Sample>(p0[c], p1[c], w0, w1);
            }
        } else if (narrow) {
            NarrowBoxRow<Sample, Channels>(in, out, a, b.rect.left, b.rect.right, sums, reciprocals);
        } else if (w.mode == RESIZE_BOX) {
            for (int x = b.rect.left; x < b.rect.right; ++x, out += Channels) {
                // 64 bits, because some box of this axis is too large for a 32-bit sum.
                uint64_t sum[Channels] = {};
                BoxSums<Sample, Channels>(in, a, x, sum);
                for (int c = 0; c < Channels; ++c) out[c] = BoxValue<Sample>(sum[c], a.reciprocal[x]);
            }
        } else {
            for (int x = b.rect.left; x < b.rect.right; ++x, out += Channels) {
                int64_t sum[Channels] = {};
                const Sample* p = in + int64_t(a.first[x]) * Channels;
                const int* weight = &a.weights[size_t(x) * kLanczosTaps];
                for (int k = 0; k < a.count[x]; ++k, p += Channels)
                    for (int c = 0; c < Channels; ++c) sum[c] += int64_t(weight[k]) * p[c];
                for (int c = 0; c < Channels; ++c)
                    out[c] = LanczosValue<Sample>(sum[c], a.weight_sum[x]);
            }
        }
        b.Report(y);
    }
}

// The narrow box column pass: eight samples of a target row at a time, their
// sums kept in registers over the box's rows.
template <class Sample>
void BoxColumns(const Band& b, const RESIZE_AXIS& a, int64_t first, int n) {
    std::vector<const Sample*> rows;
    const __m128i zero = _mm_setzero_si128();
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        rows.resize(size_t(a.count[y]));
        for (int k = 0; k < a.count[y]; ++k) rows[k] = b.SourceRow<Sample>(a.first[y] + k) + first;
        Sample* out = b.Row<Sample>(y) + first;
        const float reciprocal = a.reciprocal[y];
        const __m128 r = _mm_set1_ps(reciprocal);
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            __m128i lo = zero, hi = zero;
            for (const Sample* row : rows) {
                // 16-bit samples fill the register with eight; of 8-bit ones only eight bytes are
                // read and widened with zeros. Either way v holds eight 16-bit values, which the
                // two unpacks split into four low and four high 32-bit terms.
                const __m128i v = sizeof(Sample) == 2
                                      ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i))
                                      : _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)), zero);
                lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(v, zero));
                hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(v, zero));
            }
            StoreEightBoxValues(lo, hi, r, r, out + i);
        }
        for (; i < n; ++i) {
            int32_t sum = 0;
            for (const Sample* row : rows) sum += row[i];
            out[i] = BoxValue<Sample>(sum, reciprocal);
        }
        b.Report(y);
    }
}

// The column pass of modes 3, 4 and 6: each target row from a few rows of the
// intermediate buffer, over the band's samples (channels need no telling apart).
template <class Sample>
void ColumnPass(const Band& b, const RESIZE_WEIGHTS& w) {
    const RESIZE_AXIS& a = w.y_axis;
    const int64_t first = int64_t(b.rect.left) * b.channels;
    const int n = (b.rect.right - b.rect.left) * b.channels;
    const bool box = w.mode == RESIZE_BOX;
    if (box && NarrowBoxSums<Sample>(a)) {
        BoxColumns<Sample>(b, a, first, n);
        return;
    }
    std::vector<int64_t> sums(w.mode == RESIZE_BILINEAR_SEPARABLE ? 0 : size_t(n));
    for (int y = b.rect.top; y < b.rect.bottom; ++y) {
        Sample* out = b.Row<Sample>(y) + first;
        if (w.mode == RESIZE_BILINEAR_SEPARABLE) {
            const Sample* p0 = b.SourceRow<Sample>(a.first[y]) + first;
            const Sample* p1 = b.SourceRow<Sample>(a.second[y]) + first;
            const uint32_t w0 = a.weights[2 * y], w1 = a.weights[2 * y + 1];
            for (int i = 0; i < n; ++i) out[i] = Bilinear<Sample>(p0[i], p1[i], w0, w1);
        } else {
            // One sum per sample of the row, restarted for every target row. Taking source rows in
            // the outer loop walks memory in order instead of jumping a stride for each sample.
            std::fill(sums.begin(), sums.end(), 0);
            for (int k = 0; k < a.count[y]; ++k) {
                const Sample* p = b.SourceRow<Sample>(a.first[y] + k) + first;
                const int64_t weight = box ? 1 : a.weights[size_t(y) * kLanczosTaps + k];
                for (int i = 0; i < n; ++i) sums[i] += weight * p[i];
            }
            for (int i = 0; i < n; ++i)
                out[i] = box ? BoxValue<Sample>(uint64_t(sums[i]), a.reciprocal[y])
                             : LanczosValue<Sample>(sums[i], a.weight_sum[y]);
        }
        b.Report(y);
    }
}

template <class Sample>
bool ResizeRowsT(const IntRect* rect, int height, int channels, int stride, unsigned char* pixels,
                 int source_width, int source_height, int source_stride,
                 const unsigned char* source_pixels, void* user_data, ProgressCallback progress) {
    const auto& w = *static_cast<const RESIZE_WEIGHTS*>(user_data);
    const Band b{*rect,        height,        channels,      stride,         pixels,
                 source_width, source_height, source_stride, source_pixels,  progress};
    // Depends on the order of the mode values: those up to RESIZE_BILINEAR are the one-pass modes.
    // The last branch stands for four channels, because ResizePixelsT lets through only 1, 3 and
    // 4.
    if (w.mode <= RESIZE_BILINEAR)
        OnePass<Sample>(b, w);
    else if (w.column_pass)
        ColumnPass<Sample>(b, w);
    else if (channels == 1)
        RowPass<Sample, 1>(b, w);
    else if (channels == 3)
        RowPass<Sample, 3>(b, w);
    else
        RowPass<Sample, 4>(b, w);
    return true;
}

// Source position of each target sample's centre, (i + 0.5) * ratio - 0.5 rearranged. Shrinking 4
// to 2 gives 0.5 and 2.5; enlarging 2 to 4 gives -0.25, 0.25, 0.75 and 1.25, so positions can lie
// outside the line.
std::vector<double> Positions(int count, double ratio) {
    std::vector<double> p(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) p[i] = i * ratio + (ratio - 1.0) / 2.0;
    return p;
}

// Checks the arguments, copies when the size stays the same, and otherwise runs one pass, or a row
// pass followed by a column pass. Nothing is written to the target until the checks have passed.
template <class Sample>
bool ResizePixelsT(int source_width, int source_height, int channels, int source_stride,
                   const void* source_pixels, int target_width, int target_height,
                   void* target_pixels, size_t buffer_size, int mode, ProgressCallback progress) {
    if (!target_pixels || buffer_size == 0 || target_width < 1 || target_height < 1 ||
        buffer_size % size_t(target_height) != 0)
        return false;
    const int64_t bpp = int64_t(channels) * int64_t(sizeof(Sample));
    // The target's stride isn't passed; it is the buffer size over the height, which is why the
    // size must be a whole number of rows. 30400 bytes for 50 rows make 608, enough for 100 pixels
    // of three 16-bit channels (600 bytes).
    const size_t target_stride = buffer_size / size_t(target_height);
    if (target_stride < size_t(target_width) * size_t(bpp) || target_stride > size_t(INT_MAX))
        return false;
    // A negative source stride is allowed, so its magnitude is compared, in 64 bits because the
    // absolute value of INT_MIN doesn't fit an int.
    if (source_width < 1 || source_height < 1 || (channels != 1 && channels != 3 && channels != 4) ||
        !source_pixels || source_stride == 0 ||
        std::llabs(int64_t(source_stride)) < int64_t(source_width) * bpp)
        return false;
    if (mode < RESIZE_NEAREST || mode > RESIZE_LANCZOS3) return false;
    // Applies to every valid mode; no progress is reported on this path.
    if (source_width == target_width && source_height == target_height) {
        // Row by row: the two strides need not agree.
        for (int y = 0; y < target_height; ++y)
            std::memcpy(static_cast<unsigned char*>(target_pixels) + y * target_stride,
                        RowAddress(source_pixels, source_stride, source_height, y),
                        size_t(target_width) * size_t(bpp));
        return true;
    }
    PairExecutor* const run =
        sizeof(Sample) == 2 ? ParallelRowsPair16From16 : ParallelRowsPair8From8;
    RowBandPairCallback const callback = sizeof(Sample) == 2 ? ResizeRows16 : ResizeRows8;
    const int stride = static_cast<int>(target_stride);
    try {
        RESIZE_WEIGHTS w;
        w.x_ratio = double(source_width) / target_width;
        w.y_ratio = double(source_height) / target_height;
        w.x_positions = Positions(target_width, w.x_ratio);
        w.y_positions = Positions(target_height, w.y_ratio);
        if (mode <= RESIZE_BILINEAR) {
            w.mode = mode;
            BuildResizeWeights(source_width, source_height, target_width, target_height, w);
            return run(callback, true, target_width, target_height, channels, stride,
                       target_pixels, source_width, source_height, channels, source_stride,
                       source_pixels, 0, 0, &w, nullptr, 0, 0, progress);
        }
        // Lanczos is given up for a width that shrinks: 3000 to 2000 becomes bilinear, 3000 to
        // 1000 the box. RESIZE_AUTO takes bilinear for enlarging too, as ShrinkMode returns it for
        // each ratio up to 2.
        int row_mode = mode;
        if (mode == RESIZE_AUTO || (mode == RESIZE_LANCZOS3 && w.x_ratio > 1.0))
            row_mode = ShrinkMode(w.x_ratio);
        w.mode = row_mode;
        w.column_pass = false;
        BuildResizeWeights(source_width, source_height, target_width, target_height, w);
        // Same height: the row pass writes the target itself.
        if (source_height == target_height)
            return run(callback, true, target_width, target_height, channels, stride,
                       target_pixels, source_width, source_height, channels, source_stride,
                       source_pixels, 0, 0, &w, nullptr, 0, 0, progress);
        // Rows of the target's stride, as many as the source has. It must live until the second
        // run has read it. An unchanged width isn't short-cut: at ratio 1 the row pass reproduces
        // its samples exactly.
        sse_array<unsigned char> middle;
        if (!middle.Resize(target_stride * size_t(source_height))) return false;
        PreferLargePages(middle.data, middle.count);
        if (!run(callback, true, target_width, source_height, channels, stride, middle.data,
                 source_width, source_height, channels, source_stride, source_pixels, 0, 0, &w,
                 nullptr, 0, 0, progress))
            return false;
        w.mode = row_mode;
        if (mode == RESIZE_AUTO || (mode == RESIZE_LANCZOS3 && w.y_ratio > 1.0))
            w.mode = ShrinkMode(w.y_ratio);
        w.column_pass = true;
        BuildResizeWeights(source_width, source_height, target_width, target_height, w);
        // The intermediate buffer is now the source, with the target's width and stride and the
        // source's height. A column needs rows from all over it, so the first run must have
        // finished.
        return run(callback, false, target_width, target_height, channels, stride, target_pixels,
                   target_width, source_height, channels, stride, middle.data, 0, 0, &w, nullptr,
                   0, 0, progress);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Reads the mode, column_pass, ratios and positions from w and fills the tables for them. One-pass
// modes get both axes at once, two-pass modes just the axis of the coming pass, so it is called
// again before the second.
void BuildResizeWeights(int source_width, int source_height, int target_width,
                        int target_height, RESIZE_WEIGHTS& w) {
    const bool columns = w.column_pass;
    RESIZE_AXIS& axis = columns ? w.y_axis : w.x_axis;
    const std::vector<double>& positions = columns ? w.y_positions : w.x_positions;
    const double ratio = columns ? w.y_ratio : w.x_ratio;
    const int size = columns ? source_height : source_width;
    switch (w.mode) {
        case RESIZE_NEAREST:
            w.x_nearest.resize(size_t(target_width));
            w.y_nearest.resize(size_t(target_height));
            // Integer form of the sample under the target's centre. Shrinking 5 to 2 gives 5/4 = 1
            // and 15/4 = 3. The numerator stays below 2 * target_width * source_width, so the
            // index never reaches source_width; 64 bits keep the product from overflowing.
            for (int i = 0; i < target_width; ++i)
                w.x_nearest[i] = int((2 * int64_t(i) + 1) * source_width / (2 * int64_t(target_width)));
            for (int j = 0; j < target_height; ++j)
                w.y_nearest[j] =
                    int((2 * int64_t(j) + 1) * source_height / (2 * int64_t(target_height)));
            break;
        case RESIZE_BILINEAR:
            BuildBilinear(w.x_axis, w.x_positions, w.x_ratio, source_width);
            BuildBilinear(w.y_axis, w.y_positions, w.y_ratio, source_height);
            break;
        case RESIZE_BILINEAR_SEPARABLE: BuildBilinear(axis, positions, ratio, size); break;
        case RESIZE_BOX: BuildBox(axis, positions, ratio, size); break;
        case RESIZE_LANCZOS3: BuildLanczos(axis, positions, size); break;
        default: break;  // the sampled mode needs only the positions
    }
}

bool ResizeRows16(int, const IntRect* rect, int, int height, int channels, int, int stride,
                  unsigned char* pixels, int source_width, int source_height, int, int,
                  int source_stride, const unsigned char* source_pixels, int, int,
                  void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {
    return ResizeRowsT<uint16_t>(rect, height, channels, stride, pixels, source_width,
                                 source_height, source_stride, source_pixels, user_data, progress);
}

bool ResizeRows8(int, const IntRect* rect, int, int height, int channels, int, int stride,
                 unsigned char* pixels, int source_width, int source_height, int, int,
                 int source_stride, const unsigned char* source_pixels, int, int,
                 void* user_data, const CSelectedRegion*, int, int, ProgressCallback progress) {
    return ResizeRowsT<uint8_t>(rect, height, channels, stride, pixels, source_width,
                                source_height, source_stride, source_pixels, user_data, progress);
}

bool ResizePixels16(int source_width, int source_height, int channels, int source_stride,
                    const void* source_pixels, int target_width, int target_height,
                    void* target_pixels, size_t buffer_size, int mode, ProgressCallback progress) {
    return ResizePixelsT<uint16_t>(source_width, source_height, channels, source_stride,
                                   source_pixels, target_width, target_height, target_pixels,
                                   buffer_size, mode, progress);
}

bool ResizePixels8(int source_width, int source_height, int channels, int source_stride,
                   const void* source_pixels, int target_width, int target_height,
                   void* target_pixels, size_t buffer_size, int mode, ProgressCallback progress) {
    return ResizePixelsT<uint8_t>(source_width, source_height, channels, source_stride,
                                  source_pixels, target_width, target_height, target_pixels,
                                  buffer_size, mode, progress);
}

bool ResizeImage(const CImageDataInfo& source, CImageDataInfo& target, int width, int height,
                 int mode, ProgressCallback progress) {
    try {
        if (!source.IsValid(true) || width < 1 || height < 1) return false;
        if (source.bytes_per_channel != 1 && source.bytes_per_channel != 2) return false;
        if (&source == &target) return false;  // the target is recreated before reading
        // From here on the target's old image is gone, so a later failure leaves it at the new
        // size with unfinished content.
        if (!target.Create(width, height, source.channels, source.bytes_per_channel)) return false;
        const size_t size = size_t(target.stride) * size_t(target.height);
        ResizePixelsFunction* const resize =
            source.bytes_per_channel == 2 ? ResizePixels16 : ResizePixels8;
        return resize(source.width, source.height, source.channels, source.stride,
                      source.GetPixels(), width, height, target.GetPixels(), size, mode, progress);
    } catch (...) {
        return false;
    }
}

// Half sizes of -1 make a loop from -half to +half run zero times, whereas 0 would run it once. A
// kernel with unset pointers must come through here before FreeDiscKernel or BuildDiscKernel,
// which delete them.
void InitDiscKernel(DISC_KERNEL& kernel) {
    kernel.weights = nullptr;
    kernel.offsets = nullptr;
    kernel.width = kernel.height = 0;
    kernel.half_width = kernel.half_height = -1;
}

// Leaves the kernel empty, so a second call deletes null pointers and does nothing.
void FreeDiscKernel(DISC_KERNEL& kernel) {
    delete[] kernel.weights;
    delete[] kernel.offsets;
    InitDiscKernel(kernel);
}

bool BuildDiscKernel(DISC_KERNEL& kernel, double radius) {
    // The old kernel goes first: after a false the kernel is empty, not the former one.
    FreeDiscKernel(kernel);
    const double r = std::max(radius, 0.01);
    // The negated test refuses NaN too, which std::max passes through here. The largest side,
    // 20001, squared is about 4.0e8, so j * n + k fits an int.
    if (!(r <= 1.0e4)) return false;  // no disc of the renderer comes near this
    const int c = static_cast<int>(std::ceil(r));
    const int n = 2 * c + 1;
    int* weights = new (std::nothrow) int[size_t(n) * n]();
    int* offsets = new (std::nothrow) int[size_t(n) * n]();
    if (!weights || !offsets) {
        delete[] weights;
        delete[] offsets;
        return false;
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            // Distance from the pixel's centre to a circle of radius r + 0.5. The weight is 100
            // inside, 0 outside, and falls in a straight line over one pixel across the edge.
            // Radius 1 gives the centre and its four neighbours 100 and the corners 59.
            const double d = std::sqrt(double((j - c) * (j - c) + (k - c) * (k - c))) - (r + 0.5);
            int w = 0;
            if (d <= -0.5)
                w = 100;
            else if (d < 0.5)
                w = 50 - static_cast<int>(std::lrint(100.0 * d));
            weights[j * n + k] = w;
            // Distance in samples from the centre, in rows of n: for n = 3 they run from -4 to 4.
            offsets[j * n + k] = (j - c) * n + (k - c);
        }
    kernel.weights = weights;
    kernel.offsets = offsets;
    kernel.width = kernel.height = n;
    kernel.half_width = kernel.half_height = c;
    return true;
}

}  // namespace ImageProcess
