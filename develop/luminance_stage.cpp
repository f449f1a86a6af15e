// Multi-scale luminance: the luminance plane over the rectangle grown by the
// largest radius, four blurs of it, three edge planes (how much neighbouring
// scales differ, blurred at their own scale), and the per-pixel mix.
#include "develop/luminance_stage.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "develop/raw_tone_data.h"
#include "develop/round_even.h"
#include "imageprocess/blur.h"
#include "imageprocess/copy_blend.h"
#include "imageprocess/data_tables.h"
#include "imageprocess/resize.h"
#include "imageprocess/row_executor.h"

double LuminanceRadius(int width, int height) { return std::max(1.0, 0.2 * std::min(width, height)); }

namespace {

// Blurs of a large rectangle are made from a copy reduced by this factor, which
// keeps the finest blur at least kFinestReducedRadius pixels wide, and brought back
// to full size row by row as the mix reads them: for a 1:1 tile of a large photo the
// surrounding the largest blur needs is many times the tile, and for a whole photo
// the full-size blurs cost the most of the stage.
constexpr double kFinestReducedRadius = 4.0;

int ReductionOf(int width, int height) {
    return std::max(1, static_cast<int>(LuminanceRadius(width, height) / 100.0 / kFinestReducedRadius));
}

bool ExtentOf(int width, int height, const IntRect* rect, IntRect& wanted, IntRect& extent) {
    const IntRect whole{0, 0, width, height};
    if (!wanted.Intersect(rect ? *rect : whole, whole)) return false;
    const int grow = static_cast<int>(std::ceil(LuminanceRadius(width, height)));
    extent.Intersect(
        IntRect{wanted.left - grow, wanted.top - grow, wanted.right + grow, wanted.bottom + grow}, whole);
    // The reduced copy's boxes fall where the whole photo's do, so that a tile's blurs
    // are the whole photo's there: the 1:1 view shows what a save writes.
    const int f = ReductionOf(width, height);
    extent.left -= extent.left % f;
    extent.top -= extent.top % f;
    extent.right = std::min(width, (extent.right + f - 1) / f * f);
    extent.bottom = std::min(height, (extent.bottom + f - 1) / f * f);
    return true;
}

}  // namespace

bool LuminanceExtent(const CImageDataInfo& source, const IntRect* rect, IntRect& wanted, IntRect& extent) {
    return ExtentOf(source.width, source.height, rect, wanted, extent);
}

namespace {

using ImageProcess::EncodedLuminance;
using ImageProcess::ProgressCallback;
using ImageProcess::RowAddress;

constexpr int kSteps = 11;

// B0..B3 interleaved into one four-channel image, so that the four planes can
// be freed (the mix later overwrites each pixel's blurs with its output), and
// in the same pass the edge planes W_k = min(65535, 24 |B_k - B_k+1|) for
// k = 0, 1, 2, written over B0..B2 once a pixel's four blurs are read.
struct PackContext {
    CImageDataInfo* blurs;  // B0..B3; W0..W2 afterwards
};

// min(65535, 24 |a - b|) of eight samples.
inline __m128i EdgeOf(__m128i a, __m128i b) {
    const __m128i d = _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
    const __m128i k24 = _mm_set1_epi16(24);
    const __m128i overflow = _mm_cmpeq_epi16(_mm_mulhi_epu16(d, k24), _mm_setzero_si128());
    return _mm_or_si128(_mm_mullo_epi16(d, k24), _mm_andnot_si128(overflow, _mm_set1_epi16(-1)));
}

bool PackRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
              void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* context = static_cast<const PackContext*>(user_data);
    auto row = [&](int k, int y) {
        const CImageDataInfo& plane = context->blurs[k];
        return reinterpret_cast<uint16_t*>(plane.GetPixels() + int64_t(y) * plane.stride);
    };
    for (int y = rect->top; y < rect->bottom; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        uint16_t* b[4] = {row(0, y), row(1, y), row(2, y), row(3, y)};
        int x = rect->left;
        for (; x + 8 <= rect->right; x += 8) {
            __m128i v[4];
            for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[k] + x));
            // Pixel by pixel: (B0, B1, B2, B3).
            const __m128i lo01 = _mm_unpacklo_epi16(v[0], v[1]), hi01 = _mm_unpackhi_epi16(v[0], v[1]);
            const __m128i lo23 = _mm_unpacklo_epi16(v[2], v[3]), hi23 = _mm_unpackhi_epi16(v[2], v[3]);
            __m128i* to = reinterpret_cast<__m128i*>(out + int64_t(x) * 4);
            _mm_storeu_si128(to, _mm_unpacklo_epi32(lo01, lo23));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(lo01, lo23));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi32(hi01, hi23));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi32(hi01, hi23));
            for (int k = 0; k < 3; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(b[k] + x), EdgeOf(v[k], v[k + 1]));
        }
        for (; x < rect->right; ++x) {
            const int v[4] = {b[0][x], b[1][x], b[2][x], b[3][x]};
            for (int k = 0; k < 4; ++k) out[int64_t(x) * 4 + k] = static_cast<uint16_t>(v[k]);
            for (int k = 0; k < 3; ++k)
                b[k][x] = static_cast<uint16_t>(std::min(65535, 24 * std::abs(v[k] - v[k + 1])));
        }
    }
    return true;
}

struct MixContext {
    const CImageDataInfo* source;    // the pixels' luminance L is read again from here
    const uint16_t* encode;          // data table 3
    IntRect wanted;                  // in the source
    int x, y;                        // the wanted rectangle's position in the planes
    const CImageDataInfo* edges[3];  // W0..W2, blurred
};

inline uint16_t SignedSample(float v) {
    return static_cast<uint16_t>(
        static_cast<int16_t>(ImageProcess::RoundToInt(std::clamp(v, -32768.0f, 32767.0f))));
}

// Four weights of an edge plane, 0..1.
inline __m128 EdgeWeights(const uint16_t* w) {
    const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)), _mm_setzero_si128());
    return _mm_div_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(65535.0f));
}

// MixRows' pixel formula on four pixels at once, the same operations in the
// same order: q holds their packed blurs and receives their output; the edge
// weights are read at x, the source pixels from column sx on.
inline void MixFour(uint16_t* q, const uint16_t* const w[3], int x, const unsigned char* source_row, int sx,
                    const MixContext& c) {
    const CImageDataInfo& source = *c.source;
    const bool eight = source.bytes_per_channel == 1;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 w0 = EdgeWeights(w[0] + x), w1 = EdgeWeights(w[1] + x), w2 = EdgeWeights(w[2] + x);
    // The four pixels' (B0, B1, B2, B3) into one vector per blur.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8));
    const __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
    const __m128i t0 = _mm_unpacklo_epi16(lo, hi), t1 = _mm_unpackhi_epi16(lo, hi);
    const __m128i zero = _mm_setzero_si128();
    const __m128 b0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(t0, zero));
    const __m128 b1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(t0, zero));
    const __m128 b2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(t1, zero));
    const __m128 b3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(t1, zero));
    const __m128 u0 = _mm_sub_ps(one, w0), u1 = _mm_sub_ps(one, w1), u2 = _mm_sub_ps(one, w2);
    const __m128 w2b3 = _mm_mul_ps(w2, b3);
    const __m128 base = _mm_add_ps(
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u0, b0), _mm_mul_ps(w0, b1)), u1), _mm_mul_ps(w1, b2)),
                   u2),
        w2b3);
    const __m128 m = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(u1, b1), _mm_mul_ps(w1, b2)), u2), w2b3);
    const __m128 r = _mm_add_ps(_mm_mul_ps(u2, b2), w2b3);
    alignas(16) int32_t l[4];
    for (int i = 0; i < 4; ++i) l[i] = ImageProcess::EncodedLuminance(source_row, sx + i, source.channels, eight, c.encode);
    const __m128 d1 = _mm_sub_ps(m, base), d2 = _mm_sub_ps(r, m), d3 = _mm_sub_ps(b3, r);
    const __m128 d4 = _mm_sub_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(l))), b3);
    const __m128 coarse = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(d1, _mm_mul_ps(_mm_set1_ps(0.75f), d2)), _mm_mul_ps(_mm_set1_ps(0.5f), d3)),
        _mm_mul_ps(_mm_set1_ps(0.25f), d4));
    const __m128 fine = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.25f), d2), _mm_mul_ps(_mm_set1_ps(0.5f), d3)),
        _mm_mul_ps(_mm_set1_ps(0.75f), d4));
    // Clamped before rounding: the same results as clamping the rounded value,
    // as the limits are whole numbers.
    auto rounded = [](__m128 v, float low, float high) {
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_set1_ps(low)), _mm_set1_ps(high)));
    };
    alignas(16) int32_t out[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out[0]), rounded(base, 0.0f, 65535.0f));
    _mm_store_si128(reinterpret_cast<__m128i*>(out[1]), rounded(coarse, -32768.0f, 32767.0f));
    _mm_store_si128(reinterpret_cast<__m128i*>(out[2]), rounded(fine, -32768.0f, 32767.0f));
    for (int i = 0; i < 4; ++i) {
        q[i * 4 + LUM_PIXEL] = static_cast<uint16_t>(l[i]);
        q[i * 4 + LUM_BASE] = static_cast<uint16_t>(out[0][i]);
        q[i * 4 + LUM_COARSE] = static_cast<uint16_t>(static_cast<int16_t>(out[1][i]));
        q[i * 4 + LUM_FINE] = static_cast<uint16_t>(static_cast<int16_t>(out[2][i]));
    }
}

// One row of the mix, columns first..last of the planes: p holds each pixel's packed
// blurs and receives its output, w the edge weights by the same column, source_row
// the source row the pixels come from.
void MixRow(uint16_t* p, const uint16_t* const w[3], int first, int last, const unsigned char* source_row,
            const MixContext& c) {
    const CImageDataInfo& source = *c.source;
    const bool eight = source.bytes_per_channel == 1;
    const int to_source = c.wanted.left - c.x;
    int x = first;
    for (; x + 4 <= last; x += 4) MixFour(p + int64_t(x) * 4, w, x, source_row, x + to_source, c);
    for (; x < last; ++x) {
        uint16_t* q = p + int64_t(x) * 4;
        const float w0 = w[0][x] / 65535.0f, w1 = w[1][x] / 65535.0f, w2 = w[2][x] / 65535.0f;
        const float b0 = q[0], b1 = q[1], b2 = q[2], b3 = q[3];
        const float base = (((1 - w0) * b0 + w0 * b1) * (1 - w1) + w1 * b2) * (1 - w2) + w2 * b3;
        const float m = ((1 - w1) * b1 + w1 * b2) * (1 - w2) + w2 * b3;
        const float r = (1 - w2) * b2 + w2 * b3;
        const uint16_t l = EncodedLuminance(source_row, x + to_source, source.channels, eight, c.encode);
        const float d1 = m - base, d2 = r - m, d3 = b3 - r, d4 = float(l) - b3;
        q[LUM_PIXEL] = l;
        q[LUM_BASE] = static_cast<uint16_t>(std::clamp(ImageProcess::RoundToInt(base), 0, 65535));
        q[LUM_COARSE] = SignedSample(d1 + 0.75f * d2 + 0.5f * d3 + 0.25f * d4);
        q[LUM_FINE] = SignedSample(0.25f * d2 + 0.5f * d3 + 0.75f * d4);
    }
}

const unsigned char* SourceRow(const MixContext& c, int plane_y) {
    const CImageDataInfo& source = *c.source;
    return RowAddress(source.GetPixels(), source.stride, source.height, plane_y - c.y + c.wanted.top);
}

// In place over the packed blurs: each pixel of the wanted rectangle becomes
// (L, base, coarse detail, fine detail).
bool MixRows(int, const IntRect* rect, int, int height, int, int, int stride, unsigned char* pixels,
             void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* c = static_cast<const MixContext*>(user_data);
    const int first = std::max(rect->left, c->x),
              last = std::min(rect->right, c->x + c->wanted.right - c->wanted.left);
    const int top = std::max(rect->top, c->y),
              bottom = std::min(rect->bottom, c->y + c->wanted.bottom - c->wanted.top);
    for (int y = top; y < bottom; ++y) {
        const uint16_t* w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = reinterpret_cast<const uint16_t*>(c->edges[k]->GetPixels() +
                                                     int64_t(y) * c->edges[k]->stride);
        MixRow(reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y)), w, first, last,
               SourceRow(*c, y), *c);
    }
    return true;
}

// Bilinear samples of the reduced planes at full-size pixels: pixel (x, y) of the
// wanted rectangle is full-size pixel (x + x0, y + y0) of the planes' unreduced
// extent, whose pixel centres the reduction placed at i x ratio + (ratio - 1) / 2.
// Samples are rounded to 16 bits as a full-size plane holds them.
void SamplePosition(double position, int size, int& i0, int& i1, float& t) {
    const double p = std::clamp(position, 0.0, double(size - 1));
    i0 = static_cast<int>(p);
    i1 = std::min(i0 + 1, size - 1);
    t = static_cast<float>(p - i0);
}

struct ReducedContext {
    MixContext mix;                  // x = y = 0: the planes are the wanted rectangle
    const CImageDataInfo* packed;    // reduced B0..B3
    const CImageDataInfo* edges[3];  // reduced W0..W2, blurred
    int x0, y0;
    double ratio_y;
    std::vector<int> i0, i1;  // by column of the wanted rectangle
    std::vector<float> t;
};

inline __m128 FourSamples(const uint16_t* p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()));
}

// A reduced plane's row taken across to the wanted columns (the bilinear sample's
// first step), kept while the next output rows need it: each reduced row serves
// several output rows.
class AcrossRows {
public:
    AcrossRows(const CImageDataInfo& plane, const ReducedContext& c, int first, int last)
        : plane_(plane), c_(c), first_(first), last_(last) {
        for (Row& row : rows_) row.values.resize(size_t(last - first) * plane.channels);
    }

    // Row `index` across; the other row kept is `keep`.
    const float* Get(int index, int keep) {
        for (Row& row : rows_)
            if (row.index == index) return row.values.data();
        Row& row = rows_[0].index == keep ? rows_[1] : rows_[0];
        row.index = index;
        Fill(index, row.values.data());
        return row.values.data();
    }

private:
    struct Row {
        int index = -1;
        std::vector<float> values;
    };

    void Fill(int index, float* out) const {
        const auto* in =
            reinterpret_cast<const uint16_t*>(RowAddress(plane_.GetPixels(), plane_.stride, plane_.height, index));
        if (plane_.channels == 4) {
            for (int x = first_; x < last_; ++x, out += 4) {
                const __m128 a = FourSamples(in + c_.i0[x] * 4), b = FourSamples(in + c_.i1[x] * 4);
                _mm_storeu_ps(out, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(c_.t[x]), _mm_sub_ps(b, a))));
            }
            return;
        }
        for (int x = first_; x < last_; ++x) {
            const float a = in[c_.i0[x]], b = in[c_.i1[x]];
            *out++ = a + c_.t[x] * (b - a);
        }
    }

    const CImageDataInfo& plane_;
    const ReducedContext& c_;
    const int first_, last_;
    Row rows_[2];
};

// upper + ty (lower - upper), rounded to 16 bits: the bilinear sample's second step.
void Down(const float* upper, const float* lower, float ty, int count, uint16_t* out) {
    const __m128 vy = _mm_set1_ps(ty);
    const __m128i bias = _mm_set1_epi32(32768);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i v[2];
        for (int h = 0; h < 2; ++h) {
            const __m128 u = _mm_loadu_ps(upper + i + 4 * h), l = _mm_loadu_ps(lower + i + 4 * h);
            v[h] = _mm_sub_epi32(_mm_cvtps_epi32(_mm_add_ps(u, _mm_mul_ps(vy, _mm_sub_ps(l, u)))), bias);
        }
        // 0..65535 into 16 bits without SSE4.1's unsigned pack.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_xor_si128(_mm_packs_epi32(v[0], v[1]), _mm_set1_epi16(-32768)));
    }
    for (; i < count; ++i)
        out[i] = static_cast<uint16_t>(ImageProcess::RoundToInt(upper[i] + ty * (lower[i] - upper[i])));
}

// The mix over the wanted rectangle, each row's blurs and edge weights sampled
// from the reduced planes first.
bool MixReducedRows(int, const IntRect* rect, int width, int height, int, int, int stride, unsigned char* pixels,
                    void* user_data, const CSelectedRegion*, int, int, ProgressCallback) {
    const auto* c = static_cast<const ReducedContext*>(user_data);
    const int first = rect->left, count = rect->right - rect->left;
    AcrossRows packed(*c->packed, *c, first, rect->right);
    std::vector<AcrossRows> edges;
    edges.reserve(3);
    for (const CImageDataInfo* edge : c->edges) edges.emplace_back(*edge, *c, first, rect->right);
    std::vector<uint16_t> weights(size_t(width) * 3);
    const uint16_t* w[3] = {weights.data(), weights.data() + width, weights.data() + 2 * width};
    for (int y = rect->top; y < rect->bottom; ++y) {
        int y0, y1;
        float ty;
        SamplePosition((y + c->y0 + 0.5) / c->ratio_y - 0.5, c->packed->height, y0, y1, ty);
        auto* p = reinterpret_cast<uint16_t*>(RowAddress(pixels, stride, height, y));
        Down(packed.Get(y0, y1), packed.Get(y1, y0), ty, count * 4, p + int64_t(first) * 4);
        for (int k = 0; k < 3; ++k)
            Down(edges[k].Get(y0, y1), edges[k].Get(y1, y0), ty, count, weights.data() + size_t(k) * width + first);
        MixRow(p, w, first, rect->right, SourceRow(c->mix, y), c->mix);
    }
    return true;
}

// The reduced planes' mix into a new image of the wanted rectangle, in place of packed.
bool MixReduced(CImageDataInfo& packed, const CImageDataInfo (&edges)[3], const MixContext& mix,
                const IntRect& extent) {
    const IntRect& wanted = mix.wanted;
    const int width = wanted.right - wanted.left, height = wanted.bottom - wanted.top;
    ReducedContext c{mix, &packed, {&edges[0], &edges[1], &edges[2]}, wanted.left - extent.left,
                     wanted.top - extent.top, double(extent.bottom - extent.top) / packed.height, {}, {}, {}};
    c.mix.x = c.mix.y = 0;
    const double ratio_x = double(extent.right - extent.left) / packed.width;
    c.i0.resize(width), c.i1.resize(width), c.t.resize(width);
    for (int x = 0; x < width; ++x)
        SamplePosition((x + c.x0 + 0.5) / ratio_x - 0.5, packed.width, c.i0[x], c.i1[x], c.t[x]);
    CImageDataInfo full;
    if (!full.Create(width, height, 4, 2) ||
        !ImageProcess::ParallelRows(MixReducedRows, true, full, &c, nullptr, nullptr))
        return false;
    packed.Swap(full);
    return true;
}

}  // namespace

int LuminanceReduction(int width, int height, const IntRect* rect) {
    IntRect wanted, extent;
    if (width <= 0 || height <= 0 || !ExtentOf(width, height, rect, wanted, extent)) return 1;
    return ReductionOf(width, height);
}

bool ComputeMultiScaleLuminance(CImageDataInfo& output, const CImageDataInfo& source, const IntRect* rect,
                                ProgressCallback progress, int reduction) {
    if (!source.IsValid(true) || source.channels < 3 ||
        (source.bytes_per_channel != 1 && source.bytes_per_channel != 2) || reduction < 0)
        return false;
    IntRect wanted, extent;
    if (!LuminanceExtent(source, rect, wanted, extent)) return false;
    const double radius = LuminanceRadius(source.width, source.height);
    const double full_radii[4] = {radius, radius / std::cbrt(100.0), radius / std::cbrt(10000.0), radius / 100.0};
    const int factor = reduction > 0 ? reduction : LuminanceReduction(source.width, source.height, rect);
    double radii[4];
    for (int k = 0; k < 4; ++k) radii[k] = full_radii[k] / factor;
    const int full_width = extent.right - extent.left, full_height = extent.bottom - extent.top;
    const int width = (full_width + factor - 1) / factor, height = (full_height + factor - 1) / factor;
    auto report = [&](int step) {
        if (progress) progress(step, kSteps);
    };

    // Memory: the luminance plane lives only for its four blurs (the last in its
    // place), the blurs only until they are packed into one four-channel image,
    // which the mix turns into the output in place; at most eight planes exist
    // at once. The edge planes take over the blurs' pages, and every blur spans
    // whole columns, so it needs no intermediate.
    CImageDataInfo packed, blurs[4];
    {
        CImageDataInfo plane;
        // Where the factor divides the extent, the reduced plane comes straight from
        // the source, without the full-size plane.
        const bool whole_boxes = factor > 1 && full_width % factor == 0 && full_height % factor == 0;
        if (whole_boxes) {
            int f = factor;
            if (!plane.Create(width, height, 1, 2) ||
                !ImageProcess::ParallelRowsPair(ImageProcess::ReducedLuminancePlaneRows, true, plane, source,
                                                extent.left, extent.top, &f, nullptr, 0, 0, nullptr))
                return false;
        } else if (!plane.Create(full_width, full_height, 1, 2) ||
                   !ImageProcess::ParallelRowsPair(ImageProcess::LuminancePlaneRows, true, plane, source,
                                                   extent.left, extent.top, nullptr, nullptr, 0, 0, nullptr)) {
            return false;
        }
        if (factor > 1 && !whole_boxes) {
            CImageDataInfo reduced;
            if (!ImageProcess::ResizeImage(plane, reduced, width, height, ImageProcess::RESIZE_BOX, nullptr))
                return false;
            plane.Swap(reduced);
        }
        report(1);
        // Each blur of a reduced plane is short: the first three go together. The
        // last is made in place, in the plane's own pages, once they have read it.
        ImageProcess::GaussianJob jobs[3];
        for (int k = 0; k < 3; ++k) {
            if (!blurs[k].Create(width, height, 1, 2)) return false;
            jobs[k] = {&plane, &blurs[k], radii[k]};
        }
        if (!ImageProcess::GaussianBlurEach(jobs, 3)) return false;
        for (int step = 2; step <= 4; ++step) report(step);
        if (!ImageProcess::GaussianBlur(plane, plane, 0, 0, radii[3], nullptr)) return false;
        report(5);
        blurs[3].Swap(plane);
    }
    PackContext pack{blurs};
    if (!packed.Create(width, height, 4, 2) ||
        !ImageProcess::ParallelRows(PackRows, true, packed, &pack, nullptr, nullptr))
        return false;
    blurs[3].Empty();
    CImageDataInfo edges[3];
    for (int k = 0; k < 3; ++k) edges[k].Swap(blurs[k]);
    report(6);
    // Each edge plane blurred (in place) at its own scale; the mix reads the
    // requested rectangle of it.
    const ImageProcess::GaussianJob edge_jobs[3] = {
        {&edges[0], &edges[0], radii[0]}, {&edges[1], &edges[1], radii[1]}, {&edges[2], &edges[2], radii[2]}};
    if (!ImageProcess::GaussianBlurEach(edge_jobs, 3)) return false;
    for (int step = 7; step <= 9; ++step) report(step);
    const ImageProcess::DataTables* data = ImageProcess::GetDataTables();
    MixContext mix{&source,
                   data ? data->Get<uint16_t>(ImageProcess::DATA_SLOT_LUMINANCE_ENCODE) : nullptr,
                   wanted,
                   wanted.left - extent.left,
                   wanted.top - extent.top,
                   {&edges[0], &edges[1], &edges[2]}};
    if (!mix.encode) return false;
    // From a reduced copy, the mix brings the blurs and edge weights back to full
    // size, where it reads each pixel's own luminance.
    if (factor > 1) {
        if (!MixReduced(packed, edges, mix, extent)) return false;
        mix.x = mix.y = 0;
    } else if (!ImageProcess::ParallelRows(MixRows, true, packed, &mix, nullptr, nullptr)) {
        return false;
    }
    for (CImageDataInfo& edge : edges) edge.Empty();
    const int out_width = wanted.right - wanted.left, out_height = wanted.bottom - wanted.top;
    if (out_width == packed.width && out_height == packed.height && output.storage == packed.storage) {
        output.Swap(packed);
        return true;
    }
    return output.Create(out_width, out_height, 4, 2) &&
           ImageProcess::CopyImageRect(packed, output, 0, 0, mix.x, mix.y, out_width, out_height);
}
